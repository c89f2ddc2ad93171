/*
 * Works out how large the game's view is and how many extra columns and lines surround the 240 x
 * 160 screen. The resize path picks one of two sizing rules, by physical pixel size or by window
 * shape, and both it and the fixed modes pass their size to centred_view, which splits the
 * margins. An unusable drawable or another fixed mode gives the default view without margins.
 */
#include "runtime/session/input/view_geometry.h"

#include <algorithm>
#include <cmath>

namespace kelvarune {

namespace {

constexpr uint32_t kScreenW = 240;
constexpr uint32_t kScreenH = 160;
constexpr uint32_t kWidestView = 896;
constexpr uint32_t kTallestView = 864;
constexpr uint32_t kSixteenByNine = 285;  // 160 lines at 16:9

// The scale is drawable pixels per game pixel. It is raised until the view fits the maximum, then
// lowered if 240 x 160 would no longer fit the drawable. With 1920 x 1080, a maximum of 480 x 320
// and a wanted scale of 5, the floors are 4 and 3.375 and the ceilings 8 and 6.75, so 5 stands and
// the view is 384 x 216.
ViewGeometry density_view(const ResizeViewInputs& in) {
    const int64_t w = in.drawable_w;
    const int64_t h = in.drawable_h;
    if (w <= 0 || h <= 0) return {};
    const double max_w = std::clamp(in.max_width, kScreenW, kWidestView);
    const double max_h = std::clamp(in.max_height, kScreenH, kTallestView);
    const double wanted = std::max(double{in.pixel_size_mm}, 0.05) * std::max(double{in.px_per_mm}, 0.25) *
                          std::max(double{in.view_zoom}, 0.25);
    const double s = std::max({wanted, w / max_w, h / max_h});
    const double scale = std::min(std::min(h / double{kScreenH}, w / double{kScreenW}), s);
    // Written as a negation so that a NaN scale also ends here, before the divisions.
    if (!(scale > 0.0)) return {};
    const double width = std::min(max_w, std::max(double{kScreenW}, std::floor(w / scale + 0.5)));
    const double height = std::min(max_h, std::max(double{kScreenH}, std::floor(h / scale + 0.5)));
    return centred_view(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

ViewGeometry aspect_view(const ResizeViewInputs& in) {
    const int64_t w = in.drawable_w;
    const int64_t h = in.drawable_h;
    if (w <= 0 || h <= 0) return {};
    const int64_t max_w = std::clamp(in.max_width, kScreenW, kWidestView);
    // Adding h / 2 rounds to the nearest column: 1920 x 1080 gives 307740 / 1080, so 284.
    const int64_t width = std::min(max_w, std::max<int64_t>(kScreenW, (w * kScreenH + h / 2) / h));
    int64_t height = kScreenH;
    // Only a window taller than 3:2 grows the view downwards.
    if (width == kScreenW) {
        const int64_t max_h = std::clamp(in.max_height, kScreenH, kTallestView);
        height = std::min(max_h, std::max<int64_t>(kScreenH, (h * kScreenW + w / 2) / w));
    }
    return centred_view(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

}  // namespace

ViewGeometry centred_view(uint32_t width, uint32_t height) {
    ViewGeometry g;
    g.width = std::max(width, kScreenW);
    g.height = std::max(height, kScreenH);
    // The right and bottom margins take what the halving leaves, so the sums stay exact: 285
    // columns give 22 left and 23 right.
    g.left = (g.width - kScreenW) / 2;
    g.right = g.width - kScreenW - g.left;
    g.top = (g.height - kScreenH) / 2;
    g.bottom = g.height - kScreenH - g.top;
    return g;
}

ViewGeometry fixed_view_geometry(int32_t mode, uint32_t max_view_width) {
    if (mode != 1) return {};
    const uint32_t m = max_view_width;
    // A maximum of 256 gives 256 columns, 896 gives 285, and 100 is raised to 240.
    const uint32_t width = std::min(std::max(std::min(m, kSixteenByNine), kScreenW),
                                    std::min(std::max(m, kScreenW), kWidestView));
    return centred_view(width, kScreenH);
}

ViewGeometry resize_view_geometry(const ResizeViewInputs& in) {
    return in.density ? density_view(in) : aspect_view(in);
}

}  // namespace kelvarune
