/*
 * Routes clock reads through one replaceable pointer, which is never null. The pointer is kept,
 * not the struct, so an installed clock must outlive its use.
 */
#include "host/host_clock.h"

#include <SDL.h>

namespace kelvarune {

namespace {

uint32_t sdl_ticks() { return SDL_GetTicks(); }
uint64_t sdl_counter() { return SDL_GetPerformanceCounter(); }
uint64_t sdl_frequency() { return SDL_GetPerformanceFrequency(); }

constexpr HostClock kSdlClock{sdl_ticks, sdl_counter, sdl_frequency};
const HostClock* g_clock = &kSdlClock;

}  // namespace

const HostClock& host_clock() { return *g_clock; }

void set_host_clock(const HostClock* clock) { g_clock = clock ? clock : &kSdlClock; }

}  // namespace kelvarune
