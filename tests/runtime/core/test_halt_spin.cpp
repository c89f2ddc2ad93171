// Halted wait loops under forced interpretation: passes that repeat are counted instead of
// stepped, and a run ends exactly as stepping every pass ends it. The guest waits in the demo
// BIOS through VBlankIntrWait and IntrWait while VBlank and timer interrupts come in.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/cpu/runtime_irq.h"
#include "runtime/core/interp/halt_spin.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/core/dispatch/miss_bridge.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/session/session_slice.h"
#include "support/machine/bridge_machine.h"
#include "support/session/guest_symbols.h"
#include "support/session/headless_session.h"
#include "support/machine/machine_outcome.h"
#include "support/files/paths.h"

using kelvarune::g_machine;

namespace {

using namespace kvtest;

constexpr uint32_t kSystemMode = 0x1F;
constexpr uint32_t kThumbBit = 0x20;
constexpr uint32_t kReturnTo = 0x0E00F000;  // never fetched: the run stops on arriving there
constexpr int kSliceLimit = 100000;
constexpr uint32_t kHaltCnt = 0x04000301;

// Sees every write and changes none; attached, it turns the watch off.
class SilentObserver : public gba::BusWriteObserver {
public:
    bool on_bus_write(uint8_t, uint64_t, uint32_t, uint8_t, uint32_t, uint32_t) override { return false; }
};

struct Call {
    const char* routine;
    bool thumb;
    uint32_t argument;
};

const std::vector<Call> kWaits = {{"hw_arm_waits", false, 3}, {"hw_thumb_waits", true, 2}, {"hw_arm_waits", false, 1}};

class HaltSpinRun : public ::testing::Test {
protected:
    void SetUp() override {
        g_force_interp = true;
        kelvarune::g_machine.bridge.halt_spin_skipped = 0;
    }
    void TearDown() override { g_force_interp = false; }

    // Every call on a fresh console, slice after slice as the session runs forced interpretation.
    static std::vector<MachineOutcome> run_calls(bool observed) {
        BridgeMachine machine;
        machine.load(read_bytes(guest("heal_waits")), read_bytes(demo_bios()));
        SilentObserver observer;
        if (observed) machine.bus().observer = &observer;
        const GuestSymbols symbols("heal_waits");
        kelvarune::GuestSlicer slicer(machine.bus(), machine.ppu());
        std::vector<MachineOutcome> out;
        for (const Call& c : kWaits) out.push_back(run_call(machine, symbols[c.routine], c, slicer));
        machine.bus().observer = nullptr;
        return out;
    }

    static MachineOutcome run_call(BridgeMachine& machine, uint32_t entry, const Call& c, kelvarune::GuestSlicer& slicer) {
        std::memset(&g_cpu, 0, sizeof g_cpu);
        g_cpu.cpsr = kSystemMode | (c.thumb ? kThumbBit : 0u);
        g_cpu.r13_bank[kelvarune::bank_index(kelvarune::kModeIrq)] = 0x03007FA0;
        g_cpu.r13_bank[kelvarune::bank_index(kelvarune::kModeSupervisor)] = 0x03007FE0;
        g_cpu.r[0] = c.argument;
        g_cpu.r[13] = 0x03007F00;
        g_cpu.r[14] = kReturnTo | (c.thumb ? 1u : 0u);
        g_cpu.r[15] = entry;
        const uint64_t cycles = g_runtime_cycles;
        const uint64_t instructions = kelvarune::g_machine.bridge.interp_insns;
        for (int i = 0; i < kSliceLimit && (g_cpu.r[15] & ~1u) != kReturnTo; ++i) slicer.run();
        EXPECT_EQ(g_cpu.r[15] & ~1u, kReturnTo) << c.routine << " did not return";
        return machine_outcome(machine, cycles, instructions);
    }
};

TEST_F(HaltSpinRun, WaitsEndAsWhenEveryPassIsStepped) {
    const GuestSymbols symbols("heal_waits");
    if (!symbols.ok() || read_bytes(demo_bios()).empty()) GTEST_SKIP() << "guest program heal_waits is not built";
    const std::vector<MachineOutcome> stepped = run_calls(true);
    EXPECT_EQ(g_machine.bridge.halt_spin_skipped, 0u) << "a bus observer sees every write, so nothing is skipped";
    const std::vector<MachineOutcome> skipped = run_calls(false);
    EXPECT_GT(g_machine.bridge.halt_spin_skipped, 100000u) << "the BIOS's wait loop was stepped pass by pass";
    ASSERT_EQ(stepped.size(), skipped.size());
    for (size_t i = 0; i < stepped.size(); ++i) {
        EXPECT_EQ(skipped[i], stepped[i]) << "call " << i << " (" << kWaits[i].routine << ")\n  skipped: " << skipped[i]
                                          << "\n  stepped: " << stepped[i];
        EXPECT_GT(stepped[i].frames, 0u);
    }
}

// The watch on its own: a halted console, a pass of `kInsns` instructions taking `kPeriod`
// cycles that ends where it began, then whatever each case changes before the boundary.
class HaltSpinPass : public ::testing::Test {
protected:
    static constexpr uint64_t kInsns = 3;
    static constexpr uint32_t kPeriod = 10;
    static constexpr int64_t kBudget = 1000;

    void SetUp() override {
        machine_.bus().io.halted = true;
        g_cpu.r[15] = 0x120;
        g_cpu.cpsr = kSystemMode;
        g_machine.timing.event_budget = kBudget;
    }

    // Skipped instructions at the boundary that ends the pass.
    uint64_t pass(const std::function<void()>& change, kelvarune::SpinStep step = {true, false},
                  uint64_t room = 1000000) {
        EXPECT_EQ(spin_.at_boundary(machine_.bus(), 0, room), 0u) << "the first boundary only starts a pass";
        for (uint64_t i = 0; i < kInsns; ++i) spin_.after_step(step);
        g_runtime_cycles += kPeriod;
        g_machine.timing.pending_cycles += kPeriod;
        g_machine.timing.event_budget -= kPeriod;
        change();
        return spin_.at_boundary(machine_.bus(), kInsns, room);
    }

    BridgeMachine machine_;
    kelvarune::HaltSpin spin_;
};

TEST_F(HaltSpinPass, ARepeatingPassIsSkippedToJustBeforeTheNextEvent) {
    const uint64_t cycles = g_runtime_cycles;
    const uint64_t passes = (kBudget - kPeriod - 1) / kPeriod;
    EXPECT_EQ(pass([] {}), passes * kInsns);
    EXPECT_EQ(g_runtime_cycles, cycles + kPeriod + passes * kPeriod);
    EXPECT_EQ(g_machine.timing.pending_cycles, kPeriod + passes * kPeriod);
    EXPECT_GE(g_machine.timing.event_budget, 1);
    EXPECT_LT(g_machine.timing.event_budget, 1 + static_cast<int64_t>(kPeriod));
}

TEST_F(HaltSpinPass, TheInstructionRoomBoundsTheSkip) {
    EXPECT_EQ(pass([] {}, {true, false}, 2 * kInsns + 2), 2 * kInsns);
}

TEST_F(HaltSpinPass, APassThatChangedAnythingIsNotSkipped) {
    gba::GbaBus& bus = machine_.bus();
    const struct {
        const char* what;
        std::function<void()> change;
        kelvarune::SpinStep step;
    } cases[] = {
        {"a register", [] { g_cpu.r[2] = 1; }, {true, false}},
        {"a banked register", [] { g_cpu.spsr[2] = 0x10; }, {true, false}},
        {"the flags", [] { g_cpu.cpsr |= 0x40000000; }, {true, false}},
        {"the prefetch buffer", [&bus] { bus.waits->prefetch_head = 0x08000010; }, {true, false}},
        {"the open-bus latch", [&bus] { bus.bios_latch = 0xE3A02004; }, {true, false}},
        {"an unmapped access", [&bus] { ++bus.unmapped_count; }, {true, false}},
        {"a device run", [] { ++g_machine.timing.idle_disturb_epoch; }, {true, false}},
        {"an interrupt", [] { ++g_machine.irq.entries; }, {true, false}},
        {"no time", [] { g_runtime_cycles -= kPeriod; }, {true, false}},
        {"an SWI, exception or call", [] {}, {false, false}},
        {"a watched access", [] {}, {true, true}},
        {"a host service hook", [] { runtime_set_host_service_hook([] {}); }, {true, false}},
        {"cycles stolen by DMA", [&bus] { bus.io.dma_cycles = 4; }, {true, false}},
        {"a budget at its end", [] { g_machine.timing.event_budget = 1; }, {true, false}},
    };
    for (const auto& c : cases) {
        SetUp();
        spin_.forget();
        EXPECT_EQ(pass(c.change, c.step), 0u) << c.what;
        runtime_set_host_service_hook({});
        bus.io.dma_cycles = 0;
    }
}

// Once a pass repeated, the code coming back to where it began repeats it again for as long as
// what it reads is unchanged: devices that ran in between change none of it, an interrupt
// handler, a DMA or a step that was not quiet may have.
TEST_F(HaltSpinPass, AVerifiedPassIsSkippedAgainAfterADeviceRunOnly) {
    gba::GbaBus& bus = machine_.bus();
    const struct {
        const char* what;
        std::function<void()> change;
        kelvarune::SpinStep step;
        bool skips;
    } cases[] = {
        {"a device run", [] { ++g_machine.timing.idle_disturb_epoch; }, {true, false}, true},
        {"a device run with an interrupt",
         [] { ++g_machine.timing.idle_disturb_epoch, ++g_machine.irq.entries; },
         {true, false},
         false},
        {"a device run with a DMA",
         [&bus] { ++g_machine.timing.idle_disturb_epoch, ++bus.io.dma_runs[1]; },
         {true, false},
         false},
        {"a watched access", [] {}, {true, true}, false},
        {"another state", [] { g_cpu.r[4] = 9; }, {true, false}, false},
    };
    for (const auto& c : cases) {
        SetUp();
        spin_.forget();
        const uint64_t first = pass([] {});
        ASSERT_GT(first, 0u) << c.what;
        for (uint64_t i = 0; i < kInsns; ++i) spin_.after_step(c.step);
        g_runtime_cycles += kPeriod;
        c.change();
        g_machine.timing.event_budget = kBudget;
        EXPECT_EQ(spin_.at_boundary(bus, 2 * kInsns + first, 1000000), c.skips ? (kBudget - 1) / kPeriod * kInsns : 0u) << c.what;
        g_cpu.r[4] = 0;
    }
}

TEST(SpinWatchBus, OnlyPlainReadsAndRepeatedHaltsLeaveItQuiet) {
    BridgeMachine machine;
    gba::GbaBus& bus = machine.bus();
    const struct {
        const char* what;
        std::function<void(kelvarune::SpinWatchBus&)> access;
        bool halted;
        bool disturbed;
    } cases[] = {
        {"BIOS read", [](auto& w) { w.read32(0x00000120); }, true, false},
        {"EWRAM read", [](auto& w) { w.read16(0x02000010); }, true, false},
        {"IWRAM read", [](auto& w) { w.read8(0x03007FF8); }, true, false},
        {"palette, VRAM and OAM reads", [](auto& w) { w.read16(0x05000000), w.read32(0x06000000), w.read16(0x07000000); },
         true, false},
        {"halt again", [](auto& w) { w.write8(kHaltCnt, 0); }, true, false},
        {"I/O read", [](auto& w) { w.read16(0x04000006); }, true, true},
        {"cartridge read", [](auto& w) { w.read32(0x080000C4); }, true, true},
        {"save memory read", [](auto& w) { w.read8(0x0E000000); }, true, true},
        {"unmapped read", [](auto& w) { w.read32(0x00004000); }, true, true},
        {"first halt", [](auto& w) { w.write8(kHaltCnt, 0); }, false, true},
        {"stop instead of halt", [](auto& w) { w.write8(kHaltCnt, 0x80); }, true, true},
        {"IWRAM write", [](auto& w) { w.write8(0x03000000, 1); }, true, true},
        {"sound FIFO write", [](auto& w) { w.write32(0x040000A0, 0x01020304); }, true, true},
        {"IF write", [](auto& w) { w.write16(0x04000202, 1); }, true, true},
    };
    for (const auto& c : cases) {
        bus.io.halted = c.halted;
        bus.io.regs[kHaltCnt & 0x3FF] = 0;
        kelvarune::SpinWatchBus watch(bus);
        c.access(watch);
        EXPECT_EQ(watch.disturbed(), c.disturbed) << c.what;
    }
}

}  // namespace
