#pragma once
#include <SDL.h>

#include "host/input/input_state.h"
#include "host/touch/touch_types.h"

// The pump's per-event steps, each in its own file.
namespace kelvarune::input {

// True when the event belongs to the touch that opened the menu and is dropped.
bool finger_guard_drops(InputState& s, const SDL_Event& e, uint32_t now_ms);
// True when the attached runtime menu consumed the event.
bool runtime_menu_consumes(InputState& s, const SDL_Event& e);
void route_finger(InputState& s, const PumpFrame& f, const SDL_Event& e);
// Drawable and view positions of a point through the game rectangle.
void place_point(const PumpFrame& f, float x, float y, TouchEvent& e);

}  // namespace kelvarune::input
