/*
 * Converts overlay coordinates and lengths to drawable pixels; drawable-space input passes
 * through, except that thickness has a floor.
 */
#include "host/window/overlay_base.h"

#include <algorithm>

namespace kelvarune {

void OverlayBase::to_drawable(float x, float y, OverlaySpace space, float* out_x, float* out_y) const {
    const OverlayPoint p = map(x, y, space);
    if (out_x) *out_x = p.x;
    if (out_y) *out_y = p.y;
}

// With rect.x 100, rect.w 480 and view_w 240, x = 10 maps to 100 + 10 * 480 / 240 = 120.
OverlayPoint OverlayBase::map(float x, float y, OverlaySpace space) const {
    if (space == OverlaySpace::drawable) return {x, y};
    const OverlayRect& r = geo_.rect;
    // Avoids dividing by an empty view.
    if (r.w <= 0 || r.h <= 0 || geo_.view_w <= 0 || geo_.view_h <= 0) return {0.0f, 0.0f};
    return {static_cast<float>(r.x) + x * static_cast<float>(r.w) / static_cast<float>(geo_.view_w),
            static_cast<float>(r.y) + y * static_cast<float>(r.h) / static_cast<float>(geo_.view_h)};
}

float OverlayBase::scale(OverlaySpace space) const {
    if (space == OverlaySpace::drawable || geo_.view_w <= 0) return 1.0f;
    return static_cast<float>(geo_.rect.w) / static_cast<float>(geo_.view_w);
}

// Keeps thin strokes at least one pixel wide when the view is scaled down.
float OverlayBase::thickness(float t, OverlaySpace space) const { return std::max(t * scale(space), 1.0f); }

}  // namespace kelvarune
