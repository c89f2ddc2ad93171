/*
 * Routes SDL finger events to one of three uses: on-screen pad buttons, the pad toggle, or touch
 * events for the hub. claim_finger picks the use when the finger lands and stores it as flags in
 * the FingerRecord; moves and the lift then follow those flags instead of choosing again. SDL
 * positions are fractions of the window, so they are scaled to drawable pixels first, and
 * place_point derives the game-view position from those. An open menu takes precedence: no finger
 * is routed, and a lift just frees its record.
 */
#include <SDL.h>

#include <algorithm>

#include "host/input/pump_steps.h"
#include "host/menu/runtime_ui.h"
#include "host/touch/touch_hub.h"

namespace kelvarune::input {

namespace {

constexpr float kToggleGrowMm = 2.0f;
constexpr float kToggleSlopMm = 2.5f;

FingerRecord* find_active(InputState& s, int64_t id) {
    for (FingerRecord& r : s.fingers) {
        if (r.active && r.finger_id == id) return &r;
    }
    return nullptr;
}

// An id that is already active gets its own record back, so one finger does not occupy two slots.
// With no free slot the result is null, and the finger's later moves and lift find no record and
// are ignored.
FingerRecord* take_record(InputState& s, int64_t id) {
    if (FingerRecord* r = find_active(s, id)) return r;
    for (FingerRecord& r : s.fingers) {
        if (r.active) continue;
        r = FingerRecord{};
        r.active = true;
        r.finger_id = id;
        return &r;
    }
    return nullptr;
}

void submit(const PumpFrame& f, const SDL_TouchFingerEvent& t, uint8_t phase, float x, float y) {
    TouchEvent e;
    e.t_ms = touch_clock_ms();
    // The mask keeps the low 31 bits of the 64-bit id, so the pointer number is not negative.
    e.pointer = static_cast<int32_t>(t.fingerId & 0x7FFFFFFF);
    e.phase = phase;
    e.source = t.touchId == SDL_MOUSE_TOUCHID ? kTouchFromMouse : kTouchFromFinger;
    place_point(f, x, y, e);
    TouchHub::instance().submit(e);
}

// Remembers the offset from the finger to the toggle's centre, so that a drag moves the toggle
// without a jump. With the rectangle at x 100, width 40, and the finger at 110, grab_dx is 10; a
// finger at 150 then puts the centre at 160.
void grab_toggle(FingerRecord& r, const PadLayout& layout) {
    r.holds_toggle = true;
    r.grab_dx = layout.toggle_rect_x + layout.toggle_rect_w / 2 - r.x;
    r.grab_dy = layout.toggle_rect_y + layout.toggle_rect_h / 2 - r.y;
}

// Pad, toggle or hub for a finger that just landed.
void claim_finger(const TouchSettings& t, FingerRecord& r, const PadLayout& layout, float q) {
    const bool on_toggle = in_grown_toggle(layout, r.x, r.y, kToggleGrowMm * q);
    if (t.pad_visible && t.touch_controls) {
        const uint16_t buttons = pad_buttons_at(layout, r.x, r.y, q);
        // Tested before the buttons, so the toggle wins where its grown area overlaps one of them.
        if (t.game_touch_policy && on_toggle) {
            grab_toggle(r, layout);
        } else if (buttons != 0) {
            r.pad_touch = true;
            r.pad_buttons = buttons;
        }
    } else if (t.pad_visible) {
        // Without touch controls the visible pad takes no presses; the toggle can still be grabbed
        // under mouse emulation, and other touches fall through to the hub.
        if (t.game_touch_policy && t.mouse_touch_emulation && on_toggle) grab_toggle(r, layout);
    } else if (t.game_touch_policy && (t.touch_controls || t.mouse_touch_emulation) && on_toggle) {
        grab_toggle(r, layout);
    }
    r.to_hub = !r.holds_toggle && !r.pad_touch;
}

// Position within the span left between the insets, as 0..1. For a size of 1200 with insets of 100
// on both sides, 150 gives 50 / 1000 = 0.05. The lower bound of 1 avoids a division by zero when
// the insets use up the size.
float fraction(float at, int32_t lead, int32_t trail, int32_t size) {
    return std::clamp((at - static_cast<float>(lead)) / static_cast<float>(std::max(1, size - lead - trail)), 0.0f,
                      1.0f);
}

void drag_toggle(InputState& s, const PumpFrame& f, FingerRecord& r, const PadLayout& layout, bool up) {
    const float q = f.geometry.px_per_mm;
    const float dx = r.x - r.start_x;
    const float dy = r.y - r.start_y;
    const float slop = kToggleSlopMm * q;
    // Latched: once past the slop the touch stays a drag, even if the finger returns to its start.
    // At 10 px per mm the slop is 25 px, so a move of 20 by 20 counts, since 800 exceeds 625.
    if (!r.toggle_moved && dx * dx + dy * dy > slop * slop) r.toggle_moved = true;
    const std::array<int32_t, 4>& in = f.geometry.insets;
    if (r.toggle_moved) {
        s.touch.toggle_x = fraction(r.x + r.grab_dx, in[0], in[2], f.geometry.drawable_w);
        s.touch.toggle_y = fraction(r.y + r.grab_dy, in[1], in[3], f.geometry.drawable_h);
        s.touch.toggle_placed = true;
        // Moves update the position in memory; the settings file is written once, on the lift.
        if (!up) return;
        std::string error;
        if (!save_touch_config(s.touch, &error)) {
            std::fprintf(stderr, "host_window: touch settings not saved: %s\n", error.c_str());
            std::fflush(stderr);
        }
    } else if (up && in_grown_toggle(layout, r.x, r.y, kToggleGrowMm * q)) {
        // A lift that stayed within the slop and is still on the toggle is a tap, which shows or
        // hides the pad.
        set_pad_visible(s.touch, s.fingers, !s.touch.pad_visible);
    }
}

void finger_moved(InputState& s, const PumpFrame& f, const SDL_TouchFingerEvent& t, bool up) {
    FingerRecord* r = find_active(s, t.fingerId);
    if (!r) return;
    r->x = t.x * static_cast<float>(f.geometry.drawable_w);
    r->y = t.y * static_cast<float>(f.geometry.drawable_h);
    const PadLayout layout = compute_pad_layout(s.touch, f.geometry);
    if (r->pad_touch) {
        // Looked up again on each move, so a thumb can slide from one button to the next. Off the
        // buttons the bits become 0, but the finger still belongs to the pad.
        r->pad_buttons = pad_buttons_at(layout, r->x, r->y, f.geometry.px_per_mm);
    } else if (r->to_hub) {
        submit(f, t, up ? kTouchUp : kTouchMove, r->x, r->y);
    } else if (r->holds_toggle) {
        drag_toggle(s, f, *r, layout, up);
    }
    // Comes last because the branches above still read the record on the lift.
    if (up) *r = FingerRecord{};
}

void finger_down(InputState& s, const PumpFrame& f, const SDL_TouchFingerEvent& t) {
    FingerRecord* r = take_record(s, t.fingerId);
    if (!r) return;
    r->x = r->start_x = t.x * static_cast<float>(f.geometry.drawable_w);
    r->y = r->start_y = t.y * static_cast<float>(f.geometry.drawable_h);
    claim_finger(s.touch, *r, compute_pad_layout(s.touch, f.geometry), f.geometry.px_per_mm);
    if (r->to_hub) submit(f, t, kTouchDown, r->x, r->y);
}

}  // namespace

void place_point(const PumpFrame& f, float x, float y, TouchEvent& e) {
    e.dx = x;
    e.dy = y;
    const PadGeometry& g = f.geometry;
    e.vx = e.vy = 0;
    e.in_view = 0;
    // Without a valid game rectangle or view size the point keeps its drawable position and counts
    // as outside the view; this also prevents a division by zero below.
    if (g.rect_w <= 0 || g.rect_h <= 0 || f.view_w <= 0 || f.view_h <= 0) return;
    // With rect_x 40, rect_w 960 and view_w 240, a drawable x of 520 becomes 480 * 240 / 960 =
    // 120.
    e.vx = (x - static_cast<float>(g.rect_x)) * static_cast<float>(f.view_w) / static_cast<float>(g.rect_w);
    e.vy = (y - static_cast<float>(g.rect_y)) * static_cast<float>(f.view_h) / static_cast<float>(g.rect_h);
    e.in_view = e.vx >= 0 && e.vx < static_cast<float>(f.view_w) && e.vy >= 0 && e.vy < static_cast<float>(f.view_h);
}

void route_finger(InputState& s, const PumpFrame& f, const SDL_Event& e) {
    const SDL_TouchFingerEvent& t = e.tfinger;
    if (s.menu && recomp_runtime_ui_is_open(s.menu)) {
        if (e.type != SDL_FINGERUP) return;
        // The lift must free the record here too, or its slot would stay taken after the menu
        // closes.
        if (FingerRecord* r = find_active(s, t.fingerId)) *r = FingerRecord{};
        return;
    }
    if (e.type == SDL_FINGERDOWN) {
        finger_down(s, f, t);
    } else {
        finger_moved(s, f, t, e.type == SDL_FINGERUP);
    }
}

}  // namespace kelvarune::input
