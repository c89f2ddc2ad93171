/*
 * Turns the numeric codes in touch records into fixed words by bounds-checked table lookup, so a
 * byte outside its enum still gives a valid string.
 */
#include "host/touch/touch_types.h"

#include <iterator>

namespace kelvarune {
namespace {

// Each table is indexed by enum value, so its order must follow the enum in touch_types.h.
constexpr const char* kPhaseNames[] = {"down", "move", "up", "cancel"};
constexpr const char* kSourceNames[] = {"finger", "mouse", "tcp"};
constexpr const char* kGestureNames[] = {"tap",        "long_press",     "drag_begin",       "drag_move", "drag_end",
                                         "swipe",      "two_finger_tap", "three_finger_tap", "back",      "cancel"};
constexpr const char* kSwipeNames[] = {"none", "left", "right", "up", "down"};

// N is deduced from the array, so the bound follows the table's length.
template <size_t N>
const char* name_of(const char* const (&names)[N], uint8_t value, const char* other) {
    return value < N ? names[value] : other;
}

}  // namespace

const char* touch_phase_name(uint8_t phase) { return name_of(kPhaseNames, phase, "unknown"); }
const char* touch_source_name(uint8_t source) { return name_of(kSourceNames, source, "unknown"); }
const char* gesture_kind_name(uint8_t kind) { return name_of(kGestureNames, kind, "unknown"); }
const char* swipe_direction_name(uint8_t direction) { return name_of(kSwipeNames, direction, "none"); }

}  // namespace kelvarune
