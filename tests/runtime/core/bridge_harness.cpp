// The outside CPU suites, run by the interpreter harness through the bus bridge on the modelled
// console, end exactly as they do on the harness's flat bus. (Not after as many instructions:
// the flat bus has no wait states, and idle elision skips the display waits.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/cpu/runtime_irq.h"
#include "runtime/core/runtime_idle.h"
#include "support/machine/bridge_machine.h"
#include "support/machine/interp_harness.h"
#include "support/files/paths.h"

using kelvarune::g_machine;

namespace {

using kvtest::RunResult;

constexpr uint64_t kBudget = 2'000'000;

struct Ending {
    RunResult result;
    armv4t::CPUState cpu;
};

std::vector<uint8_t> rom(const std::string& relative) { return kvtest::read_bytes(kvtest::testrom(relative)); }

Ending on_flat_bus(const std::vector<uint8_t>& image, uint32_t breakpoint) {
    kvtest::FlatMachine m(image);
    const RunResult r = m.harness.run(kBudget, breakpoint);
    return {r, m.harness.cpu()};
}

Ending through_bridge(const std::vector<uint8_t>& image, uint32_t breakpoint) {
    kvtest::BridgeMachine m;
    const uint32_t interrupts = runtime_irq_log_count();
    m.load(image, kvtest::read_bytes(kvtest::replacement_bios_path()));
    kvtest::BridgeGuest guest(m);
    const RunResult r = guest.run(kBudget, breakpoint);
    // Every instruction's cycles reached the bridge; the suites' waits for the display were
    // partly skipped.
    EXPECT_EQ(g_runtime_cycles, r.cycles + g_machine.idle.skipped_cycles);
    EXPECT_EQ(runtime_irq_log_count(), interrupts) << "the suites run with interrupts off";
    return {r, guest.harness().cpu()};
}

void expect_same_ending(const Ending& bridged, const Ending& flat) {
    EXPECT_EQ(bridged.result.stop, flat.result.stop);
    EXPECT_EQ(bridged.result.pc, flat.result.pc);
    for (int r = 0; r < 16; ++r) EXPECT_EQ(bridged.cpu.r[r], flat.cpu.r[r]) << "r" << r;
    EXPECT_EQ(bridged.cpu.cpsr.pack(), flat.cpu.cpsr.pack());
}

TEST(BridgeHarness, JsmolkaThumbPassesAllThroughTheBridge) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const std::vector<uint8_t> image = rom("jsmolka-gba-tests/thumb/thumb.gba");
    const Ending bridged = through_bridge(image, kvtest::kNoBreakpoint);
    ASSERT_EQ(bridged.result.stop, RunResult::Stop::PcLoop);
    EXPECT_EQ(bridged.cpu.r[7], 0u) << "first failing test";
    expect_same_ending(bridged, on_flat_bus(image, kvtest::kNoBreakpoint));
}

TEST(BridgeHarness, JsmolkaArmPassesAllThroughTheBridge) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const std::vector<uint8_t> image = rom("jsmolka-gba-tests/arm/arm.gba");
    const Ending bridged = through_bridge(image, kvtest::kNoBreakpoint);
    ASSERT_EQ(bridged.result.stop, RunResult::Stop::PcLoop);
    EXPECT_EQ(bridged.cpu.r[12], 0u) << "first failing test";
    expect_same_ending(bridged, on_flat_bus(image, kvtest::kNoBreakpoint));
}

}  // namespace
