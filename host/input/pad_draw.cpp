/*
 * Draws the touch overlay in drawable pixels: the pad, its show/hide toggle and the ring that
 * fills during a long press. Pressed and held looks come from the same finger records that routing
 * fills, so the picture follows the input without state of its own. Sizes scale with q or with the
 * layout's rectangles, and shapes are painted back to front: fill, highlight, outline, label.
 */
#include "host/input/pad_draw.h"

#include <algorithm>

#include "host/touch/touch_hub.h"

namespace kelvarune::input {

namespace {

constexpr OverlaySpace kSpace = OverlaySpace::drawable;
constexpr OverlayColor kBase{12, 16, 28, 150};
constexpr OverlayColor kPressed{255, 214, 74, 230};
constexpr OverlayColor kOutline{240, 244, 252, 210};
constexpr OverlayColor kAColor{196, 52, 64, 190};
constexpr OverlayColor kBColor{40, 120, 200, 190};
constexpr OverlayColor kLabel{255, 255, 255, 235};
constexpr OverlayColor kToggleHeld{80, 210, 255, 170};
constexpr OverlayColor kToggleShown{255, 214, 74, 120};
constexpr OverlayColor kToggleHidden{20, 26, 38, 110};
constexpr OverlayColor kToggleEdge{230, 238, 248, 150};
constexpr OverlayColor kToggleGlyph{230, 238, 248, 190};
constexpr OverlayColor kRing{80, 210, 255, 200};
constexpr uint32_t kRingDelayMs = 150;

struct Rect {
    float x, y, w, h;
};

// An arm of the cross, as an offset from the centre in units of reach (r) and arm (a).
struct Arm {
    uint16_t bit;
    float x_reach, x_arm, y_reach, y_arm, w_reach, w_arm, h_reach, h_arm;
};

// The rectangles stop at the centre square. For up, with r 50 and a 30, the left edge is -15, the
// top -50, the width 30 and the height 50 - 15 = 35, so it ends at -15, where the square begins.
constexpr Arm kArms[] = {
    {kPadUp, 0, -0.5f, -1, 0, 0, 1, 1, -0.5f},
    {kPadDown, 0, -0.5f, 0, 0.5f, 0, 1, 1, -0.5f},
    {kPadLeft, -1, 0, 0, -0.5f, 1, -0.5f, 0, 1},
    {kPadRight, 0, 0.5f, 0, -0.5f, 1, -0.5f, 0, 1},
};

struct SmallButton {
    uint16_t bit;
    const char* label;
    bool pill;
    // A function rather than a stored rectangle, because the table is constant while the layout is
    // passed in for each draw.
    Rect (*rect)(const PadLayout& o);
};

constexpr SmallButton kSmallButtons[] = {
    {kPadL, "L", false, [](const PadLayout& o) { return Rect{o.l_rect_x, o.l_rect_y, o.l_rect_w, o.l_rect_h}; }},
    {kPadR, "R", false, [](const PadLayout& o) { return Rect{o.r_rect_x, o.r_rect_y, o.r_rect_w, o.r_rect_h}; }},
    {kPadSelect, "SELECT", true,
     [](const PadLayout& o) { return Rect{o.select_rect_x, o.select_rect_y, o.select_rect_w, o.select_rect_h}; }},
    {kPadStart, "START", true,
     [](const PadLayout& o) { return Rect{o.start_rect_x, o.start_rect_y, o.start_rect_w, o.start_rect_h}; }},
};

// Merges the bits of the fingers on the pad, so several fingers can hold different buttons at
// once. Fingers on the toggle or sent to the hub add nothing.
uint16_t pressed_buttons(const FingerRecords& fingers) {
    uint16_t bits = 0;
    for (const FingerRecord& f : fingers) {
        if (f.active && f.pad_touch) bits |= f.pad_buttons;
    }
    return bits;
}

void draw_cross(const PadLayout& o, uint16_t pressed, float t, HostOverlay& v) {
    const float x = o.dpad_x, y = o.dpad_y, r = o.dpad_reach, a = o.dpad_arm, round = 0.2f * a;
    const Rect bars[] = {{x - a / 2, y - r, a, 2 * r}, {x - r, y - a / 2, 2 * r, a}};
    for (const Rect& b : bars) v.fill_rect(b.x, b.y, b.w, b.h, round, kBase, kSpace);
    for (const Arm& arm : kArms) {
        if (!(pressed & arm.bit)) continue;
        v.fill_rect(x + arm.x_reach * r + arm.x_arm * a, y + arm.y_reach * r + arm.y_arm * a,
                    arm.w_reach * r + arm.w_arm * a, arm.h_reach * r + arm.h_arm * a, round, kPressed, kSpace);
    }
    // Outlines follow the highlights, which would otherwise cover them.
    for (const Rect& b : bars) v.stroke_rect(b.x, b.y, b.w, b.h, round, t, kOutline, kSpace);
}

void draw_round(float cx, float cy, float radius, bool down, OverlayColor color, const char* label, float q, float t,
                HostOverlay& v) {
    v.fill_circle(cx, cy, radius, down ? kPressed : color, kSpace);
    v.stroke_circle(cx, cy, radius, t, kOutline, kSpace);
    // Starts half the 5.2 q text size above the centre, which centres the label vertically.
    // Without text support the button is drawn unlabelled.
    if (v.text_supported()) v.text(cx, cy - 2.6f * q, 5.2f * q, kLabel, label, OverlayAlign::center, kSpace);
}

void draw_small(const SmallButton& button, const PadLayout& o, bool down, float q, float t, HostOverlay& v) {
    const Rect r = button.rect(o);
    // A radius of half the height gives a pill fully round ends.
    const float round = button.pill ? r.h / 2 : 2 * q;
    v.fill_rect(r.x, r.y, r.w, r.h, round, down ? kPressed : kBase, kSpace);
    v.stroke_rect(r.x, r.y, r.w, r.h, round, t, kOutline, kSpace);
    if (!v.text_supported()) return;
    // Capped by the height so that the label fits a flat button. With q 10 and a height of 40 the
    // size is min(34, 24.8) = 24.8, leaving 7.6 above and below.
    const float size = std::min(3.4f * q, 0.62f * r.h);
    v.text(r.x + r.w / 2, r.y + (r.h - size) / 2, size, kLabel, button.label, OverlayAlign::center, kSpace);
}

}  // namespace

void draw_touch_pad(const TouchSettings& ts, const PadLayout& o, const FingerRecords& fingers, float q,
                    HostOverlay& v) {
    // Matches the flags under which claim_finger assigns pad buttons, so the pad is visible just
    // when it can be pressed.
    if (!ts.touch_controls || !ts.pad_visible) return;
    const uint16_t pressed = pressed_buttons(fingers);
    // At least 2 pixels wide: q 4 would give 1.8 and is raised to 2, while q 10 gives 4.5.
    const float t = std::max(2.0f, 0.45f * q);
    draw_cross(o, pressed, t, v);
    draw_round(o.a_x, o.a_y, o.a_radius, pressed & kPadA, kAColor, "A", q, t, v);
    draw_round(o.b_x, o.b_y, o.b_radius, pressed & kPadB, kBColor, "B", q, t, v);
    for (const SmallButton& b : kSmallButtons) draw_small(b, o, pressed & b.bit, q, t, v);
}

void draw_pad_toggle(const TouchSettings& ts, const PadLayout& o, const FingerRecords& fingers, HostOverlay& v) {
    // The same condition under which claim_finger allows a grab. Change both together, or the
    // toggle could be visible but dead, or active but unseen.
    if (!ts.game_touch_policy || !(ts.touch_controls || ts.mouse_touch_emulation)) return;
    const bool held = std::any_of(fingers.begin(), fingers.end(),
                                  [](const FingerRecord& f) { return f.active && f.holds_toggle; });
    // Held outranks the shown and hidden colours, so a grab is visible in either state.
    const OverlayColor fill = held ? kToggleHeld : ts.pad_visible ? kToggleShown : kToggleHidden;
    const float x = o.toggle_rect_x, y = o.toggle_rect_y, w = o.toggle_rect_w, h = o.toggle_rect_h;
    v.fill_rect(x, y, w, h, 0.3f * h, fill, kSpace);
    v.stroke_rect(x, y, w, h, 0.3f * h, 1.5f, kToggleEdge, kSpace);
    // The glyph is a small cross at 32% of the width and two dots at 68% and 80%, measured in k so
    // that it scales with the height. With h 100, k is 18 and the cross bars are 43.2 by 14.4.
    const float k = 0.18f * h, cy = y + 0.5f * h, cx = x + 0.32f * w;
    v.fill_rect(cx - 0.4f * k, cy - 1.2f * k, 0.8f * k, 2.4f * k, 0, kToggleGlyph, kSpace);
    v.fill_rect(cx - 1.2f * k, cy - 0.4f * k, 2.4f * k, 0.8f * k, 0, kToggleGlyph, kSpace);
    v.fill_circle(x + 0.68f * w, cy - 0.5f * k, 0.55f * k, kToggleGlyph, kSpace);
    v.fill_circle(x + 0.8f * w, cy + 0.5f * k, 0.55f * k, kToggleGlyph, kSpace);
}

void draw_engine_long_press(const TouchSettings& ts, bool menu_exists, TouchHub& hub, float q, HostOverlay& v) {
    // No ring when the long press is claimed through the settings or when there is no menu.
    if ((ts.claims & TouchHub::kClaimLongPress) || !menu_exists) return;
    const uint32_t long_press_ms = hub.gesture_config().long_press_ms;
    // Zero gives no ring and must not reach the division below.
    if (long_press_ms == 0) return;
    const uint32_t now = touch_clock_ms();
    for (const TouchPointSnapshot& p : hub.points()) {
        // A finger that has moved, or whose long press has already fired, has nothing left to
        // count down.
        if (p.moved || p.long_pressed) continue;
        const uint32_t held = now - p.down_ms;
        // Keeps short taps from flashing a ring.
        if (held < kRingDelayMs) continue;
        // Counts from the touch, not from the ring's first appearance: with a 500 ms long press
        // the ring appears at 150 / 500 = 0.3 of a turn. The cap holds it at one full turn.
        const float turns = std::min(static_cast<float>(held) / static_cast<float>(long_press_ms), 1.0f);
        v.arc(p.drawable_x, p.drawable_y, 7 * q, 1.2f * q, 0.0f, turns, kRing, kSpace);
    }
}

}  // namespace kelvarune::input
