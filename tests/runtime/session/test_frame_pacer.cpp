/*
 * Checks how a frame rate becomes a period and how the pacer waits for each deadline, mostly on a
 * clock the tests move by hand. The pacer works on the very ScriptedClock a test holds, so the
 * test advances `now` to stand for work, calls wait_for_next_frame() and compares the clock and
 * the next deadline with exact nanoseconds. The sleep and yield counters show how the time was
 * passed. The last test uses the real monotonic clock and so checks only loose bounds.
 */
#include "runtime/session/frame_pacer.h"

#include <gtest/gtest.h>

using kelvarune::FramePacer;

namespace {

constexpr int64_t kMs = 1000000;

// Time moves only when the pacer sleeps or yields, or when the test lets work "happen".
class ScriptedClock : public kelvarune::PacerClock {
public:
    int64_t now = 5000 * kMs;
    int64_t wake_early_ns = 0;  // how far short of its deadline a sleep wakes
    // Each yield must move time forward, or a pacer yielding until its deadline would never
    // return.
    int64_t yield_ns = 10000;
    int sleeps = 0;
    int yields = 0;

    int64_t now_ns() override { return now; }
    void sleep_until_ns(int64_t deadline_ns) override {
        ++sleeps;
        // Time is never moved backwards: a deadline already passed, or nearer than the early wake,
        // leaves `now` as it is.
        if (deadline_ns - wake_early_ns > now) now = deadline_ns - wake_early_ns;
    }
    void yield() override {
        ++yields;
        now += yield_ns;
    }
};

}  // namespace

TEST(FramePacer, PeriodFromTheRate) {
    ScriptedClock clock;
    EXPECT_EQ(FramePacer(kelvarune::kGbaFrameRate, clock).period_ns(), 16742706);
    EXPECT_EQ(FramePacer(59.72750056960583, clock).period_ns(), 16742706);
    // Zero and negative rates fall back to the GBA period. So does 1e-300 below, whose period
    // would be too large for any int64_t.
    EXPECT_EQ(FramePacer(0.0, clock).period_ns(), 16742706);
    EXPECT_EQ(FramePacer(-30.0, clock).period_ns(), 16742706);
    // 1e9 / 60 is 16666666.67, so the period is rounded to the nearest nanosecond, not cut off.
    EXPECT_EQ(FramePacer(60.0, clock).period_ns(), 16666667);
    EXPECT_EQ(FramePacer(1e-300, clock).period_ns(), 16742706);
    const FramePacer pacer(60.0, clock);
    EXPECT_EQ(pacer.next_deadline_ns(), clock.now + 16666667);
    EXPECT_FALSE(pacer.unthrottled());
}

TEST(FramePacer, OnTimeFramesKeepAnExactCadence) {
    ScriptedClock clock;
    const int64_t start = clock.now;
    FramePacer pacer(kelvarune::kGbaFrameRate, clock);
    const int64_t period = pacer.period_ns();
    for (int frame = 1; frame <= 100; ++frame) {
        clock.now += (frame * 7919) % period;  // work of varying length, always within the frame
        pacer.wait_for_next_frame();
        // Measured from `start`, not from the previous frame, so an error of even one nanosecond
        // per frame would add up and show.
        EXPECT_EQ(clock.now, start + frame * period);
        EXPECT_EQ(pacer.next_deadline_ns(), start + (frame + 1) * period);
    }
    EXPECT_EQ(clock.sleeps, 100);
}

TEST(FramePacer, EarlyWakeIsFinishedByYielding) {
    ScriptedClock clock;
    clock.wake_early_ns = 300000;
    FramePacer pacer(60.0, clock);
    const int64_t deadline = pacer.next_deadline_ns();
    pacer.wait_for_next_frame();
    EXPECT_GE(clock.now, deadline);
    // The sleep ends 300,000 ns short and each yield passes 10,000 ns, so 30 yields reach the
    // deadline exactly.
    EXPECT_EQ(clock.yields, 30);
    EXPECT_EQ(pacer.next_deadline_ns(), deadline + pacer.period_ns());
}

TEST(FramePacer, LatenessDecidesBetweenCadenceAndRestart) {
    // The limit of 1.5 ms is inclusive. At 1,500,000 ns late the old cadence holds and the next
    // frame has only 15,242,706 ns left; one nanosecond later a whole period starts from the
    // present time.
    const struct {
        int64_t late_ns;
        bool keeps_cadence;
    } cases[] = {
        {1 * kMs, true}, {1500000, true}, {1500001, false}, {2 * kMs, false}, {16742706, false}, {20 * kMs, false},
    };
    for (const auto& c : cases) {
        ScriptedClock clock;
        FramePacer pacer(kelvarune::kGbaFrameRate, clock);
        const int64_t deadline = pacer.next_deadline_ns();
        clock.now = deadline + c.late_ns;
        pacer.wait_for_next_frame();
        EXPECT_EQ(clock.sleeps, 0) << c.late_ns;
        EXPECT_EQ(clock.yields, 0) << c.late_ns;
        const int64_t expected = c.keeps_cadence ? deadline + pacer.period_ns() : clock.now + pacer.period_ns();
        EXPECT_EQ(pacer.next_deadline_ns(), expected) << c.late_ns;
    }
}

TEST(FramePacer, NoBurstAfterAStall) {
    ScriptedClock clock;
    FramePacer pacer(kelvarune::kGbaFrameRate, clock);
    const int64_t period = pacer.period_ns();
    // This is later than a whole period, so keeping the old cadence would put the next deadline in
    // the past and let the following wait return at once.
    clock.now = pacer.next_deadline_ns() + 20 * kMs;
    pacer.wait_for_next_frame();
    for (int frame = 0; frame < 5; ++frame) {
        const int64_t before = clock.now;
        pacer.wait_for_next_frame();  // no work: each frame still takes a whole period
        EXPECT_EQ(clock.now - before, period);
    }
}

TEST(FramePacer, UnthrottledNeverWaits) {
    ScriptedClock clock;
    FramePacer pacer(kelvarune::kGbaFrameRate, clock);
    pacer.set_unthrottled(true);
    EXPECT_TRUE(pacer.unthrottled());
    const int64_t start = clock.now;
    for (int frame = 0; frame < 10; ++frame) {
        pacer.wait_for_next_frame();
        // The deadline follows the clock while unthrottled, so no backlog of missed deadlines
        // builds up.
        EXPECT_EQ(pacer.next_deadline_ns(), clock.now);
    }
    EXPECT_EQ(clock.now, start);
    EXPECT_EQ(clock.sleeps + clock.yields, 0);
}

TEST(FramePacer, ResetStartsAFreshPeriod) {
    ScriptedClock clock;
    FramePacer pacer(60.0, clock);
    clock.now += 123 * kMs;
    pacer.reset();
    EXPECT_EQ(pacer.next_deadline_ns(), clock.now + pacer.period_ns());
}

TEST(FramePacer, RealClockHoldsTheRateRoughly) {
    kelvarune::PacerClock& clock = kelvarune::monotonic_pacer_clock();
    const int64_t start = clock.now_ns();
    FramePacer pacer(200.0, clock);
    constexpr int kFrames = 6;
    for (int frame = 0; frame < kFrames; ++frame) pacer.wait_for_next_frame();
    const int64_t elapsed = clock.now_ns() - start;
    // `start` is read before the pacer is built, so six periods of 5 ms make 30 ms a firm lower
    // bound.
    EXPECT_GE(elapsed, kFrames * pacer.period_ns());
    EXPECT_LT(elapsed, 2000 * kMs);  // generous: only a hang or a runaway sleep fails this
}
