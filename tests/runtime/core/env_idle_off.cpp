// Run with KELVARUNE_IDLE_ELISION=0 (and KELVARUNE_VCOUNT_SPIN_ELISION=0 for the second build):
// no loop is skipped, or none that polls VCOUNT.
#include <gtest/gtest.h>

#include "poll_loop.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/runtime_idle.h"
#include "support/machine/bridge_machine.h"

using kelvarune::g_machine;

namespace {

// The count is read while this run's machine still exists, and each call builds a new one so the
// loops don't share a bus.
uint64_t skips_of(const kvtest::PollLoop& loop) {
    kvtest::BridgeMachine m;
    g_cpu.cpsr = kelvarune::kModeSystem;
    // Nothing here writes the polled RAM word, so the pass limit is what ends that loop.
    loop.run(5000);
    return g_machine.idle.confirmed_sites;
}

TEST(IdleElisionSwitches, FollowTheEnvironment) {
    kvtest::PollLoop ram;
    ram.address = 0x03000000;
    ram.done = [](uint32_t v) { return v != 0; };
    kvtest::PollLoop vcount;
    vcount.address = 0x04000006;
    vcount.width = 2;
    vcount.done = [](uint32_t v) { return v == 120; };
    const uint64_t ram_skips = skips_of(ram);
    const uint64_t vcount_skips = skips_of(vcount);
    EXPECT_EQ(vcount_skips, 0u);
    EXPECT_EQ(g_machine.idle.vcount_spin_progress, 0u);
    // One body serves both runs. With elision off altogether the RAM loop must not be skipped
    // either; with only the VCOUNT switch off it must be.
    if (!g_idle_elision_on) {
        EXPECT_EQ(ram_skips, 0u);
        EXPECT_EQ(kelvarune::idle_site_count(), 0u);
        EXPECT_EQ(g_machine.idle.skipped_cycles, 0u) << "so no statistics line at exit";
    } else {
        EXPECT_GT(ram_skips, 0u);
    }
}

}  // namespace
