#pragma once
#include <cstdint>

// The records that flow from the pointer sources through the touch hub to the game.
namespace kelvarune {

enum TouchPhase : uint8_t { kTouchDown = 0, kTouchMove = 1, kTouchUp = 2, kTouchCancel = 3 };

// Event sources, by number in the records.
enum TouchSource : uint8_t { kTouchFromFinger = 0, kTouchFromMouse = 1, kTouchFromTcp = 2 };

enum GestureKind : uint8_t {
    kGestureTap = 0,
    kGestureLongPress = 1,
    kGestureDragBegin = 2,
    kGestureDragMove = 3,
    kGestureDragEnd = 4,
    kGestureSwipe = 5,
    kGestureTwoFingerTap = 6,
    kGestureThreeFingerTap = 7,
    kGestureBack = 8,
    kGestureCancel = 9,
};

enum SwipeDirection : uint8_t { kSwipeNone = 0, kSwipeLeft = 1, kSwipeRight = 2, kSwipeUp = 3, kSwipeDown = 4 };

const char* touch_phase_name(uint8_t phase);
const char* touch_source_name(uint8_t source);
const char* gesture_kind_name(uint8_t kind);
const char* swipe_direction_name(uint8_t direction);

struct TouchEvent {
    uint64_t seq = 0;    // given on submission, from 1
    uint32_t t_ms = 0;   // touch clock, or the script clock for scripted steps
    uint64_t frame = 0;  // the frame whose drain delivered it
    int32_t pointer = 0;
    uint8_t phase = kTouchDown;
    uint8_t source = kTouchFromFinger;
    float dx = 0, dy = 0;  // drawable pixels
    float vx = 0, vy = 0;  // game-view units
    uint8_t in_view = 0;
};

struct Gesture {
    uint64_t seq = 0;
    uint8_t kind = kGestureTap;
    int32_t pointer = 0;
    uint32_t t_ms = 0;
    uint64_t frame = 0;
    float x = 0, y = 0;  // view units
    float start_x = 0, start_y = 0;
    float drawable_x = 0, drawable_y = 0;
    float start_drawable_x = 0, start_drawable_y = 0;
    float velocity_x = 0, velocity_y = 0;  // view units per second, drag_end and swipe only
    uint32_t duration_ms = 0;
    uint8_t swipe = kSwipeNone;
    uint8_t fingers = 1;
    uint8_t start_in_view = 0;
    uint8_t source = kTouchFromFinger;
};

struct TouchPointSnapshot {
    int32_t pointer = 0;
    float x = 0, y = 0;
    float drawable_x = 0, drawable_y = 0;
    float start_x = 0, start_y = 0;
    uint32_t down_ms = 0;
    uint8_t moved = 0;
    uint8_t long_pressed = 0;
};

}  // namespace kelvarune
