#pragma once
#include <cstdint>

namespace kelvarune {

// Where the game picture goes in the drawable, in drawable pixels.
struct PresentRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    int32_t integer_factor = 0;  // whole-number scale of the picture, 0 when not whole

    bool operator==(const PresentRect& o) const {
        return x == o.x && y == o.y && w == o.w && h == o.h && integer_factor == o.integer_factor;
    }
    bool operator!=(const PresentRect& o) const { return !(*this == o); }
};

struct LayoutRequest {
    int32_t drawable_w = 0;
    int32_t drawable_h = 0;
    int32_t view_w = 240;
    int32_t view_h = 160;
    bool extended = false;       // view is not 240 x 160
    bool resize_driven = false;  // the window size drives the layout
    bool anchor_top = false;     // tall layouts sit at the top inset instead of the middle
    int32_t inset_top = 0;
};

// The standard view mirrors the renderer's logical-size letterbox; the extended view keeps the
// exact aspect in whole steps of its reduced ratio; the resize-driven view fits the aspect.
PresentRect compute_present_layout(const LayoutRequest& request);

// Whole-number prescale of the sharp scaler for a rectangle that is not a whole multiple of the
// view; 0 when the sharp scaler has nothing to add (already whole, or no step above 1).
int32_t sharp_prescale(const PresentRect& rect, int32_t view_w, int32_t view_h);

}  // namespace kelvarune
