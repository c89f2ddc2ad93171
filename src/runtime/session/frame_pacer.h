#pragma once
#include <cstdint>

namespace kelvarune {

// One GBA frame is 280,896 cycles of the 16,777,216 Hz system clock.
constexpr double kGbaFrameRate = 16777216.0 / 280896.0;

// Monotonic time and sleeping for the pacer; tests substitute a scripted clock.
class PacerClock {
public:
    virtual ~PacerClock() = default;
    virtual int64_t now_ns() = 0;
    // A coarse sleep that wakes no later than `deadline_ns` (earlier is fine: the pacer spins the rest).
    virtual void sleep_until_ns(int64_t deadline_ns) = 0;
    virtual void yield() = 0;
};

// The host's monotonic clock (platform file).
PacerClock& monotonic_pacer_clock();

// Holds presentation to the frame rate: deadlines advance by whole periods so the cadence does not
// drift, and a frame that is badly late restarts the cadence instead of bursting to catch up.
class FramePacer {
public:
    explicit FramePacer(double frames_per_second, PacerClock& clock = monotonic_pacer_clock());

    void reset();
    void wait_for_next_frame();

    void set_unthrottled(bool on) { unthrottled_ = on; }
    bool unthrottled() const { return unthrottled_; }
    int64_t period_ns() const { return period_ns_; }
    int64_t next_deadline_ns() const { return next_deadline_ns_; }

private:
    PacerClock& clock_;
    int64_t period_ns_;
    int64_t next_deadline_ns_;
    bool unthrottled_ = false;
};

}  // namespace kelvarune
