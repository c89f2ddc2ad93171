/*
 * Converts positions between drawable pixels and view units by scaling against the presentation's
 * rectangle. Without a positive size for both rectangle and view, the results are 0, which also
 * prevents a division by zero. Output pointers may be null.
 */
#include "host/touch/touch_hub.h"

namespace kelvarune {
namespace {

bool valid(const TouchPresentation& p) { return p.rect_w > 0 && p.rect_h > 0 && p.view_w > 0 && p.view_h > 0; }

void put(float* out, float v) {
    if (out) *out = v;
}

}  // namespace

bool touch_view_contains(const TouchPresentation& p, float vx, float vy) {
    // The far edges are outside: with view_w 240, 239.9 is in and 240 is not.
    return vx >= 0 && vy >= 0 && vx < static_cast<float>(p.view_w) && vy < static_cast<float>(p.view_h);
}

bool touch_drawable_to_view(const TouchPresentation& p, float x, float y, float* out_vx, float* out_vy) {
    if (!valid(p)) {
        put(out_vx, 0);
        put(out_vy, 0);
        return false;
    }
    // With rect_x 100, rect_w 960 and view_w 240, x 580 gives 120. Points outside the rectangle
    // are converted too, but return false.
    const float vx = (x - static_cast<float>(p.rect_x)) * static_cast<float>(p.view_w) / static_cast<float>(p.rect_w);
    const float vy = (y - static_cast<float>(p.rect_y)) * static_cast<float>(p.view_h) / static_cast<float>(p.rect_h);
    put(out_vx, vx);
    put(out_vy, vy);
    return touch_view_contains(p, vx, vy);
}

void touch_view_to_drawable(const TouchPresentation& p, float vx, float vy, float* out_x, float* out_y) {
    if (!valid(p)) {
        put(out_x, 0);
        put(out_y, 0);
        return;
    }
    put(out_x, static_cast<float>(p.rect_w) * vx / static_cast<float>(p.view_w) + static_cast<float>(p.rect_x));
    put(out_y, static_cast<float>(p.rect_h) * vy / static_cast<float>(p.view_h) + static_cast<float>(p.rect_y));
}

}  // namespace kelvarune
