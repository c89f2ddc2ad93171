// One guest slice while the CPU is halted: time passes to the next event, at most a frame per
// slice, and an enabled interrupt ends the halt even when the CPU cannot take it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "gba/ppu/gba_ppu.h"
#include "runtime/runtime_arm.h"
#include "runtime/session/session_slice.h"
#include "support/machine/bridge_machine.h"

namespace {

using kelvarune::GuestSlicer;

constexpr uint32_t kVBlankStartCycles = 160 * gba::kCyclesPerLine;

class HaltedSlice : public testing::Test {
protected:
    void SetUp() override {
        std::memset(&g_cpu, 0, sizeof g_cpu);
        g_cpu.r[15] = 0x08000100;
        g_cpu.cpsr = 0x1F;
        machine.bus().io.halted = true;
    }

    kvtest::BridgeMachine machine;
    GuestSlicer slicer{machine.bus(), machine.ppu()};
};

TEST_F(HaltedSlice, WithNothingEnabledAWholeFramePassesPerSlice) {
    slicer.run();
    const kelvarune::SliceCounters& c = slicer.counters();
    EXPECT_EQ(c.steps, 1u);
    EXPECT_EQ(c.halted_slices, 1u);
    EXPECT_EQ(c.halted_cycles, gba::kCyclesPerFrame);
    EXPECT_EQ(c.last_slice_idle_cycles, gba::kCyclesPerFrame);
    EXPECT_EQ(c.sync_frame, 1u);
    EXPECT_TRUE(machine.bus().io.halted);
    slicer.run();
    EXPECT_EQ(slicer.counters().halted_cycles, 2ull * gba::kCyclesPerFrame);
    EXPECT_EQ(slicer.counters().last_slice_idle_cycles, gba::kCyclesPerFrame) << "zeroed at every slice";
}

TEST_F(HaltedSlice, AnEnabledInterruptEndsTheHaltWithInterruptsMasked) {
    gba::GbaIo& io = machine.bus().io;
    io.write16(0x004, 1 << 3);  // DISPSTAT: VBlank interrupt
    io.write16(0x200, 1);       // IE: VBlank; IME stays off
    slicer.run();
    EXPECT_FALSE(io.halted);
    EXPECT_EQ(slicer.counters().halted_cycles, kVBlankStartCycles);
    EXPECT_EQ(g_cpu.r[15], 0x08000100u) << "no interrupt was taken";
    EXPECT_EQ(g_cpu.cpsr, 0x1Fu);
}

TEST(HeadlessBudget, ComparesFramesSinceTheStartUnsigned) {
    EXPECT_TRUE(kelvarune::headless_budget_reached(5, 5, 0));
    EXPECT_FALSE(kelvarune::headless_budget_reached(7, 5, 3));
    EXPECT_TRUE(kelvarune::headless_budget_reached(8, 5, 3));
    EXPECT_FALSE(kelvarune::headless_budget_reached(1000000000, 0, -1)) << "a negative budget never ends the run";
}

}  // namespace
