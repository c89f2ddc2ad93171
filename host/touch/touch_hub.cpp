/*
 * Collects touch events from several sources, runs them through the gesture recognizer and hands
 * the results out once per frame. A submitted event gets a sequence number, goes into a history
 * ring and a pending list, and may yield gestures, which record_locked stores the same way and may
 * also queue as host actions. drain plays due script steps, lets time pass for long presses,
 * stamps the frame number and empties the pending lists. One lock guards the shared state;
 * functions ending in _locked expect it to be held, and since public methods take it themselves,
 * they must not be called from inside.
 */
#include "host/touch/touch_hub.h"

#include <algorithm>
#include <cmath>

namespace kelvarune {
namespace {

// Script time per emulated frame: 280896 / 16777216 s, to four decimals.
constexpr double kScriptMsPerFrame = 16.7427;
// After the last step of a script, each drain moves the script clock by this much.
constexpr uint32_t kScriptTailMs = 17;

constexpr TouchPresentation kDefaultPresentation = {960, 640, 0, 0, 960, 640, 4, 240, 160, 0, 0, 0, 0, 6.0f, 0, 0, 0, 0};

// Pending lists are trimmed in bulk once they hold twice their bound, so a source that is
// never drained costs constant time per record; a drain trims them exactly.
template <typename T>
void trim_to_newest(std::vector<T>& list, size_t bound) {
    if (list.size() > bound) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(bound));
}

template <typename T>
void trim_lazily(std::vector<T>& list, size_t bound) {
    if (list.size() >= 2 * bound) trim_to_newest(list, bound);
}

uint32_t script_offset_ms(uint64_t elapsed_frames) {
    // Worked out from the total rather than by adding rounded frames, so no error builds up: 3
    // frames give 50 ms, not 3 * 17 = 51. The remainder makes the result wrap as a 32-bit clock
    // does.
    const double rounded = std::round(static_cast<double>(elapsed_frames) * kScriptMsPerFrame);
    return static_cast<uint32_t>(static_cast<uint64_t>(std::fmod(rounded, 4294967296.0)));
}

TouchEvent scripted_event(const TouchPresentation& p, const TouchScriptStep& step, uint32_t now) {
    TouchEvent e;
    e.t_ms = now;
    e.pointer = step.pointer;
    e.phase = step.phase;
    e.source = kTouchFromTcp;
    touch_place_event(p, step.x, step.y, step.drawable != 0, e);
    return e;
}

}  // namespace

// The given pair is stored unchanged and the other is computed from it, so the caller's own
// coordinates suffer no rounding.
void touch_place_event(const TouchPresentation& p, float x, float y, bool drawable, TouchEvent& e) {
    if (drawable) {
        e.dx = x;
        e.dy = y;
        e.in_view = touch_drawable_to_view(p, x, y, &e.vx, &e.vy) ? 1 : 0;
    } else {
        e.vx = x;
        e.vy = y;
        touch_view_to_drawable(p, x, y, &e.dx, &e.dy);
        e.in_view = touch_view_contains(p, x, y) ? 1 : 0;
    }
}

TouchHub& TouchHub::instance() {
    static TouchHub hub;
    return hub;
}

TouchHub::TouchHub() : presentation_(kDefaultPresentation) {
    clear_histories_locked();
    update_derived_locked();
}

// The recognizer holds its own copies of these scales, so this must run after a change of
// presentation. A view 240 wide shown 960 px wide gives 0.25 view units per pixel.
void TouchHub::update_derived_locked() {
    const float density = presentation_.px_per_mm;
    recognizer_.config.px_per_mm = density >= 0.5f ? density : 0.5f;  // NaN too
    recognizer_.config.view_per_px = presentation_.rect_w > 0 ? static_cast<float>(presentation_.view_w) /
                                                                    static_cast<float>(presentation_.rect_w)
                                                              : 0.25f;
}

void TouchHub::clear_histories_locked() {
    // Gives the rings their full size, which the indexed writes elsewhere depend on.
    event_ring_.assign(kEventRing, TouchEvent{});
    gesture_ring_.assign(kGestureRing, Gesture{});
    synth_ring_.assign(kSynthRing, KeySynthSample{});
}

void TouchHub::set_presentation(const TouchPresentation& p) {
    std::lock_guard<std::mutex> hold(lock_);
    presentation_ = p;
    update_derived_locked();
}

TouchPresentation TouchHub::presentation() {
    std::lock_guard<std::mutex> hold(lock_);
    return presentation_;
}

void TouchHub::set_claims(uint32_t claims) {
    std::lock_guard<std::mutex> hold(lock_);
    claims_ = claims;
}

uint32_t TouchHub::claims() {
    std::lock_guard<std::mutex> hold(lock_);
    return claims_;
}

void TouchHub::set_timing(uint32_t tap_ms, uint32_t long_press_ms) {
    std::lock_guard<std::mutex> hold(lock_);
    recognizer_.config.tap_ms = tap_ms;
    recognizer_.config.long_press_ms = long_press_ms;
    update_derived_locked();
}

GestureConfig TouchHub::gesture_config() {
    std::lock_guard<std::mutex> hold(lock_);
    return recognizer_.config;
}

std::vector<TouchPointSnapshot> TouchHub::points() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<TouchPointSnapshot> out;
    recognizer_.snapshot(out);
    return out;
}

bool TouchHub::drawable_to_view(float x, float y, float* out_vx, float* out_vy) {
    std::lock_guard<std::mutex> hold(lock_);
    return touch_drawable_to_view(presentation_, x, y, out_vx, out_vy);
}

void TouchHub::view_to_drawable(float vx, float vy, float* out_x, float* out_y) {
    std::lock_guard<std::mutex> hold(lock_);
    touch_view_to_drawable(presentation_, vx, vy, out_x, out_y);
}

void TouchHub::submit(TouchEvent e) {
    std::lock_guard<std::mutex> hold(lock_);
    submit_locked(e);
}

void TouchHub::submit_locked(TouchEvent e) {
    e.seq = next_event_seq_++;
    // Sequence numbers start at 1, so number 1 lands in entry 0 and the newest event overwrites
    // the oldest.
    event_ring_[(e.seq - 1) % kEventRing] = e;
    ++events_total_;
    pending_events_.push_back(e);
    trim_lazily(pending_events_, kEventRing);
    // The scratch list is shared by the methods that run the recognizer, so it has to be emptied
    // first or old gestures would be recorded again.
    scratch_.clear();
    recognizer_.on_event(e, scratch_);
    record_locked(scratch_);
}

void TouchHub::submit_gesture(Gesture g) {
    std::lock_guard<std::mutex> hold(lock_);
    scratch_.assign(1, g);
    record_locked(scratch_);
}

void TouchHub::record_locked(const std::vector<Gesture>& gestures) {
    for (Gesture g : gestures) {
        g.seq = next_gesture_seq_++;
        gesture_ring_[(g.seq - 1) % kGestureRing] = g;
        ++gestures_total_;
        pending_gestures_.push_back(g);
        // A three-finger tap always goes to the host; a long press or back does so unless it is
        // claimed. Claimed gestures still reach the history and the frame batch.
        const bool host_action = g.kind == kGestureThreeFingerTap ||
                                 (g.kind == kGestureLongPress && !(claims_ & kClaimLongPress)) ||
                                 (g.kind == kGestureBack && !(claims_ & kClaimBack));
        if (host_action) host_actions_.push_back(g);
    }
    trim_lazily(pending_gestures_, kGestureRing);
    trim_to_newest(host_actions_, kMaxHostActions);
}

void TouchHub::advance(uint32_t now_ms) {
    std::lock_guard<std::mutex> hold(lock_);
    // While the script clock runs, pointers carry script times, and measuring them against the
    // caller's clock could report false long presses. drain advances them instead.
    if (script_clock_active_ || recognizer_.multi_mode()) return;
    scratch_.clear();
    recognizer_.advance(now_ms, scratch_);
    record_locked(scratch_);
}

void TouchHub::cancel_all(uint32_t now_ms) {
    std::lock_guard<std::mutex> hold(lock_);
    scratch_.clear();
    recognizer_.cancel_all(now_ms, scratch_);
    record_locked(scratch_);
}

std::vector<Gesture> TouchHub::take_host_actions() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<Gesture> out;
    out.swap(host_actions_);
    return out;
}

bool TouchHub::script_active() {
    std::lock_guard<std::mutex> hold(lock_);
    return !script_.empty() || script_clock_active_;
}

void TouchHub::queue_script(std::vector<TouchScriptStep> steps) {
    // The sort must be stable: steps on the same frame keep their given order, so a down listed
    // before its up stays before it.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const TouchScriptStep& a, const TouchScriptStep& b) { return a.f < b.f; });
    std::lock_guard<std::mutex> hold(lock_);
    // Replaces steps still waiting from an earlier script. Clearing the flag makes the next drain
    // the frame 0 of the new one.
    script_.assign(steps.begin(), steps.end());
    script_started_ = false;
}

void TouchHub::release_due_steps_locked(uint64_t elapsed, uint32_t now) {
    // Several frames may have passed since the last drain; the overdue steps are then played
    // together and share one time.
    while (!script_.empty() && script_.front().f <= elapsed) {
        const TouchScriptStep step = script_.front();
        script_.pop_front();
        submit_locked(scripted_event(presentation_, step, now));
    }
}

void TouchHub::stamp_frame_locked(uint64_t frame) {
    // Pending lists may hold almost twice their bound between drains, so they are cut here before
    // being stamped and handed out.
    trim_to_newest(pending_events_, kEventRing);
    trim_to_newest(pending_gestures_, kGestureRing);
    for (TouchEvent& e : pending_events_) {
        e.frame = frame;
        TouchEvent& entry = event_ring_[(e.seq - 1) % kEventRing];
        // The entry is stamped only if it still holds this event and has not been reused by a
        // later one.
        if (entry.seq == e.seq) entry.frame = frame;
    }
    for (Gesture& g : pending_gestures_) {
        g.frame = frame;
        Gesture& entry = gesture_ring_[(g.seq - 1) % kGestureRing];
        if (entry.seq == g.seq) entry.frame = frame;
    }
}

TouchHub::FrameBatch TouchHub::drain(uint64_t frame, uint32_t host_ms) {
    std::lock_guard<std::mutex> hold(lock_);
    uint32_t now = host_ms;
    if (!script_.empty()) {
        uint64_t elapsed = 0;
        if (!script_started_) {
            // A new script continues the clock of the one before it.
            script_started_ = true;
            script_base_frame_ = frame;
            // The first script starts at the host time. A later one goes on from the running
            // script clock, so fingers still held do not see time jump.
            if (script_clock_active_) now = script_clock_ms_;
            script_base_ms_ = now;
            script_clock_active_ = true;
        } else {
            elapsed = frame - script_base_frame_;
        }
        // With a base of 1000, the drain 4 frames later runs at 1000 + 67 = 1067, whatever the
        // host clock says.
        now = script_base_ms_ + script_offset_ms(elapsed);
        script_clock_ms_ = now;
        release_due_steps_locked(elapsed, now);
    } else if (script_clock_active_) {
        // The script has no steps left but fingers may still be down, so time goes on at a fixed
        // pace and a held finger can become a long press: at 450 ms that takes 27 drains after its
        // down. Once no finger is active, the next drain returns to host time.
        script_clock_ms_ += kScriptTailMs;
        now = script_clock_ms_;
        if (recognizer_.active_count() == 0) script_clock_active_ = false;
    }
    // Comes after the script steps, so a finger lifted on this frame is gone before holds are
    // measured.
    if (!recognizer_.multi_mode()) {
        scratch_.clear();
        recognizer_.advance(now, scratch_);
        record_locked(scratch_);
    }
    // Must follow the long press check, so that gestures found there get this frame number too.
    stamp_frame_locked(frame);
    FrameBatch batch;
    batch.events.swap(pending_events_);
    batch.gestures.swap(pending_gestures_);
    recognizer_.snapshot(batch.points);
    batch.now_ms = now;
    return batch;
}

void TouchHub::record_key_synth(const KeySynthSample& sample) {
    std::lock_guard<std::mutex> hold(lock_);
    // The running total doubles as the write position, so it is raised after the write.
    synth_ring_[synth_total_ % kSynthRing] = sample;
    ++synth_total_;
}

void TouchHub::reset_for_tests() {
    std::lock_guard<std::mutex> hold(lock_);
    scratch_.clear();
    // Used here to free the pointers and end the group; the cancels it produces are thrown away.
    recognizer_.cancel_all(0, scratch_);
    scratch_.clear();
    synth_total_ = 0;
    // Numbering restarts together with the emptied rings, as entries are found by sequence number.
    // The presentation and gesture timing are left as they were.
    next_event_seq_ = next_gesture_seq_ = 1;
    events_total_ = gestures_total_ = 0;
    clear_histories_locked();
    pending_events_.clear();
    pending_gestures_.clear();
    host_actions_.clear();
    script_.clear();
    script_started_ = false;
    script_clock_active_ = false;
    claims_ = 0;
}

}  // namespace kelvarune
