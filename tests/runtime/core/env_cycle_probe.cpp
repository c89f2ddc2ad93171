// Run with KELVARUNE_CYC_LO=100 and KELVARUNE_CYC_HI=200.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "support/machine/bridge_machine.h"

TEST(CycleProbe, PrintsTheTimeEventsInsideItsWindow) {
    kvtest::BridgeMachine m;
    g_cpu.r[15] = 0x08000100;
    g_cpu.cpsr = 0x1F;
    testing::internal::CaptureStderr();
    // The window is tested against the clock before each tick and includes both ends. Ticks
    // starting at 0 and 50 stay silent, while the one starting at 200 still prints although it
    // ends at 250.
    for (int i = 0; i < 5; ++i) runtime_tick(50);  // clocks 0, 50, 100, 150, 200 before each
    runtime_resync_horizon();                      // at 250: outside
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[cycprobe] tick         [gen] +50  clk=100->150  pc=08000100 cpsr=0000001f\n"
              "[cycprobe] tick         [gen] +50  clk=150->200  pc=08000100 cpsr=0000001f\n"
              "[cycprobe] tick         [gen] +50  clk=200->250  pc=08000100 cpsr=0000001f\n");
    // Moving the clock back inside the window lets the resync print. It adds no cycles, so the
    // line shows +0 and the same clock on both sides.
    g_runtime_cycles = 120;
    testing::internal::CaptureStderr();
    runtime_resync_horizon();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[cycprobe] resync       [gen] +0  clk=120->120  pc=08000100 cpsr=0000001f\n");
}
