#pragma once
#include <cstdint>

namespace kelvarune {

// The clocks the window reads: SDL's millisecond ticks and its performance counter. Tests put a
// scripted clock in their place.
struct WindowClock {
    uint32_t (*ticks_ms)();
    uint64_t (*counter)();
    uint64_t (*frequency)();
};

const WindowClock& window_clock();
// Null restores SDL's clocks.
void set_window_clock(const WindowClock* clock);

}  // namespace kelvarune
