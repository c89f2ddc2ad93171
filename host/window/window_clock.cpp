/*
 * One pointer selects the clock that readers get, SDL's until it is replaced.
 */
#include "host/window/window_clock.h"

#include <SDL.h>

namespace kelvarune {

namespace {

uint32_t sdl_ticks() { return SDL_GetTicks(); }
uint64_t sdl_counter() { return SDL_GetPerformanceCounter(); }
uint64_t sdl_frequency() { return SDL_GetPerformanceFrequency(); }

constexpr WindowClock kSdlClock{sdl_ticks, sdl_counter, sdl_frequency};
const WindowClock* g_clock = &kSdlClock;

}  // namespace

const WindowClock& window_clock() { return *g_clock; }

// Only the pointer is kept, so a replacement must outlive its use.
void set_window_clock(const WindowClock* clock) { g_clock = clock ? clock : &kSdlClock; }

}  // namespace kelvarune
