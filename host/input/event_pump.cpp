/*
 * Builds one frame's HostInput in two stages. First the SDL queue is drained, each event passing
 * the finger guard, ImGui and the runtime menu before handle_event turns it into a one-time
 * request such as quit or load. Then after_queue samples what is held now: keys, pad, touch, mouse
 * and gyros. The second stage relies on the first, because polling events is also what updates
 * SDL's held state. InputState carries what must last between frames.
 */
#include <SDL.h>

#include <cmath>
#include <cstdio>

#include "host/host_clock.h"
#include "host/input/pump_steps.h"
#include "host/input/settings_request.h"
#include "host/menu/runtime_ui.h"
#include "host/touch/touch_hub.h"

namespace kelvarune::input {

namespace {

constexpr float kDeviceGyroDead = 0.025f;
constexpr float kControllerGyroDead = 0.035f;

struct PadButton {
    SDL_GameControllerButton button;
    uint16_t bit;
};

constexpr PadButton kControllerMap[] = {
    {SDL_CONTROLLER_BUTTON_A, kPadA},
    {SDL_CONTROLLER_BUTTON_B, kPadB},
    {SDL_CONTROLLER_BUTTON_BACK, kPadSelect},
    {SDL_CONTROLLER_BUTTON_START, kPadStart},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadRight},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDown},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadR},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadL},
};

struct HeldKeys {
    const uint8_t* state;
    int count;
    // Scancode 0 is SDL's unknown key, so an unbound entry is never held; the upper bound guards
    // the array read.
    bool operator()(int32_t scancode) const { return scancode > 0 && scancode < count && state[scancode]; }
};

HeldKeys held_keys() {
    int count = 0;
    const uint8_t* state = key_source().keyboard(&count);
    // A null table gets a count of 0, so the lookup never reads through it.
    return {state, state ? count : 0};
}

void submit_gesture(uint8_t kind, uint8_t fingers, uint8_t source, const TouchEvent* at) {
    Gesture g;
    g.kind = kind;
    g.fingers = fingers;
    g.source = source;
    g.t_ms = touch_clock_ms();
    // Without a position, as for the back gesture, the coordinates keep Gesture's defaults. A tap
    // has no travel, so its start and current points are the same.
    if (at) {
        g.x = g.start_x = at->vx;
        g.y = g.start_y = at->vy;
        g.drawable_x = g.start_drawable_x = at->dx;
        g.drawable_y = g.start_drawable_y = at->dy;
        g.start_in_view = at->in_view;
    }
    TouchHub::instance().submit_gesture(g);
}

// Lets a mouse stand in for multi-finger taps: right button for two fingers, middle for three,
// others ignored.
void mouse_gesture(const PumpFrame& f, const SDL_MouseButtonEvent& m) {
    const uint8_t fingers = m.button == SDL_BUTTON_MIDDLE ? 3 : m.button == SDL_BUTTON_RIGHT ? 2 : 0;
    if (fingers == 0) return;
    TouchEvent at;
    // Mouse positions are in window units, which differ from pixels on high-density displays: x
    // 400 in an 800 wide window with a 1600 wide drawable becomes 800. A zero-sized window gives 0
    // instead of dividing by zero.
    const float x = f.window_w > 0 ? static_cast<float>(m.x) * f.geometry.drawable_w / f.window_w : 0.0f;
    const float y = f.window_h > 0 ? static_cast<float>(m.y) * f.geometry.drawable_h / f.window_h : 0.0f;
    place_point(f, x, y, at);
    submit_gesture(fingers == 3 ? kGestureThreeFingerTap : kGestureTwoFingerTap, fingers, kTouchFromMouse, &at);
}

void key_down(InputState& s, const SDL_KeyboardEvent& k, HostInput& in) {
    // Auto-repeat is dropped so that holding a key does not save, load or fire a hotkey again and
    // again.
    if (k.repeat) return;
    const SDL_Keycode key = k.keysym.sym;
    if (key == SDLK_AC_BACK || (key == SDLK_BACKSPACE && s.touch.mouse_touch_emulation)) {
        submit_gesture(kGestureBack, 1, kTouchFromFinger, nullptr);
    } else if (key == SDLK_ESCAPE) {
        in.quit = true;
    } else if (key >= SDLK_F1 && key <= SDLK_F9) {
        // F1 to F9 have consecutive key codes, giving slots 1 to 9: F3 loads slot 3, Shift+F3
        // saves it. These fixed keys are tested before the configured hotkeys and so win over
        // them.
        const int32_t slot = static_cast<int32_t>(key - SDLK_F1) + 1;
        (k.keysym.mod & KMOD_SHIFT ? in.save_slot : in.load_slot) = slot;
    } else {
        fire_hotkeys(s.config.hotkeys, key, k.keysym.mod, in);
    }
}

void controller_removed(InputState& s, int32_t instance) {
    // Removal events carry an instance id, unlike added events, which carry a device index. Only
    // the loss of the controller in use matters, and another attached one then takes over.
    if (!s.controller || instance != s.controller_id) return;
    close_game_controller(s);
    open_first_controller(s);
}

void background(InputState& s, HostInput& in) {
    // SDL sends two events for one move to the background; the flag lets only the first be
    // reported.
    if (s.in_background) return;
    s.in_background = true;
    in.entered_background = true;
}

void handle_event(InputState& s, const PumpFrame& f, const SDL_Event& e, HostInput& in) {
    switch (e.type) {
        case SDL_QUIT: in.quit = true; break;
        case SDL_APP_TERMINATING: in.terminating = in.quit = true; break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE && e.window.windowID == f.window_id) in.quit = true;
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND: background(s, in); break;
        case SDL_CONTROLLERDEVICEADDED:
            if (!s.controller) open_game_controller(s, e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED: controller_removed(s, e.cdevice.which); break;
        case SDL_KEYDOWN: key_down(s, e.key, in); break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL also makes mouse events out of touches; skipping those keeps a finger from
            // counting twice.
            if (s.touch.mouse_touch_emulation && e.button.which != SDL_TOUCH_MOUSEID) mouse_gesture(f, e.button);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            if (touch_modes_on(s.touch)) route_finger(s, f, e);
            break;
        default: break;
    }
}

// Tells whether the menu has claimed this key, in which case the game must not see it as pressed.
bool menu_holds(const InputState& s, int32_t scancode) {
    return scancode > 0 && scancode < SDL_NUM_SCANCODES && s.menu_keys[static_cast<size_t>(scancode)];
}

uint16_t held_mask(const InputState& s) {
    const HeldKeys held = held_keys();
    // Bits are active low: 0x3FF is all ten buttons released, and holding button 0 alone gives
    // 0x3FE. Each source only clears bits, so a button is down if any of keyboard, controller or
    // touch holds it.
    uint16_t keys = 0x3FF;
    for (size_t i = 0; i < kButtonCount; ++i) {
        const int32_t code = s.config.key_map[i];
        if (held(code) && !menu_holds(s, code)) keys &= static_cast<uint16_t>(~(1u << i));
    }
    if (s.controller) {
        for (const PadButton& b : kControllerMap) {
            if (SDL_GameControllerGetButton(s.controller, b.button) && !s.menu_buttons[b.button]) {
                keys &= static_cast<uint16_t>(~b.bit);
            }
        }
    }
    if (s.touch.touch_controls) {
        for (const FingerRecord& r : s.fingers) {
            if (r.active && r.pad_touch) keys &= static_cast<uint16_t>(~r.pad_buttons);
        }
    }
    return keys;
}

void read_mouse(const InputState& s, HostInput& in) {
    int dx = 0;
    // This call also resets SDL's accumulated motion, so it must come before the early return.
    // Otherwise movement made with the button up would arrive as one jump when a drag starts.
    const uint32_t buttons = SDL_GetRelativeMouseState(&dx, nullptr);
    if (touch_modes_on(s.touch) || !(buttons & SDL_BUTTON_LMASK)) return;
    in.mouse_drag = true;
    in.mouse_dx = dx;
}

// The controller is read second and replaces the device's value, even with 0: device 0.5 and
// controller 0.02 give 0. Each has its own dead zone, so 0.03 passes on the device but not on the
// controller.
void read_gyros(InputState& s, HostInput& in) {
    float data[3] = {};
    if (s.device_gyro && SDL_SensorGetData(s.device_gyro, data, 3) == 0) {
        in.gyro_z = std::fabs(data[2]) >= kDeviceGyroDead ? data[2] : 0.0f;
        // Logged once, at the first reading outside the dead zone.
        if (in.gyro_z != 0.0f && !s.device_gyro_reported) {
            s.device_gyro_reported = true;
            std::fprintf(stderr, "host_window: device gyro input active z=%.3f rad/s\n", static_cast<double>(in.gyro_z));
            std::fflush(stderr);
        }
    }
    if (s.controller && s.controller_gyro &&
        SDL_GameControllerGetSensorData(s.controller, SDL_SENSOR_GYRO, data, 3) == 0) {
        in.gyro_z = std::fabs(data[2]) >= kControllerGyroDead ? data[2] : 0.0f;
    }
}

bool assist_key_held(const HeldKeys& held, int32_t scancode) { return scancode >= 1 && scancode <= 511 && held(scancode); }

bool fast_held(const InputState& s) {
    const HeldKeys held = held_keys();
    const HotkeyBind& turbo = s.config.hotkeys[kTurboHotkey];
    if (turbo.key != 0) {
        // The turbo hotkey is stored as a key code, which depends on the layout, while held state
        // is indexed by scancode. If its modifiers do not match, the assist bindings below still
        // apply.
        const SDL_Scancode code = SDL_GetScancodeFromKey(turbo.key);
        if (code != SDL_SCANCODE_UNKNOWN && held(code) && hotkey_mods_ok(turbo, key_source().mods())) return true;
    }
    return assist_key_held(held, s.config.assist_fast_key) || assist_pad_down(s.controller, s.config.assist_fast_pad);
}

bool rewind_held(const InputState& s) {
    return assist_key_held(held_keys(), s.config.assist_rewind_key) ||
           assist_pad_down(s.controller, s.config.assist_rewind_pad);
}

void after_queue(InputState& s, const PumpFrame& f, HostInput& in) {
    if (touch_modes_on(s.touch)) {
        TouchHub& hub = TouchHub::instance();
        // The hub is advanced first, so that gestures completed by elapsed time can yield their
        // actions in this frame.
        hub.advance(touch_clock_ms());
        if (!hub.take_host_actions().empty()) open_runtime_menu_from_touch(s, f);
    }
    if (settings_menu_requested()) open_runtime_menu_from_touch(s, f);
    // Read after the menu requests above, so a menu that has just opened already shows the game
    // every button as released.
    in.keys = s.menu && recomp_runtime_ui_is_open(s.menu) ? 0x3FF : held_mask(s);
    read_mouse(s, in);
    read_gyros(s, in);
    in.fast = fast_held(s);
    // Called on every pump, held or not, because rewind_step has to see the release to step at
    // once on the next press.
    in.rewind = rewind_step(s, rewind_held(s), host_clock().ticks_ms());
}

}  // namespace

HostInput pump_events(InputState& s, const PumpFrame& f) {
    HostInput in;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // A dropped event reaches neither ImGui nor the game. One consumed by the menu has already
        // been shown to ImGui, which needs it to draw and operate its widgets.
        if (finger_guard_drops(s, e, host_clock().ticks_ms())) continue;
        if (f.to_imgui) f.to_imgui(f.host, e);
        if (runtime_menu_consumes(s, e)) continue;
        handle_event(s, f, e, in);
    }
    after_queue(s, f, in);
    return in;
}

}  // namespace kelvarune::input
