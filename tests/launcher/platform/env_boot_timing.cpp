// The stopwatch's lines, in a process started with LNG_BOOT_TIMING=1, on a scripted clock.
#include "launcher/platform/launcher_boot_timing.h"

#include <gtest/gtest.h>

#include "host/host_clock.h"

namespace {

// Microsecond counts, one per read: the first mark reads twice (its start and its own time).
constexpr uint64_t kReads[] = {1000, 1000, 13500, 41000};
int s_read = 0;

uint64_t scripted_counter() { return kReads[s_read < 3 ? s_read++ : 3]; }
uint64_t microseconds() { return 1000000; }
uint32_t no_ticks() { return 0; }

TEST(LauncherBootTimingLines, EachMarkPrintsItsStepAndTotal) {
    const kelvarune::HostClock clock{no_ticks, scripted_counter, microseconds};
    kelvarune::set_host_clock(&clock);
    testing::internal::CaptureStderr();
    launcher_boot_timing_mark("lks:platform_open:begin");
    launcher_boot_timing_mark(nullptr);
    launcher_boot_timing_mark("");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[boot-timing] +    0.0 ms  total     0.0 ms  lks:platform_open:begin\n"
              "[boot-timing] +   12.5 ms  total    12.5 ms  ?\n"
              "[boot-timing] +   27.5 ms  total    40.0 ms  ?\n");
    kelvarune::set_host_clock(nullptr);
}

}  // namespace
