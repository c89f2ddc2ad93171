#pragma once
// The one scaler of the emoji bitmaps: flag cells of the sheet and glyphs of the colour font are
// brought to the text's pixel size the same way.
#include <cstdint>

namespace kelvarune::launcher {

// A window of a straight-alpha RGBA image, `stride` pixels per row.
struct RgbaWindow {
    const uint8_t* rgba;
    int stride;
    int x, y, w, h;
};

// Scales the window into out_w x out_h pixels of `out`: each output pixel is the alpha-weighted
// average of the source box under it (at least one source pixel, never past the window); a box
// without alpha gives a transparent black pixel.
void emoji_scale_box(const RgbaWindow& source, int out_w, int out_h, uint8_t* out);

}  // namespace kelvarune::launcher
