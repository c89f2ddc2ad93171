// Run with KELVARUNE_SAMPLE=1 and KELVARUNE_PHASE_PROF=1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "runtime/diagnostics/pc_sampler.h"
#include "runtime/diagnostics/phase_profile.h"
#include "runtime/runtime_arm.h"
#include "runtime/core/runtime_bus_bridge.h"

using kelvarune::g_machine;

namespace {

// The pattern is anchored at both ends, so the exit has to print one histogram and nothing else,
// even after two starts. R15 does not change in the child, hence a single row with 100 percent.
// The sleep gives the sampler time to take samples, and the exit code reports g_sampling.
TEST(PcSamplerOn, SamplesTheGuestPcAndPrintsTheHistogramAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_cpu.r[15] = 0x08000124;
            kelvarune::pc_sampler_start();
            kelvarune::pc_sampler_start();  // started once
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            std::exit(kelvarune::g_sampling.load() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "^\\[sample\\] exit samples=[0-9]+ current_pc=0x08000124 cpsr=0x00000000 cycles=0\n"
        "  0x08000124  100.00%  \\([0-9]+\\)\n$");
}

// No calls must give an average of 0.0 and not a division by zero; 1000 ns over 3 calls gives
// 333.3.
TEST(PhaseProfileOn, PrintsTheScanlineTotals) {
    g_machine.scanline_profile.ns = 0;
    g_machine.scanline_profile.count = 0;
    testing::internal::CaptureStderr();
    kelvarune::phase_profile_dump();
    g_machine.scanline_profile.ns = 1000;
    g_machine.scanline_profile.count = 3;
    kelvarune::phase_profile_dump();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[phase] render_scanline: 0 ns over 0 calls (avg 0.0 ns/call)\n"
              "[phase] render_scanline: 1000 ns over 3 calls (avg 333.3 ns/call)\n");
}

}  // namespace
