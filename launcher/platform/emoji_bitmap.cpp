/*
 * Resizes an image window by giving each output pixel a box of source pixels and averaging it. The
 * row span is worked out once per output row and the column span per pixel. The output is packed
 * without row padding, so it needs out_w * out_h * 4 bytes.
 */
#include "launcher/platform/emoji_bitmap.h"

#include <cstddef>

namespace kelvarune::launcher {
namespace {

// The source span [first, last) of output index i of n over a window of `size`: at least one
// source line, never past the window.
void span(int i, int n, int size, int* first, int* last) {
    *first = static_cast<int>(static_cast<int64_t>(i) * size / n);
    *last = static_cast<int>(static_cast<int64_t>(i + 1) * size / n);
    if (*first >= size) *first = size - 1;
    if (*last <= *first) *last = *first + 1;
}

uint8_t rounded(double v) {
    const double r = v + 0.5;
    return static_cast<uint8_t>(r > 255.0 ? 255.0 : r);
}

void box(const RgbaWindow& s, int x0, int x1, int y0, int y1, uint8_t* out) {
    double sum[3] = {};
    double alpha = 0.0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &s.rgba[(static_cast<size_t>(s.y + y) * s.stride + s.x + x) * 4];
            const double a = p[3] / 255.0;
            // Colours count by their alpha, so hidden colour in clear pixels does not bleed in:
            // opaque red beside clear black stays red 255, with alpha 128.
            for (int c = 0; c < 3; ++c) sum[c] += p[c] * a;
            alpha += a;
        }
    }
    // Without any alpha, the division below would be by zero.
    if (alpha <= 0.0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    for (int c = 0; c < 3; ++c) out[c] = rounded(sum[c] / alpha);
    out[3] = rounded(alpha / ((x1 - x0) * (y1 - y0)) * 255.0);
}

}  // namespace

void emoji_scale_box(const RgbaWindow& source, int out_w, int out_h, uint8_t* out) {
    for (int i = 0; i < out_h; ++i) {
        int y0 = 0;
        int y1 = 0;
        span(i, out_h, source.h, &y0, &y1);
        for (int j = 0; j < out_w; ++j) {
            int x0 = 0;
            int x1 = 0;
            span(j, out_w, source.w, &x0, &x1);
            box(source, x0, x1, y0, y1, &out[(static_cast<size_t>(i) * out_w + j) * 4]);
        }
    }
}

}  // namespace kelvarune::launcher
