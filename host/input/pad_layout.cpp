/*
 * Turns the drawable size, safe insets, game picture and pixel density into positions for the
 * on-screen controls, and tells which controls lie under a point. compute_pad_layout picks one set
 * of sizes, hands it to the landscape or portrait placer and adds the toggle last. The hit tests
 * read only the finished PadLayout. Nothing is remembered between calls, so a change of geometry
 * or toggle position needs a new layout.
 */
#include "host/input/pad_layout.h"

#include <algorithm>
#include <cmath>

namespace kelvarune::input {

namespace {

// This is 1.15 radii plus one radius at 6.5 mm: 7.475 + 6.5 = 13.975. It must follow a change to
// the radius in sizes() or to the offsets in place_landscape.
constexpr float kPairHalfWidthMm = 13.975f;  // half the width of the A-B pair
constexpr float kDpadHit = 1.35f;
constexpr float kDpadDead = 0.18f;
constexpr float kRoundHit = 1.3f;

struct Area {
    // w and h are edges, not extents: the usable width is w - l and the height h - t.
    float l, t, w, h;  // usable area: left, top, right, bottom
};

struct Sizes {
    float s, reach, arm, r, m, shoulder_w, shoulder_h, small_w, small_h;
};

Sizes sizes(float s, float p) {
    return {s, 11.5f * s * p, 9.0f * s * p, 6.5f * s * p, 4.0f * s * p, 18.0f * s * p, 7.5f * s * p,
            11.0f * s * p, 4.5f * s * p};
}

// Uses the height under the picture when at least 32.5 mm remain, which keeps below / 50 from
// dropping under 0.65. With less room only the width counts, and place_portrait moves the pad up
// over the picture. Example: 40 mm below and 60 mm wide give min(0.8, 0.938) = 0.8.
float portrait_scale(const Area& a, const PadGeometry& g, float p) {
    const float below = (a.h - static_cast<float>(g.rect_y + g.rect_h)) / p;
    const float fit = std::clamp(((a.w - a.l) / p) / 63.95f, 0.65f, 1.0f);
    return below >= 32.5f ? std::min(below / 50.0f, fit) : fit;
}

void set_rect(float& x, float& y, float& w, float& h, float rx, float ry, float rw, float rh) {
    x = rx;
    y = ry;
    w = rw;
    h = rh;
}

void place_landscape(PadLayout& o, const Area& a, const PadGeometry& g, const Sizes& z, float p) {
    const float left_gap = std::max(0.0f, static_cast<float>(g.rect_x) - a.l);
    const float right_gap = std::max(0.0f, a.w - static_cast<float>(g.rect_x + g.rect_w));
    // Centred in the bar beside the picture if the pad and both margins fit (31 mm), otherwise
    // held against the safe edge, where it may cover the picture.
    o.dpad_x = left_gap >= 2 * (z.m + z.reach) ? a.l + left_gap / 2 : a.l + z.m + z.reach;
    const float pair = kPairHalfWidthMm * p;
    const float cluster = right_gap >= 2 * (z.m + pair) ? a.w - right_gap / 2 : a.w - z.m - pair;
    // The extra 6 mm leave 1.5 mm between the D-pad's lower end and the row of 4.5 mm high small
    // buttons.
    o.dpad_y = a.h - z.m - z.reach - 6 * p;
    // A sits right and up, B left and down. Their centres are about 2.9 radii apart, so the two
    // touch circles of 1.3 radii don't meet.
    o.a_x = cluster + 1.15f * z.r;
    o.a_y = o.dpad_y - 0.9f * z.r;
    o.b_x = cluster - 1.15f * z.r;
    o.b_y = o.dpad_y + 0.9f * z.r;
    set_rect(o.l_rect_x, o.l_rect_y, o.l_rect_w, o.l_rect_h, a.l + z.m, a.t + z.m, z.shoulder_w, z.shoulder_h);
    set_rect(o.r_rect_x, o.r_rect_y, o.r_rect_w, o.r_rect_h, a.w - z.m - z.shoulder_w, a.t + z.m, z.shoulder_w,
             z.shoulder_h);
    const float small_y = a.h - z.m - 4.5f * p;
    const float mid = (a.l + a.w) / 2;
    set_rect(o.select_rect_x, o.select_rect_y, o.select_rect_w, o.select_rect_h, mid - 11 * p - 3 * p, small_y,
             z.small_w, z.small_h);
    set_rect(o.start_rect_x, o.start_rect_y, o.start_rect_w, o.start_rect_h, mid + 3 * p, small_y, z.small_w,
             z.small_h);
}

void place_portrait(PadLayout& o, const Area& a, const PadGeometry& g, const Sizes& z, float p) {
    float top = static_cast<float>(g.rect_y + g.rect_h);
    // The controls need a band of 50 scaled millimetres. If the space under the picture is
    // shorter, the band is measured from the bottom edge instead.
    if (a.h - top < 50 * z.s * p) top = a.h - 50 * z.s * p;
    set_rect(o.l_rect_x, o.l_rect_y, o.l_rect_w, o.l_rect_h, a.l + z.m, top, z.shoulder_w, z.shoulder_h);
    set_rect(o.r_rect_x, o.r_rect_y, o.r_rect_w, o.r_rect_h, a.w - z.m - z.shoulder_w, top, z.shoulder_w,
             z.shoulder_h);
    const float small_y = a.h - 0.75f * z.m - 4.5f * z.s * p;
    // Halfway between the lower edge of the shoulder buttons and the top of the small buttons.
    o.dpad_y = (top + 7.5f * z.s * p + small_y) / 2;
    o.dpad_x = a.l + z.m + z.reach;
    o.a_x = a.w - z.m - z.r;
    o.a_y = o.dpad_y - 0.9f * z.r;
    o.b_x = a.w - z.m - z.r - 2.3f * z.r;
    o.b_y = o.dpad_y + 0.9f * z.r;
    const float mid = (a.l + a.w) / 2;
    set_rect(o.select_rect_x, o.select_rect_y, o.select_rect_w, o.select_rect_h, mid - 11 * z.s * p - 3 * p, small_y,
             z.small_w, z.small_h);
    set_rect(o.start_rect_x, o.start_rect_y, o.start_rect_w, o.start_rect_h, mid + 3 * p, small_y, z.small_w,
             z.small_h);
}

void place_toggle(PadLayout& o, const Area& a, const TouchSettings& t, float p) {
    const float half_w = 4 * p;
    const float half_h = 2.88f * p;
    float cx = a.w - 3 * p - half_w;
    float cy = a.h - 3 * p - half_h;
    if (t.toggle_placed) {
        cx = a.l + (a.w - a.l) * t.toggle_x;
        cy = a.t + (a.h - a.t) * t.toggle_y;
    }
    // The upper bound is raised to the lower one because std::clamp is undefined when they cross,
    // as in an area narrower than the toggle.
    cx = std::clamp(cx, a.l + half_w, std::max(a.l + half_w, a.w - half_w));
    cy = std::clamp(cy, a.t + half_h, std::max(a.t + half_h, a.h - half_h));
    set_rect(o.toggle_rect_x, o.toggle_rect_y, o.toggle_rect_w, o.toggle_rect_h, cx - half_w, cy - half_h,
             2 * half_w, 2 * half_h);
}

bool in_rect(float x, float y, float rx, float ry, float rw, float rh, float grow) {
    return x >= rx - grow && x <= rx + rw + grow && y >= ry - grow && y <= ry + rh + grow;
}

bool in_round(float x, float y, float cx, float cy, float radius) {
    const float dx = x - cx;
    const float dy = y - cy;
    const float reach = kRoundHit * radius;
    return dx * dx + dy * dy <= reach * reach;
}

uint16_t dpad_at(const PadLayout& o, float x, float y) {
    const float dx = x - o.dpad_x;
    const float dy = y - o.dpad_y;
    const float hit = kDpadHit * o.dpad_reach;
    if (std::fabs(dx) > hit || std::fabs(dy) > hit) return 0;
    const float dead = kDpadDead * o.dpad_reach;
    // Only the longer axis counts, so one finger never gives a diagonal; a tie goes to the
    // vertical axis. With a reach of 100 the dead zone is 18: (30, -20) is right, (15, 10) is
    // nothing.
    if (std::fabs(dx) > std::fabs(dy)) return dx > dead ? kPadRight : dx < -dead ? kPadLeft : 0;
    return dy < -dead ? kPadUp : dy > dead ? kPadDown : 0;
}

}  // namespace

PadLayout compute_pad_layout(const TouchSettings& t, const PadGeometry& g) {
    // The floor of 1 also keeps portrait_scale from dividing by zero.
    const float p = std::max(1.0f, g.px_per_mm);
    const Area a{static_cast<float>(g.insets[0]), static_cast<float>(g.insets[1]),
                 static_cast<float>(g.drawable_w - g.insets[2]), static_cast<float>(g.drawable_h - g.insets[3])};
    const bool landscape = g.drawable_h <= g.drawable_w;
    const Sizes z = sizes(landscape ? 1.0f : portrait_scale(a, g, p), p);
    PadLayout o{};
    o.dpad_reach = z.reach;
    o.dpad_arm = z.arm;
    o.a_radius = z.r;
    o.b_radius = z.r;
    if (landscape) {
        place_landscape(o, a, g, z, p);
    } else {
        place_portrait(o, a, g, z, p);
    }
    place_toggle(o, a, t, p);
    return o;
}

// The tests are independent and their bits add up, so a point inside two enlarged areas presses
// both buttons.
uint16_t pad_buttons_at(const PadLayout& o, float x, float y, float q) {
    uint16_t bits = dpad_at(o, x, y);
    if (in_round(x, y, o.a_x, o.a_y, o.a_radius)) bits |= kPadA;
    if (in_round(x, y, o.b_x, o.b_y, o.b_radius)) bits |= kPadB;
    const float grow = 2 * q;
    if (in_rect(x, y, o.select_rect_x, o.select_rect_y, o.select_rect_w, o.select_rect_h, grow)) bits |= kPadSelect;
    if (in_rect(x, y, o.start_rect_x, o.start_rect_y, o.start_rect_w, o.start_rect_h, grow)) bits |= kPadStart;
    if (in_rect(x, y, o.r_rect_x, o.r_rect_y, o.r_rect_w, o.r_rect_h, grow)) bits |= kPadR;
    if (in_rect(x, y, o.l_rect_x, o.l_rect_y, o.l_rect_w, o.l_rect_h, grow)) bits |= kPadL;
    return bits;
}

bool in_grown_toggle(const PadLayout& o, float x, float y, float margin) {
    return in_rect(x, y, o.toggle_rect_x, o.toggle_rect_y, o.toggle_rect_w, o.toggle_rect_h, margin);
}

}  // namespace kelvarune::input
