#pragma once
#include <cstdint>

namespace kelvarune {

// The clocks of the host side, SDL's millisecond ticks and its performance counter, read by the
// window's presentation and the input pump's deadlines. Tests put a scripted clock in their place.
struct HostClock {
    uint32_t (*ticks_ms)();
    uint64_t (*counter)();
    uint64_t (*frequency)();
};

const HostClock& host_clock();
// Null restores SDL's clocks.
void set_host_clock(const HostClock* clock);

}  // namespace kelvarune
