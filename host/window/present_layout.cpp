/*
 * Computes where the picture sits in the drawable. The request's flags choose one of three fitting
 * rules, each of which centres the picture along the axis with spare room; the first two can then
 * be moved to the top inset. The whole-number factor found here later decides whether the sharp
 * scaler has work to do.
 */
#include "host/window/present_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kelvarune {

namespace {

// Both axes must share the factor: 480x320 over 240x160 gives 2, but 480x160 gives 0.
int32_t whole_factor(int32_t w, int32_t h, int32_t vw, int32_t vh) {
    if (w % vw != 0 || h % vh != 0) return 0;
    return w / vw == h / vh ? w / vw : 0;
}

PresentRect aspect_fit(int32_t dw, int32_t dh, int32_t vw, int32_t vh) {
    PresentRect r;
    // Cross-multiplying in 64 bits compares the aspects without rounding or overflow. A 240x160
    // view in 1000x500 gives 160000 > 120000, so height limits: the width rounds to 750 and x is
    // 125.
    if (int64_t{dw} * vh > int64_t{dh} * vw) {
        r.w = static_cast<int32_t>(std::max<int64_t>(1, (int64_t{dh} * vw + vh / 2) / vh));
        r.x = (dw - r.w) / 2;
        r.h = dh;
    } else {
        r.h = static_cast<int32_t>(std::max<int64_t>(1, (int64_t{dw} * vh + vw / 2) / vw));
        r.y = (dh - r.h) / 2;
        r.w = dw;
    }
    r.integer_factor = whole_factor(r.w, r.h, vw, vh);
    return r;
}

// A 256x160 view reduces to 8:5 with g = 32. In 1280x720, k = min(144, 160) = 144 gives 1152x720
// at x = 64; 144 is no multiple of 32, so the factor is 0.
PresentRect exact_aspect(int32_t dw, int32_t dh, int32_t vw, int32_t vh) {
    const int32_t g = std::gcd(vw, vh);
    const int32_t a = vw / g;
    const int32_t b = vh / g;
    const int32_t k = std::min(dh / b, dw / a);
    PresentRect r;
    // A drawable smaller than one step of the ratio gets an empty rectangle.
    if (k <= 0) return r;
    r.w = a * k;
    r.h = b * k;
    r.x = (dw - r.w) / 2;
    r.y = (dh - r.h) / 2;
    r.integer_factor = k % g == 0 ? k / g : 0;
    return r;
}

// What SDL's logical size does with the picture.
PresentRect logical_letterbox(int32_t dw, int32_t dh, int32_t vw, int32_t vh) {
    const double want = static_cast<double>(vw) / vh;
    const double have = static_cast<double>(dw) / dh;
    PresentRect r;
    if (std::fabs(want - have) < 0.0001) {
        r.w = dw;
        r.h = dh;
    } else if (want > have) {
        r.w = dw;
        r.h = static_cast<int32_t>(std::floor(static_cast<double>(dw) / vw * vh));
        r.y = (dh - r.h) / 2;
    } else {
        r.h = dh;
        r.w = static_cast<int32_t>(std::floor(static_cast<double>(dh) / vh * vw));
        r.x = (dw - r.w) / 2;
    }
    return r;
}

}  // namespace

PresentRect compute_present_layout(const LayoutRequest& q) {
    // The helpers divide by these sizes, so they must be positive.
    if (q.drawable_w <= 0 || q.drawable_h <= 0 || q.view_w <= 0 || q.view_h <= 0) return {};
    PresentRect r;
    if (q.resize_driven) {
        r = aspect_fit(q.drawable_w, q.drawable_h, q.view_w, q.view_h);
    } else if (q.extended) {
        r = exact_aspect(q.drawable_w, q.drawable_h, q.view_w, q.view_h);
    } else {
        return logical_letterbox(q.drawable_w, q.drawable_h, q.view_w, q.view_h);
    }
    if (q.anchor_top && q.drawable_w < q.drawable_h && r.h > 0 && r.h < q.drawable_h) {
        // Limiting the inset to the free height keeps the picture's bottom edge inside the
        // drawable.
        r.y = std::min(q.inset_top, q.drawable_h - r.h);
    }
    return r;
}

int32_t sharp_prescale(const PresentRect& rect, int32_t view_w, int32_t view_h) {
    if (view_w <= 0 || view_h <= 0 || rect.integer_factor != 0) return 0;
    // The smaller axis decides: 750x500 over 240x160 gives min(3, 3) = 3.
    const int32_t k = std::min(rect.h / view_h, rect.w / view_w);
    return k > 1 ? k : 0;
}

}  // namespace kelvarune
