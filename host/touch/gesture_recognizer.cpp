/*
 * Tracks fingers in a fixed set of slots and appends the gestures they form to the caller's list.
 * A group runs from the first finger down until no finger is left. While it has had one finger,
 * that finger may produce a tap, drag, swipe or long press; a second finger switches the group to
 * multi-finger mode, where a short tap by several fingers is what can still come out. Long presses
 * have no event of their own, so the caller must also call advance as time passes, on the same
 * clock that stamps the events.
 */
#include "host/touch/gesture_recognizer.h"

#include <algorithm>
#include <cmath>

namespace kelvarune {
namespace {

constexpr uint32_t kVelocityWindowMs = 100;
// A held time at or above this comes from a clock that ran backwards.
constexpr uint32_t kBackwardsClock = 0x80000000u;

// Drawable coordinates go to indices 0 and 1, view coordinates to 2 and 3; snapshot and make read
// them back by these indices.
void place(std::array<float, 4>& pos, const TouchEvent& e) { pos = {e.dx, e.dy, e.vx, e.vy}; }

}  // namespace

GestureRecognizer::Pointer* GestureRecognizer::find(int32_t pointer) {
    for (Pointer& slot : slots_)
        if (slot.active && slot.pointer == pointer) return &slot;
    return nullptr;
}

// A pointer that is already held keeps its slot, so one identity never occupies two. Null means
// that the slots are all taken; that touch is then ignored, and so are its later events, because
// find does not know it.
GestureRecognizer::Pointer* GestureRecognizer::allocate(int32_t pointer) {
    if (Pointer* existing = find(pointer)) return existing;
    for (Pointer& slot : slots_) {
        if (slot.active) continue;
        slot = Pointer{};
        slot.active = 1;
        slot.pointer = pointer;
        return &slot;
    }
    return nullptr;
}

int GestureRecognizer::active_count() const {
    return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [](const Pointer& p) { return p.active; }));
}

void GestureRecognizer::snapshot(std::vector<TouchPointSnapshot>& out) const {
    out.clear();
    for (const Pointer& slot : slots_) {
        if (!slot.active) continue;
        TouchPointSnapshot s;
        s.pointer = slot.pointer;
        s.x = slot.current_pos[2];
        s.y = slot.current_pos[3];
        s.drawable_x = slot.current_pos[0];
        s.drawable_y = slot.current_pos[1];
        s.start_x = slot.start_pos[2];
        s.start_y = slot.start_pos[3];
        s.down_ms = slot.down_ms;
        s.moved = slot.moved;
        s.long_pressed = slot.long_pressed;
        out.push_back(s);
    }
}

Gesture GestureRecognizer::make(const Pointer& slot, GestureKind kind, uint32_t t_ms) const {
    Gesture g;
    g.kind = kind;
    g.pointer = slot.pointer;
    g.t_ms = t_ms;
    g.x = slot.current_pos[2];
    g.y = slot.current_pos[3];
    g.start_x = slot.start_pos[2];
    g.start_y = slot.start_pos[3];
    g.drawable_x = slot.current_pos[0];
    g.drawable_y = slot.current_pos[1];
    g.start_drawable_x = slot.start_pos[0];
    g.start_drawable_y = slot.start_pos[1];
    // Unsigned subtraction stays right when the 32-bit clock wraps: down at 4294967290 and now at
    // 10 gives 16 ms.
    g.duration_ms = t_ms - slot.down_ms;
    g.start_in_view = slot.start_in_view;
    g.source = slot.source;
    return g;
}

void GestureRecognizer::on_event(const TouchEvent& e, std::vector<Gesture>& out) {
    switch (e.phase) {
    case kTouchDown: on_down(e, out); break;
    case kTouchMove:
    case kTouchUp: on_move_or_up(e, out); break;
    case kTouchCancel: on_cancel(e, out); break;
    default: break;
    }
}

void GestureRecognizer::on_down(const TouchEvent& e, std::vector<Gesture>& out) {
    Pointer* slot = allocate(e.pointer);
    if (!slot) return;
    slot->source = e.source;
    place(slot->start_pos, e);
    place(slot->current_pos, e);
    slot->start_in_view = e.in_view;
    slot->hist_x[0] = e.dx;
    slot->hist_y[0] = e.dy;
    slot->hist_t[0] = e.t_ms;
    slot->hist_count = 1;
    slot->hist_head = 0;
    slot->down_ms = slot->last_ms = e.t_ms;

    const int fingers = active_count();
    // The first finger opens the group, and its time is the base for the landing and tap limits of
    // later fingers.
    if (!group_active_) {
        group_active_ = 1;
        group_start_ms_ = e.t_ms;
        multi_spoiled_ = 0;
        multi_mode_ = 0;
        max_fingers_ = std::max(1, fingers);
        return;
    }
    if (fingers >= 2) {
        // Done once per group. The mode then lasts until the group ends, so a finger left behind
        // after the others lift cannot start a drag.
        if (!multi_mode_) interrupt_others(e.pointer, e.t_ms, out);
        // With a limit of 200 ms and a group started at 1000, a finger landing at 1200 is in time
        // and one at 1201 rules out the multi-finger tap.
        if (e.t_ms - group_start_ms_ > config.multi_land_ms) multi_spoiled_ = 1;
    }
    max_fingers_ = std::max(max_fingers_, std::max(fingers, 1));
}

// A second finger turns the group into a multi-finger one: single-pointer gestures in
// progress end with a cancel.
void GestureRecognizer::interrupt_others(int32_t pointer, uint32_t t_ms, std::vector<Gesture>& out) {
    for (Pointer& slot : slots_) {
        if (!slot.active || slot.pointer == pointer) continue;
        if (slot.dragging || slot.long_pressed) out.push_back(make(slot, kGestureCancel, t_ms));
        slot.dragging = 0;
    }
    multi_mode_ = 1;
}

void GestureRecognizer::on_move_or_up(const TouchEvent& e, std::vector<Gesture>& out) {
    Pointer* slot = find(e.pointer);
    if (!slot) return;
    // The head moves before the write, so it always points at the newest sample, which
    // release_velocity relies on.
    slot->hist_head = (slot->hist_head + 1) % kHistory;
    slot->hist_x[slot->hist_head] = e.dx;
    slot->hist_y[slot->hist_head] = e.dy;
    slot->hist_t[slot->hist_head] = e.t_ms;
    slot->hist_count = std::min(slot->hist_count + 1, kHistory);
    place(slot->current_pos, e);
    slot->last_ms = e.t_ms;

    const float ddx = e.dx - slot->start_pos[0];
    const float ddy = e.dy - slot->start_pos[1];
    const float slop = config.tap_slop_mm * config.px_per_mm;
    // Compares squares to avoid a root. With the default 2.5 mm at 6 px per mm the slop is 15 px,
    // so an offset of (9, 12) still counts as still. The flag is never taken back during the
    // touch, even if the finger returns to its start.
    if (!slot->moved && ddx * ddx + ddy * ddy > slop * slop) {
        slot->moved = 1;
        multi_spoiled_ = 1;
    }
    if (e.phase == kTouchUp) {
        // Must come before release, which frees the slot and may end the group.
        if (!multi_mode_) on_single_up(*slot, ddx, ddy, e.t_ms, out);
        release(*slot, e.t_ms, out);
        return;
    }
    if (multi_mode_ || slot->long_pressed || !slot->moved) return;
    if (slot->dragging) {
        out.push_back(make(*slot, kGestureDragMove, e.t_ms));
    } else {
        slot->dragging = 1;
        out.push_back(make(*slot, kGestureDragBegin, e.t_ms));
    }
}

void GestureRecognizer::on_single_up(Pointer& slot, float ddx, float ddy, uint32_t t_ms, std::vector<Gesture>& out) {
    // The long press was the result of this touch, so lifting the finger adds neither a tap nor a
    // drag end.
    if (slot.long_pressed) return;
    if (!slot.moved) {
        out.push_back(make(slot, kGestureTap, t_ms));
        return;
    }
    // The up event itself may be the first sample beyond the slop; a begin is added so that a drag
    // end never comes without one.
    if (!slot.dragging) {
        slot.dragging = 1;
        out.push_back(make(slot, kGestureDragBegin, t_ms));
    }
    float vx = 0, vy = 0;
    release_velocity(slot, vx, vy);
    Gesture end = make(slot, kGestureDragEnd, t_ms);
    end.velocity_x = vx * config.view_per_px;
    end.velocity_y = vy * config.view_per_px;
    out.push_back(end);
    // A swipe follows the drag end instead of replacing it, and carries the same positions and
    // velocity.
    if (const uint8_t direction = swipe_direction(ddx, ddy, vx, vy)) {
        end.kind = kGestureSwipe;
        end.swipe = direction;
        out.push_back(end);
    }
}

void GestureRecognizer::release(Pointer& slot, uint32_t t_ms, std::vector<Gesture>& out) {
    // Freed before counting, so that active_count sees the other fingers alone. The slot's data
    // stays readable for make below.
    slot.active = 0;
    if (active_count() > 0) return;
    // The time runs from the first finger down to the last one up: for a limit of 450 ms and a
    // start at 1000, an end at 1450 passes. Four or more fingers also report the three-finger
    // kind, with the real number in fingers.
    if (multi_mode_ && !multi_spoiled_ && t_ms - group_start_ms_ <= config.multi_tap_ms) {
        Gesture g = make(slot, max_fingers_ <= 2 ? kGestureTwoFingerTap : kGestureThreeFingerTap, t_ms);
        g.duration_ms = t_ms - group_start_ms_;
        g.fingers = static_cast<uint8_t>(max_fingers_);
        out.push_back(g);
    }
    end_group();
}

void GestureRecognizer::on_cancel(const TouchEvent& e, std::vector<Gesture>& out) {
    Pointer* slot = find(e.pointer);
    if (!slot) return;
    // In multi-finger mode interrupt_others has already sent the cancel for a gesture in progress.
    if (!multi_mode_ && (slot->dragging || slot->long_pressed)) out.push_back(make(*slot, kGestureCancel, e.t_ms));
    slot->active = 0;
    if (active_count() == 0) end_group();
}

void GestureRecognizer::end_group() {
    group_active_ = 0;
    multi_mode_ = 0;
}

// Speed over the samples of the last 100 ms before the release (the newest sample).
void GestureRecognizer::release_velocity(const Pointer& slot, float& vx, float& vy) const {
    // Walks back from the newest sample to the oldest one inside the window. With samples at 0,
    // 40, 80, 120 and 160 ms the reference is the one at 80; a move of 40 px since then gives 40 *
    // 1000 / 80 = 500 px/s.
    const int head = slot.hist_head;
    const uint32_t release_t = slot.hist_t[head];
    int reference = head;
    for (int k = 1; k < slot.hist_count; ++k) {
        const int index = (head - k + kHistory) % kHistory;
        if (release_t - slot.hist_t[index] > kVelocityWindowMs) break;
        reference = index;
    }
    const uint32_t dt = release_t - slot.hist_t[reference];
    // Happens when no earlier sample lies in the window, as after a finger rested before lifting,
    // or when the samples share one time. It also avoids a division by zero.
    if (dt == 0) {
        vx = vy = 0;
        return;
    }
    vx = (slot.hist_x[head] - slot.hist_x[reference]) * 1000.0f / static_cast<float>(dt);
    vy = (slot.hist_y[head] - slot.hist_y[reference]) * 1000.0f / static_cast<float>(dt);
}

uint8_t GestureRecognizer::swipe_direction(float ddx, float ddy, float vx, float vy) const {
    if (std::sqrt(ddx * ddx + ddy * ddy) < config.swipe_min_mm * config.px_per_mm) return kSwipeNone;
    if (std::sqrt(vx * vx + vy * vy) < config.swipe_min_mm_per_s * config.px_per_mm) return kSwipeNone;
    const float ax = std::fabs(ddx), ay = std::fabs(ddy);
    // One axis must be at least twice the other: an offset of (60, 25) is a swipe to the right,
    // while (60, 40) is too diagonal.
    if (!(ax >= 2 * ay || ay >= 2 * ax)) return kSwipeNone;
    if (ax > ay) return ddx < 0 ? kSwipeLeft : kSwipeRight;
    return ddy < 0 ? kSwipeUp : kSwipeDown;
}

void GestureRecognizer::advance(uint32_t now_ms, std::vector<Gesture>& out) {
    if (multi_mode_) return;
    for (Pointer& slot : slots_) {
        if (!slot.active || slot.moved || slot.long_pressed) continue;
        const uint32_t held = now_ms - slot.down_ms;
        // A time before the down wraps to a huge value: down at 1000 and now at 990 gives
        // 4294967286, which must not pass for a long hold.
        if (held < config.long_press_ms || held >= kBackwardsClock) continue;
        slot.long_pressed = 1;
        out.push_back(make(slot, kGestureLongPress, now_ms));
    }
}

void GestureRecognizer::cancel_all(uint32_t now_ms, std::vector<Gesture>& out) {
    for (Pointer& slot : slots_) {
        if (!slot.active) continue;
        if (!multi_mode_ && (slot.dragging || slot.long_pressed)) out.push_back(make(slot, kGestureCancel, now_ms));
        slot.active = 0;
    }
    end_group();
}

}  // namespace kelvarune
