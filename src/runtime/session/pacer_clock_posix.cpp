#include "runtime/session/frame_pacer.h"

#include <cerrno>
#include <ctime>
#include <sched.h>

namespace kelvarune {

namespace {

// clock_nanosleep wakes late by the kernel's timer slack and scheduling latency; stopping this far
// short of the deadline leaves the last stretch to the pacer's yield loop.
constexpr int64_t kWakeMarginNs = 200000;

int64_t to_ns(const timespec& ts) { return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec; }

timespec from_ns(int64_t ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    return ts;
}

class MonotonicClock final : public PacerClock {
public:
    int64_t now_ns() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return to_ns(ts);
    }

    void sleep_until_ns(int64_t deadline_ns) override {
        const int64_t wake = deadline_ns - kWakeMarginNs;
        if (wake <= now_ns()) return;
        const timespec target = from_ns(wake);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &target, nullptr) == EINTR) {
        }
    }

    void yield() override { sched_yield(); }
};

}  // namespace

PacerClock& monotonic_pacer_clock() {
    static MonotonicClock clock;
    return clock;
}

}  // namespace kelvarune
