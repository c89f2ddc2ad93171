/*
 * Prints start-up progress to standard error, one line per mark. The first mark settles for the
 * rest of the process whether timing is on and takes the base time, so later changes to the
 * environment have no effect. All marks share one state without a lock, so they belong on one
 * thread.
 */
#include "launcher/platform/launcher_boot_timing.h"

#include <cstdio>
#include <cstdlib>

#include "host/host_clock.h"

namespace kelvarune::launcher {

bool boot_timing_wanted(const char* psx_value, const char* lng_value) {
    // With "" and "1" the second value decides and timing is on; with "0" and "1" the first
    // decides and it is off.
    const char* value = psx_value && *psx_value ? psx_value : lng_value;
    return value && *value && *value != '0';
}

}  // namespace kelvarune::launcher

namespace {

struct BootTiming {
    bool decided = false;
    bool on = false;
    uint64_t frequency = 0;
    uint64_t start = 0;
    uint64_t previous = 0;
};

BootTiming s_timing;

double ms_between(uint64_t from, uint64_t to) {
    return static_cast<double>(to - from) * 1000.0 / static_cast<double>(s_timing.frequency);
}

}  // namespace

extern "C" void launcher_boot_timing_mark(const char* label) {
    const kelvarune::HostClock& clock = kelvarune::host_clock();
    if (!s_timing.decided) {
        s_timing.decided = true;
        s_timing.frequency = clock.frequency();
        s_timing.on = s_timing.frequency != 0 &&
                      kelvarune::launcher::boot_timing_wanted(std::getenv("PSX_LAUNCHER_BOOT_TIMING"),
                                                              std::getenv("LNG_BOOT_TIMING"));
        s_timing.start = s_timing.previous = clock.counter();
    }
    if (!s_timing.on) return;
    const uint64_t now = clock.counter();
    std::fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", ms_between(s_timing.previous, now),
                 ms_between(s_timing.start, now), label && *label ? label : "?");
    std::fflush(stderr);
    // `now` was read before the print, so the time spent printing counts toward the next interval.
    s_timing.previous = now;
}
