/*
 * Manages the game controller, gyro sensor and rumble device held in an InputState, and turns held
 * buttons into timed actions. At most one controller is open at a time; while none is, its id is
 * -1 and its gyro flag is false. The destructor closes whatever is still open, so SDL must outlive
 * the state.
 */
#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "host/input/input_state.h"

namespace kelvarune::input {

namespace {

constexpr int kAxisThreshold = 15999;

void report(const char* format, const char* a, int b, const char* c) {
    std::fprintf(stderr, format, a, b, c);
    std::fflush(stderr);
}

}  // namespace

InputState::InputState() : config(default_input_config()) {}

InputState::~InputState() {
    close_game_controller(*this);
    if (device_gyro) SDL_SensorClose(device_gyro);
    if (haptic) SDL_HapticClose(haptic);
}

bool open_game_controller(InputState& s, int index) {
    // Refusing while a controller is open keeps its handle from being overwritten and leaked.
    if (s.controller || index < 0 || !SDL_IsGameController(index)) return false;
    SDL_GameController* c = SDL_GameControllerOpen(index);
    if (!c) return false;
    s.controller = c;
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(c);
    // The index is only a position in the device list, so the instance id is kept to recognise
    // this controller when it is removed.
    s.controller_id = joystick ? SDL_JoystickInstanceID(joystick) : -1;
    // True only if the sensor was also switched on, since a sensor left off delivers no readings.
    s.controller_gyro = SDL_GameControllerHasSensor(c, SDL_SENSOR_GYRO) &&
                        SDL_GameControllerSetSensorEnabled(c, SDL_SENSOR_GYRO, SDL_TRUE) == 0;
    const char* name = SDL_GameControllerName(c);
    report("host_window: controller=%s id=%d gyro=%s\n", name ? name : "unknown", s.controller_id,
           s.controller_gyro ? "enabled" : "unavailable");
    return true;
}

void open_first_controller(InputState& s) {
    const int count = SDL_NumJoysticks();
    // The loop condition does the work: it stops at the first device that opens.
    for (int i = 0; i < count && !open_game_controller(s, i); ++i) {
    }
}

void close_game_controller(InputState& s) {
    if (!s.controller) return;
    // The sensor is switched off while the handle is still valid; the resets below make a second
    // close harmless.
    if (s.controller_gyro) SDL_GameControllerSetSensorEnabled(s.controller, SDL_SENSOR_GYRO, SDL_FALSE);
    SDL_GameControllerClose(s.controller);
    s.controller = nullptr;
    s.controller_id = -1;
    s.controller_gyro = false;
}

void open_device_gyro(InputState& s) {
    const int count = SDL_NumSensors();
    for (int i = 0; i < count && !s.device_gyro; ++i) {
        if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_GYRO) continue;
        s.device_gyro = SDL_SensorOpen(i);
        if (!s.device_gyro) continue;
        const char* name = SDL_SensorGetName(s.device_gyro);
        std::fprintf(stderr, "host_window: device gyro=%s\n", name ? name : "available");
        std::fflush(stderr);
    }
}

// Codes 1 to 21 are buttons 0 to 20. Codes 100 to 111 are axes 0 to 5, two per axis: even for the
// negative direction, odd for the positive. So 103 is axis 1 above 15999, and 102 the same axis
// below -15999. Other codes, 0 included, are never down.
bool assist_pad_down(SDL_GameController* c, int32_t code) {
    if (!c) return false;
    if (code >= 1 && code <= 21) {
        return SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(code - 1)) != 0;
    }
    if (code < 100 || code > 111) return false;
    const int value = SDL_GameControllerGetAxis(c, static_cast<SDL_GameControllerAxis>((code - 100) / 2));
    return (code & 1) ? value > kAxisThreshold : value < -kAxisThreshold;
}

void haptic_pulse(InputState& s, int duration_ms, float strength) {
    if (duration_ms <= 0) return;
    if (!s.haptics_probed) {
        // Set before probing, so a failed attempt is not repeated on each pulse.
        s.haptics_probed = true;
        if (SDL_WasInit(SDL_INIT_HAPTIC) || SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0) {
            if (SDL_NumHaptics() > 0) s.haptic = SDL_HapticOpen(0);
            // A device that cannot rumble is closed and nulled, leaving the pointer as the only
            // test needed later.
            if (s.haptic && SDL_HapticRumbleInit(s.haptic) != 0) {
                SDL_HapticClose(s.haptic);
                s.haptic = nullptr;
            }
        }
        std::fprintf(stderr, "host_window: haptics %s\n", s.haptic ? "available" : "unavailable");
        std::fflush(stderr);
    }
    if (s.haptic) SDL_HapticRumblePlay(s.haptic, std::clamp(strength, 0.0f, 1.0f), static_cast<uint32_t>(duration_ms));
}

// Steps at once when the button goes down, then at most every 500 ms while it is held: pressed at
// 1000, the next step comes at the first call from 1500 on. The signed difference keeps this right
// when the millisecond counter wraps. The deadline counts from the current time, so a late call
// does not cause a burst of steps.
bool rewind_step(InputState& s, bool held, uint32_t now_ms) {
    bool step = false;
    if (!held) {
        s.rewind_deadline = 0;
    } else if (!s.rewind_held || static_cast<int32_t>(s.rewind_deadline - now_ms) <= 0) {
        step = true;
        s.rewind_deadline = now_ms + 500;
    }
    s.rewind_held = held;
    return step;
}

}  // namespace kelvarune::input
