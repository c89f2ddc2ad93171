/*
 * Supplies held keys and modifiers through a replaceable pointer that starts at SDL's functions; a
 * replacement is kept by address, so it must outlive its use.
 */
#include <SDL.h>

#include "host/input/input_state.h"

namespace kelvarune::input {

namespace {

const uint8_t* sdl_keyboard(int* count) { return SDL_GetKeyboardState(count); }
uint16_t sdl_mods() { return static_cast<uint16_t>(SDL_GetModState()); }

const KeySource kSdlKeys{sdl_keyboard, sdl_mods};
const KeySource* g_key_source = &kSdlKeys;

}  // namespace

const KeySource& key_source() { return *g_key_source; }

void set_key_source(const KeySource* source) { g_key_source = source ? source : &kSdlKeys; }

}  // namespace kelvarune::input
