#include "runtime/session/frame_pacer.h"

namespace kelvarune {

namespace {

constexpr int64_t kDefaultPeriodNs = static_cast<int64_t>(1e9 / kGbaFrameRate + 0.5);
// Later than this after the deadline, the next frame is timed from now rather than from the deadline.
constexpr int64_t kCadenceSlackNs = 1500000;
// Periods beyond this cannot be held in nanoseconds; such a rate is treated like no rate.
constexpr double kLongestPeriodNs = 9.0e18;

int64_t period_for(double frames_per_second) {
    if (!(frames_per_second > 0.0)) return kDefaultPeriodNs;
    const double period = 1e9 / frames_per_second + 0.5;
    if (!(period < kLongestPeriodNs)) return kDefaultPeriodNs;
    return static_cast<int64_t>(period);
}

}  // namespace

FramePacer::FramePacer(double frames_per_second, PacerClock& clock)
    : clock_(clock), period_ns_(period_for(frames_per_second)), next_deadline_ns_(clock.now_ns() + period_ns_) {}

void FramePacer::reset() { next_deadline_ns_ = clock_.now_ns() + period_ns_; }

void FramePacer::wait_for_next_frame() {
    if (unthrottled_) {
        next_deadline_ns_ = clock_.now_ns();
        return;
    }
    int64_t now = clock_.now_ns();
    if (next_deadline_ns_ + period_ns_ < now) {
        next_deadline_ns_ = now + period_ns_;
        return;
    }
    if (now < next_deadline_ns_) clock_.sleep_until_ns(next_deadline_ns_);
    while (clock_.now_ns() < next_deadline_ns_) clock_.yield();
    now = clock_.now_ns();
    next_deadline_ns_ = now > next_deadline_ns_ + kCadenceSlackNs ? now + period_ns_ : next_deadline_ns_ + period_ns_;
}

}  // namespace kelvarune
