#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "host/touch/touch_types.h"

// Turns pointer events into gestures. Distances are judged in drawable pixels converted from
// millimetres, so gestures feel alike on any screen; reported positions are view units.
// No lock of its own: the touch hub calls it under the hub lock.
namespace kelvarune {

struct GestureConfig {
    float px_per_mm = 6.0f;     // at least 0.5, set from the presentation
    float view_per_px = 0.25f;  // set from the presentation
    float tap_slop_mm = 2.5f;
    uint32_t tap_ms = 350;  // reported only
    uint32_t long_press_ms = 450;
    float swipe_min_mm = 8.0f;
    float swipe_min_mm_per_s = 120.0f;
    uint32_t multi_land_ms = 200;  // later fingers of a multi-finger tap land within this
    uint32_t multi_tap_ms = 450;   // the whole multi-finger tap ends within this
};

class GestureRecognizer {
public:
    static constexpr int kSlots = 10;
    static constexpr int kHistory = 6;

    struct Pointer {
        uint8_t active = 0;
        int32_t pointer = 0;
        uint8_t source = 0;
        std::array<float, 4> start_pos{};    // drawable x, y, view x, y
        std::array<float, 4> current_pos{};  // same layout
        uint8_t start_in_view = 0;
        uint32_t down_ms = 0;
        uint32_t last_ms = 0;
        uint8_t moved = 0;
        uint8_t dragging = 0;
        uint8_t long_pressed = 0;
        std::array<float, kHistory> hist_x{}, hist_y{};
        std::array<uint32_t, kHistory> hist_t{};
        int32_t hist_count = 0;
        int32_t hist_head = 0;
    };

    GestureConfig config;

    Pointer* find(int32_t pointer);
    Pointer* allocate(int32_t pointer);
    int active_count() const;
    bool multi_mode() const { return multi_mode_ != 0; }
    void snapshot(std::vector<TouchPointSnapshot>& out) const;
    Gesture make(const Pointer& slot, GestureKind kind, uint32_t t_ms) const;

    void on_event(const TouchEvent& e, std::vector<Gesture>& out);
    // The time step: long presses of pointers held still.
    void advance(uint32_t now_ms, std::vector<Gesture>& out);
    void cancel_all(uint32_t now_ms, std::vector<Gesture>& out);

private:
    void on_down(const TouchEvent& e, std::vector<Gesture>& out);
    void on_move_or_up(const TouchEvent& e, std::vector<Gesture>& out);
    void on_cancel(const TouchEvent& e, std::vector<Gesture>& out);
    void on_single_up(Pointer& slot, float ddx, float ddy, uint32_t t_ms, std::vector<Gesture>& out);
    void release(Pointer& slot, uint32_t t_ms, std::vector<Gesture>& out);
    void interrupt_others(int32_t pointer, uint32_t t_ms, std::vector<Gesture>& out);
    void end_group();
    void release_velocity(const Pointer& slot, float& vx, float& vy) const;
    uint8_t swipe_direction(float ddx, float ddy, float vx, float vy) const;

    std::array<Pointer, kSlots> slots_{};
    uint8_t group_active_ = 0;
    uint32_t group_start_ms_ = 0;
    int32_t max_fingers_ = 0;
    uint8_t multi_spoiled_ = 0;
    uint8_t multi_mode_ = 0;
};

}  // namespace kelvarune
