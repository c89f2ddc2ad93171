#pragma once
#include <SDL.h>

#include <bitset>
#include <cstdint>

#include "host/input/host_input.h"
#include "host/input/input_config.h"
#include "host/input/pad_layout.h"
#include "host/input/touch_settings.h"

struct RecompRuntimeUi;

namespace kelvarune::input {

// Where the pump reads held keys and modifiers: SDL's keyboard state, or a test's own.
struct KeySource {
    const uint8_t* (*keyboard)(int* count);
    uint16_t (*mods)();
};

const KeySource& key_source();
// Null restores SDL's.
void set_key_source(const KeySource* source);

// Everything the input side of an open window keeps; it owns the controller, the gyros and the
// haptic device and closes them when it goes.
struct InputState {
    InputState();
    ~InputState();
    InputState(const InputState&) = delete;
    InputState& operator=(const InputState&) = delete;

    InputConfig config;
    TouchSettings touch;
    FingerRecords fingers{};
    bool rewind_held = false;
    uint32_t rewind_deadline = 0;
    int32_t swallowed_fingers = 0;
    uint32_t mouse_suppression_deadline = 0;
    bool in_background = false;

    SDL_GameController* controller = nullptr;
    int32_t controller_id = -1;
    bool controller_gyro = false;
    SDL_Sensor* device_gyro = nullptr;
    bool device_gyro_reported = false;
    SDL_Haptic* haptic = nullptr;
    bool haptics_probed = false;

    RecompRuntimeUi* menu = nullptr;
    // Keys and buttons pressed into the menu stay away from the game until released, also after
    // the press closed the menu.
    std::bitset<SDL_NUM_SCANCODES> menu_keys;
    std::bitset<SDL_CONTROLLER_BUTTON_MAX> menu_buttons;
};

// What the pump needs of the window in this frame.
struct PumpFrame {
    uint32_t window_id = 0;
    int32_t window_w = 0;  // window size, for mouse positions
    int32_t window_h = 0;
    PadGeometry geometry;  // drawable size, game rectangle, insets, density as last presented
    int32_t view_w = 240;
    int32_t view_h = 160;
    void* host = nullptr;
    void (*to_imgui)(void* host, const SDL_Event& e) = nullptr;  // null while ImGui is down
    void (*clear_imgui_mouse)(void* host) = nullptr;
};

HostInput pump_events(InputState& s, const PumpFrame& frame);

// Controller slot: the first joystick index that opens, when none is open.
bool open_game_controller(InputState& s, int index);
void open_first_controller(InputState& s);
void close_game_controller(InputState& s);
void open_device_gyro(InputState& s);
// An assist pad code held on the controller: 1..21 a button, 100..111 an axis direction.
bool assist_pad_down(SDL_GameController* controller, int32_t code);
void haptic_pulse(InputState& s, int duration_ms, float strength);

// Opens the menu for a touch: its fingers and the mouse events made from them stay away from it.
void open_runtime_menu_from_touch(InputState& s, const PumpFrame& frame);
void clear_fingers(InputState& s);

// One step at once while held, then one more every 500 ms.
bool rewind_step(InputState& s, bool held, uint32_t now_ms);

}  // namespace kelvarune::input
