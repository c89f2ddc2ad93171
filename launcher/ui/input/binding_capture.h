#pragma once
#include <SDL2/SDL_events.h>

#include <cstddef>
#include <cstdint>

struct LauncherModel;

// Binding capture: while the model waits for a key, hotkey, camera key, pad input or assist
// shortcut, every window event comes here first and the fitting one becomes the binding (through
// the bind stores, or the model for host-managed and assist bindings). Main thread only.
namespace kelvarune::launcher {

// True when a capture of any kind is active: the event is used, whatever it is, and the UI must
// not see it. False, with nothing changed, when no capture waits.
bool try_capture(LauncherModel* model, const SDL_Event& event);

// Each polled frame: a pad capture waiting for rest notices it, and on PLAYSTATION a held d-pad
// direction binds Up..Right even when its event went to no capture.
void capture_held_dpad(LauncherModel* model);

// A pad code's text: "(unbound)" for 0 or less and an empty chord, a button's label for 1..99,
// an axis and "+" or "-" for 100..999, a chord's buttons joined by " + " from 1000 on.
void settings_pad_label(int code, char* buf, size_t size);
// SDL's name of a game-controller button with the console names ("select", "l1", "r3", ...).
const char* settings_pad_button_label(int button);

// The pad queries a capture makes: the platform's, or a test's stand-in.
struct PadQueries {
    int (*at_rest)(int instance_id);
    uint32_t (*held_buttons)(int instance_id);
};
void set_pad_queries(const PadQueries& queries);

}  // namespace kelvarune::launcher
