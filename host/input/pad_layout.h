#pragma once
#include <array>
#include <cstdint>

#include "host/input/touch_settings.h"

namespace kelvarune::input {

// Key bits of the pad, active high, in key-input order.
inline constexpr uint16_t kPadA = 0x001, kPadB = 0x002, kPadSelect = 0x004, kPadStart = 0x008, kPadRight = 0x010,
                          kPadLeft = 0x020, kPadUp = 0x040, kPadDown = 0x080, kPadR = 0x100, kPadL = 0x200;

// Where the pad sits: the drawable, its safe insets and the game picture, in drawable pixels.
struct PadGeometry {
    float px_per_mm = 3.7795277f;
    std::array<int32_t, 4> insets{};  // left, top, right, bottom
    int32_t drawable_w = 0;
    int32_t drawable_h = 0;
    int32_t rect_x = 0, rect_y = 0, rect_w = 0, rect_h = 0;
};

// The on-screen pad in drawable pixels.
struct PadLayout {
    float dpad_x, dpad_y, dpad_reach, dpad_arm;
    float a_x, a_y, a_radius;
    float b_x, b_y, b_radius;
    float l_rect_x, l_rect_y, l_rect_w, l_rect_h;
    float r_rect_x, r_rect_y, r_rect_w, r_rect_h;
    float select_rect_x, select_rect_y, select_rect_w, select_rect_h;
    float start_rect_x, start_rect_y, start_rect_w, start_rect_h;
    float toggle_rect_x, toggle_rect_y, toggle_rect_w, toggle_rect_h;
};

// Sized in millimetres so the buttons keep their physical size; clear of the insets and, where
// there is room, of the picture.
PadLayout compute_pad_layout(const TouchSettings& t, const PadGeometry& g);
// The pad buttons under (x, y), active high; q is pixels per millimetre for the small buttons' margin.
uint16_t pad_buttons_at(const PadLayout& layout, float x, float y, float q);
// The toggle rectangle grown by `margin` on every side contains (x, y).
bool in_grown_toggle(const PadLayout& layout, float x, float y, float margin);

}  // namespace kelvarune::input
