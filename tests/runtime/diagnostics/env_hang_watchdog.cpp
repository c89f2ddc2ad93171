// Run with KELVARUNE_HANG_WATCHDOG=1 and KELVARUNE_HANG_SECONDS=1. Takes about five seconds of
// host time: the watchdog measures it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_idle.h"
#include "runtime/core/runtime_yield.h"
#include "support/machine/bridge_machine.h"
#include "support/files/scratch_dir.h"

using kelvarune::g_machine;

namespace {

using Clock = std::chrono::steady_clock;

// Checks as translated code does, for `seconds` or until the dump appears; `between` runs
// every 50 ms and stands for what the guest gets done meanwhile.
bool dumped_within(const kvtest::ScratchDir& dir, double seconds, const std::function<void()>& between) {
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    Clock::time_point next = Clock::now();
    while (Clock::now() < end) {
        if (Clock::now() >= next) {
            between();
            next += std::chrono::milliseconds(50);
        }
        for (int i = 0; i < 4096; ++i) runtime_should_yield();
        if (dir.exists("hang_dump.log")) return true;
    }
    return false;
}

TEST(HangWatchdog, TripsOnceOnAGuestThatNeitherHaltsNorWaitsIdly) {
    kvtest::ScratchDir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    kvtest::BridgeMachine m;
    g_cpu.cpsr = kelvarune::kModeSupervisor;  // no present-in-place in the way
    g_cpu.r[15] = 0x08000100;
    g_cpu.r[0] = 0x03000010;

    m.bus().io.halted = true;
    EXPECT_FALSE(dumped_within(dir, 1.3, [] {})) << "a halted guest is waiting, not hanging";
    m.bus().io.halted = false;

    // Frames go by and a wait loop is skipped in each: what a healthy game looks like, whether
    // it polls VCOUNT or a flag that its interrupt handler sets.
    EXPECT_FALSE(dumped_within(dir, 1.3, [] {
        ++g_machine.timing.vblank_starts;
        ++g_machine.idle.confirmed_sites;
    }));

    testing::internal::CaptureStderr();
    EXPECT_TRUE(dumped_within(dir, 3.0, [] { ++g_machine.timing.vblank_starts; })) << "frames alone are no progress";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[hang-watchdog] guest has not HALTed for several seconds"), std::string::npos) << err;
    EXPECT_NE(err.find("pc=0x08000100 cpsr=0x00000013"), std::string::npos) << err;
    EXPECT_NE(err.find("obj@r0=0x03000010"), std::string::npos) << err;
    const std::string log = dir.read("hang_dump.log");
    EXPECT_EQ(log.rfind("reason=guest has not HALTed", 0), 0u) << log;
    EXPECT_NE(log.find("\npc=0x08000100\ncpsr=0x00000013\n"), std::string::npos) << log;
    EXPECT_NE(log.find("regs=r0=0x03000010 "), std::string::npos) << log;
    EXPECT_EQ(dir.read("hang_trace.csv").rfind("seq,cycles,kind,pc,addr,value,aux,", 0), 0u);

    ASSERT_EQ(unlink(dir.file("hang_dump.log").c_str()), 0);
    EXPECT_FALSE(dumped_within(dir, 1.3, [] {})) << "the watchdog trips once per process";
    ASSERT_EQ(chdir("/"), 0);
}

}  // namespace
