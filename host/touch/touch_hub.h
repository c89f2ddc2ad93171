#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/touch/gesture_recognizer.h"
#include "host/touch/touch_types.h"

// Where every touch of the program meets: fingers and the mouse from the event pump, touches
// from the debug connection and scripted sequences. Numbers events, keeps bounded histories
// for reports, recognizes gestures, picks the host's own actions and hands the session one
// batch per emulated frame. Every public operation holds the one lock for its whole body.
namespace kelvarune {

// Where the game picture lies on the screen; filled by the presenter.
struct TouchPresentation {
    int32_t drawable_w, drawable_h;
    int32_t rect_x, rect_y, rect_w, rect_h;
    int32_t integer_factor;  // 0 for the aspect-fit layout
    uint32_t view_w, view_h;
    uint32_t margin_left, margin_right, margin_top, margin_bottom;
    float px_per_mm;
    int32_t inset_left, inset_top, inset_right, inset_bottom;
};

// One frame's key synthesis; 10-bit active-low masks in KEYINPUT order.
struct KeySynthSample {
    uint64_t frame = 0;
    uint16_t host = 0x3FF;
    uint16_t synth = 0x3FF;
    uint16_t composed = 0x3FF;
};

struct TouchScriptStep {
    uint32_t f = 0;  // frames after the script's first drain
    uint8_t phase = kTouchDown;
    int32_t pointer = 0;
    float x = 0, y = 0;
    uint8_t drawable = 0;  // x, y are drawable pixels when set, view units when clear
};

// Milliseconds since the first call, monotonic, wrapping after about 49.7 days.
uint32_t touch_clock_ms();

class TouchHub {
public:
    static constexpr size_t kEventRing = 8192;
    static constexpr size_t kGestureRing = 4096;
    static constexpr size_t kSynthRing = 16384;
    static constexpr size_t kMaxHostActions = 64;
    static constexpr uint32_t kClaimLongPress = 0x2;
    static constexpr uint32_t kClaimBack = 0x20;

    struct FrameBatch {
        std::vector<TouchEvent> events;
        std::vector<Gesture> gestures;
        std::vector<TouchPointSnapshot> points;
        uint32_t now_ms = 0;
    };

    static TouchHub& instance();
    TouchHub();
    TouchHub(const TouchHub&) = delete;
    TouchHub& operator=(const TouchHub&) = delete;

    void set_presentation(const TouchPresentation& p);
    TouchPresentation presentation();
    void set_claims(uint32_t claims);
    uint32_t claims();
    void set_timing(uint32_t tap_ms, uint32_t long_press_ms);
    GestureConfig gesture_config();
    std::vector<TouchPointSnapshot> points();
    bool drawable_to_view(float x, float y, float* out_vx, float* out_vy);
    void view_to_drawable(float vx, float vy, float* out_x, float* out_y);

    void submit(TouchEvent e);
    void submit_gesture(Gesture g);
    void advance(uint32_t now_ms);
    void cancel_all(uint32_t now_ms);
    std::vector<Gesture> take_host_actions();

    bool script_active();
    void queue_script(std::vector<TouchScriptStep> steps);
    FrameBatch drain(uint64_t frame, uint32_t host_ms);
    void record_key_synth(const KeySynthSample& sample);

    std::string status_json();
    std::string events_json(uint64_t after_seq, uint64_t limit);
    std::string gestures_json(uint64_t after_seq, uint64_t limit);
    std::string key_synth_json(uint64_t since_frame, uint64_t limit);
    std::string diagnostics_json();

    void reset_for_tests();

private:
    void update_derived_locked();
    void submit_locked(TouchEvent e);
    void record_locked(const std::vector<Gesture>& gestures);
    void release_due_steps_locked(uint64_t elapsed, uint32_t now);
    void stamp_frame_locked(uint64_t frame);
    void clear_histories_locked();

    std::mutex lock_;
    GestureRecognizer recognizer_;
    TouchPresentation presentation_;
    uint32_t claims_ = 0;
    uint64_t next_event_seq_ = 1;
    uint64_t next_gesture_seq_ = 1;
    uint64_t events_total_ = 0;
    uint64_t gestures_total_ = 0;
    uint64_t synth_total_ = 0;
    std::vector<TouchEvent> event_ring_;
    std::vector<Gesture> gesture_ring_;
    std::vector<KeySynthSample> synth_ring_;
    std::vector<TouchEvent> pending_events_;
    std::vector<Gesture> pending_gestures_;
    std::vector<Gesture> host_actions_;
    std::vector<Gesture> scratch_;  // the recognizer's output of one step
    std::deque<TouchScriptStep> script_;
    bool script_started_ = false;
    uint64_t script_base_frame_ = 0;
    uint32_t script_base_ms_ = 0;
    bool script_clock_active_ = false;
    uint32_t script_clock_ms_ = 0;
};

// The two mappings between drawable pixels and view units, for callers holding a copy of the
// presentation. An invalid presentation maps everything to 0, outside the view.
bool touch_drawable_to_view(const TouchPresentation& p, float x, float y, float* out_vx, float* out_vy);
void touch_view_to_drawable(const TouchPresentation& p, float vx, float vy, float* out_x, float* out_y);
bool touch_view_contains(const TouchPresentation& p, float vx, float vy);
// Fills an event's drawable and view positions and in_view from (x, y) in either space.
void touch_place_event(const TouchPresentation& p, float x, float y, bool drawable, TouchEvent& e);

}  // namespace kelvarune
