// Idle-loop elision: loops that wait for the hardware are skipped ahead, and the guest sees
// exactly what it would have seen running every pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gba/io/gba_io_regs.h"
#include "irq_entry_standin.h"
#include "poll_loop.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_idle.h"
#include "support/machine/bridge_machine.h"
#include "support/files/paths.h"

using kelvarune::g_machine;

namespace {

using namespace gba::io_reg;

constexpr uint32_t kIo = 0x04000000;
constexpr uint32_t kFlag = 0x03000000;

// How one wait ended.
struct WaitOutcome {
    uint64_t passes = 0;
    uint64_t exit_cycle = 0;
    uint32_t last_value = 0;
    std::vector<uint64_t> irq_cycles;
    uint64_t skip_ops = 0;
    uint64_t vcount_skips = 0;
};

class BridgeIdle : public ::testing::Test {
protected:
    void SetUp() override {
        kvtest::clear_irq_entries();
        g_cpu.cpsr = kelvarune::kModeSystem;
    }
    void TearDown() override { g_idle_elision_on = true; }

    // The VBlank interrupt's handler sets the flag and acknowledges itself.
    static void vblank_sets_flag() {
        bus_write_u16(kIo + kDispStat, 0x0008);
        bus_write_u16(kIo + kIe, 1);
        bus_write_u16(kIo + kIme, 1);
        kvtest::g_irq_entry_action = [] {
            bus_write_u32(kFlag, 1);
            bus_write_u16(kIo + kIf, 1);
        };
    }

    static WaitOutcome wait(const kvtest::PollLoop& loop, uint64_t max_passes) {
        WaitOutcome out;
        out.passes = loop.run(max_passes);
        out.exit_cycle = g_runtime_cycles;
        out.last_value = g_cpu.r[0];
        for (const kvtest::IrqEntry& e : kvtest::irq_entries()) out.irq_cycles.push_back(e.cycles);
        out.skip_ops = g_machine.idle.confirmed_sites;
        out.vcount_skips = g_machine.idle.vcount_spin_progress;
        return out;
    }

    // The same wait on a fresh machine, with and without elision.
    template <typename Setup>
    static std::pair<WaitOutcome, WaitOutcome> both_ways(const kvtest::PollLoop& loop, Setup setup,
                                                         uint64_t max_passes = 200000) {
        std::pair<WaitOutcome, WaitOutcome> r;
        for (const bool elide : {true, false}) {
            kvtest::BridgeMachine m;
            kvtest::clear_irq_entries();
            g_cpu.cpsr = kelvarune::kModeSystem;
            g_idle_elision_on = elide;
            setup();
            (elide ? r.first : r.second) = wait(loop, max_passes);
        }
        g_idle_elision_on = true;
        return r;
    }
};

kvtest::PollLoop flag_loop() {
    kvtest::PollLoop loop;
    loop.address = kFlag;
    loop.done = [](uint32_t v) { return v != 0; };
    return loop;
}

TEST_F(BridgeIdle, AFlagSetByAnInterruptIsWaitedForInWholeSkippedPasses) {
    const auto [elided, ran] = both_ways(flag_loop(), vblank_sets_flag);
    ASSERT_EQ(ran.irq_cycles.size(), 1u);
    EXPECT_EQ(elided.irq_cycles, ran.irq_cycles);
    EXPECT_EQ(elided.exit_cycle, ran.exit_cycle);
    EXPECT_EQ(elided.last_value, 1u);
    EXPECT_EQ(ran.skip_ops, 0u);
    EXPECT_GT(elided.skip_ops, 0u);
    EXPECT_LT(elided.passes * 5, ran.passes);
    EXPECT_EQ(elided.vcount_skips, 0u);
}

TEST_F(BridgeIdle, TheThirdPassIsTheFirstThatMaySkip) {
    kvtest::BridgeMachine m;
    runtime_resync_horizon();
    const kvtest::PollLoop loop = flag_loop();
    std::vector<uint64_t> ops;
    for (int i = 0; i < 3; ++i) {
        loop.run_pass();
        ops.push_back(g_machine.idle.confirmed_sites);
    }
    EXPECT_EQ(ops, (std::vector<uint64_t>{0, 0, 1}));
    EXPECT_EQ(g_runtime_tick.event_budget, 1);  // just before the event: the next tick runs the devices
    EXPECT_EQ(g_machine.idle.skipped_cycles % 19, 0u) << "whole passes of 19 cycles";
    EXPECT_EQ(g_machine.idle.skipped_iters * 19, g_machine.idle.skipped_cycles);
    EXPECT_EQ(kelvarune::idle_site_count(), 1u);
}

// A loop that polls VCOUNT until line 100.
kvtest::PollLoop vcount_wait_for_line_100() {
    kvtest::PollLoop loop;
    loop.address = kIo + kVCount;
    loop.width = 2;
    loop.done = [](uint32_t v) { return v == 100; };
    return loop;
}

TEST_F(BridgeIdle, AVCountPollIsSkippedDespiteItsOwnIoRead) {
    const auto [elided, ran] = both_ways(vcount_wait_for_line_100(), [] {});
    EXPECT_EQ(elided.exit_cycle, ran.exit_cycle);
    EXPECT_EQ(elided.last_value, 100u);
    EXPECT_EQ(ran.last_value, 100u);
    EXPECT_GT(elided.vcount_skips, 0u);
    EXPECT_EQ(elided.vcount_skips, elided.skip_ops);
    EXPECT_LT(elided.passes * 5, ran.passes);
}

// Waiting from line 0 for line 100 meets each line's HBlank and its end. The pass that holds an
// HBlank skips again at once, and the pass after a new line that read it skips without measuring
// twice: at most four passes a line, where measuring again after every event takes seven.
TEST_F(BridgeIdle, AVCountPollSkipsAgainRightAfterEachEvent) {
    const auto [elided, ran] = both_ways(vcount_wait_for_line_100(), [] {});
    EXPECT_EQ(elided.exit_cycle, ran.exit_cycle);
    EXPECT_EQ(elided.last_value, 100u);
    EXPECT_LE(elided.passes, 2 + 4u * 100) << "the first two passes measure";
}

// Events that change what a waiting loop reads: an HBlank DMA that writes the polled flag on its
// sixth line, an HBlank interrupt whose handler sets it on the sixth, and the VCOUNT a poll reads
// before the line ends. The loop sees each at the cycle it would running every pass.
TEST_F(BridgeIdle, AnEventThatChangesWhatTheLoopReadsEndsItsSkipping) {
    struct Case {
        const char* name;
        kvtest::PollLoop loop;
        void (*setup)();
    };
    kvtest::PollLoop vcount;
    vcount.address = kIo + kVCount;
    vcount.width = 2;
    vcount.done = [](uint32_t v) { return v == 6; };
    const Case cases[] = {
        {"hblank dma writes the flag", flag_loop(),
         [] {
             bus_write_u32(0x02001000 + 4 * 5, 1);
             bus_write_u32(kIo + dma_sad(3), 0x02001000);
             bus_write_u32(kIo + dma_dad(3), kFlag);
             bus_write_u16(kIo + dma_cnt_l(3), 1);
             bus_write_u16(kIo + dma_cnt_h(3), 0xA640);  // on, HBlank, repeat, words, fixed destination
         }},
        {"hblank interrupt sets the flag",
         flag_loop(),
         [] {
             bus_write_u16(kIo + kDispStat, 0x0010);
             bus_write_u16(kIo + kIe, 2);
             bus_write_u16(kIo + kIme, 1);
             kvtest::g_irq_entry_action = [] {
                 const uint32_t seen = bus_read_u32(0x02001000) + 1;
                 bus_write_u32(0x02001000, seen);
                 if (seen == 6) bus_write_u32(kFlag, 1);
                 bus_write_u16(kIo + kIf, 2);
             };
         }},
        {"vcount read before the line ends", vcount, [] {}},
    };
    for (const Case& c : cases) {
        const auto [elided, ran] = both_ways(c.loop, c.setup);
        EXPECT_EQ(elided.exit_cycle, ran.exit_cycle) << c.name;
        EXPECT_EQ(elided.irq_cycles, ran.irq_cycles) << c.name;
        EXPECT_EQ(elided.last_value, ran.last_value) << c.name;
        EXPECT_GT(elided.skip_ops, 0u) << c.name;
        EXPECT_LT(elided.passes * 5, ran.passes) << c.name;
    }
}

TEST_F(BridgeIdle, ADispstatPollIsNeverSkipped) {
    kvtest::PollLoop loop;
    loop.address = kIo + kDispStat;
    loop.width = 2;
    loop.done = [](uint32_t v) { return (v & 1) != 0; };
    const auto [elided, ran] = both_ways(loop, [] {});
    EXPECT_EQ(elided.skip_ops, 0u);
    EXPECT_EQ(elided.passes, ran.passes);
    EXPECT_EQ(elided.exit_cycle, ran.exit_cycle);
}

TEST_F(BridgeIdle, LoopsThatChangeRegistersOrMemoryAreNeverSkipped) {
    kvtest::PollLoop counting = flag_loop();
    counting.count_passes = true;
    kvtest::PollLoop storing = flag_loop();
    storing.store_each_pass = true;
    for (const kvtest::PollLoop& loop : {counting, storing}) {
        const auto [elided, ran] = both_ways(loop, vblank_sets_flag);
        EXPECT_EQ(elided.skip_ops, 0u);
        EXPECT_EQ(elided.passes, ran.passes);
        EXPECT_EQ(elided.exit_cycle, ran.exit_cycle);
    }
}

TEST_F(BridgeIdle, NothingIsSkippedWhenTheNextEventIsCloserThanAPass) {
    kvtest::BridgeMachine m;
    bus_write_u16(kIo + kTimerBase, 0xFFF8);
    bus_write_u16(kIo + kTimerBase + 2, 0x0080);  // an overflow every 8 cycles
    flag_loop().run(500);
    EXPECT_EQ(g_machine.idle.skipped_cycles, 0u);
    EXPECT_EQ(kelvarune::idle_site_count(), 1u);
}

TEST_F(BridgeIdle, ShadowTimingLeavesTheLoopAlone) {
    kvtest::BridgeMachine m;
    g_machine.timing.shadow_tick = 1;
    flag_loop().run(50);
    g_machine.timing.shadow_tick = 0;
    EXPECT_EQ(kelvarune::idle_site_count(), 0u);
}

TEST_F(BridgeIdle, TheSkipsAreSummedUpAtExit) {
    EXPECT_EXIT(
        {
            kvtest::BridgeMachine m;
            g_cpu.cpsr = kelvarune::kModeSystem;
            flag_loop().run(100);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[idle\\] elided [0-9]+ loop iterations \\([0-9]+ cycles\\) over [0-9]+ skip ops across 1 site\\(s\\)");
}

// A wait on one branch to itself at 0x08000400 in ROM, played as translated code runs it, until
// the second VBlank.
struct SpinRun {
    uint64_t passes = 0;
    uint64_t cycles = 0;
    std::vector<uint64_t> irq_cycles;
};

SpinRun spin_to_second_frame(uint32_t opcode, bool thumb, bool elide) {
    constexpr uint32_t kHead = 0x08000400;
    std::vector<uint8_t> rom(0x800, 0);
    for (uint32_t i = 0; i < 4; ++i) rom[0x400 + i] = static_cast<uint8_t>(opcode >> (8 * i));
    kvtest::BridgeMachine m;
    m.load(rom);
    kvtest::clear_irq_entries();
    g_cpu.cpsr = kelvarune::kModeSystem | (thumb ? kelvarune::kCpsrT : 0);
    g_idle_elision_on = elide;
    bus_write_u16(kIo + kDispStat, 0x0008);
    bus_write_u16(kIo + kIe, 1);
    bus_write_u16(kIo + kIme, 1);
    kvtest::g_irq_entry_action = [] { bus_write_u16(kIo + kIf, 1); };
    runtime_resync_horizon();
    SpinRun run;
    while (g_machine.timing.vblank_starts < 2 && run.passes < 1000000) {
        g_cpu.r[15] = kHead;
        runtime_should_yield();
        runtime_tick(5);
        runtime_idle_backedge(kHead);
        ++run.passes;
    }
    run.cycles = g_runtime_cycles;
    for (const kvtest::IrqEntry& e : kvtest::irq_entries()) run.irq_cycles.push_back(e.cycles);
    g_idle_elision_on = true;
    return run;
}

// A branch to itself skips again from the first pass after a device event, and runs that pass
// itself while nothing needs the CPU; anything else measures two quiet passes first. Either way
// the guest sees every cycle and interrupt as it would running each pass.
TEST_F(BridgeIdle, ABranchToItselfSkipsAgainRightAfterEachEvent) {
    struct Case {
        const char* name;
        uint32_t opcode;
        bool thumb;
        bool spins;
    };
    constexpr Case kCases[] = {{"arm b .", 0xEAFFFFFE, false, true},
                               {"thumb b .", 0xE7FE, true, true},
                               {"arm bne .", 0x1AFFFFFE, false, false},
                               {"arm b to the next word", 0xEAFFFFFF, false, false},
                               {"thumb nop", 0x46C0, true, false}};
    const uint64_t measured = spin_to_second_frame(0xE1A00000, false, true).passes;  // a plain mov
    for (const Case& c : kCases) {
        const SpinRun elided = spin_to_second_frame(c.opcode, c.thumb, true);
        const SpinRun ran = spin_to_second_frame(c.opcode, c.thumb, false);
        EXPECT_EQ(elided.cycles, ran.cycles) << c.name;
        EXPECT_EQ(elided.irq_cycles, ran.irq_cycles) << c.name;
        ASSERT_EQ(ran.irq_cycles.size(), 2u) << c.name;
        if (c.spins) {
            // The back-edge itself runs the passes that reach the events, up to the VBlank that
            // asks for attention: the loop runs the measuring passes and one after each VBlank.
            EXPECT_LE(elided.passes, 8u) << c.name;
        } else {
            EXPECT_EQ(elided.passes, measured) << c.name;
        }
    }
}

// The guest program's view of one run to its end.
struct GuestRun {
    kvtest::RunResult result;
    armv4t::CPUState cpu;
    uint64_t cycles = 0;
    std::vector<uint8_t> ewram, iwram;
    std::vector<uint64_t> irq_cycles;
    uint64_t skipped_cycles = 0;
    uint64_t vcount_skips = 0;
};

GuestRun run_idle_wait(bool elide) {
    kvtest::BridgeMachine m;
    m.load(kvtest::read_bytes(kvtest::guest("idle_wait")), kvtest::read_bytes(kvtest::replacement_bios_path()));
    kvtest::clear_irq_entries();
    g_idle_elision_on = elide;
    kvtest::BridgeGuest guest(m);
    GuestRun run;
    run.result = guest.run(20'000'000);
    run.cpu = guest.harness().cpu();
    run.cycles = g_runtime_cycles;
    run.ewram.assign(m.bus().ewram, m.bus().ewram + sizeof m.bus().ewram);
    run.iwram.assign(m.bus().iwram, m.bus().iwram + sizeof m.bus().iwram);
    for (const kvtest::IrqEntry& e : kvtest::irq_entries()) run.irq_cycles.push_back(e.cycles);
    run.skipped_cycles = g_machine.idle.skipped_cycles;
    run.vcount_skips = g_machine.idle.vcount_spin_progress;
    g_idle_elision_on = true;
    return run;
}

uint32_t word_at(const std::vector<uint8_t>& ewram, uint32_t address) {
    uint32_t v = 0;
    std::memcpy(&v, &ewram[address - 0x02000000], 4);
    return v;
}

TEST_F(BridgeIdle, AGuestWaitingForTheHardwareEndsTheSameWithAndWithoutElision) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const GuestRun elided = run_idle_wait(true);
    const GuestRun ran = run_idle_wait(false);
    ASSERT_EQ(ran.result.stop, kvtest::RunResult::Stop::PcLoop);
    ASSERT_EQ(elided.result.stop, kvtest::RunResult::Stop::PcLoop);
    EXPECT_EQ(word_at(ran.ewram, 0x0203FFFC), 0x1D1Eu) << "main's return";
    EXPECT_EQ(word_at(ran.ewram, 0x0203FF00 + 4 * 12), 6u) << "VBlank interrupts taken";
    for (uint32_t frame = 0; frame < 6; ++frame)
        EXPECT_EQ(word_at(ran.ewram, 0x0203FF00 + 8 * frame) & 0xFFFF, 40 + 10 * frame) << "line waited for";
    EXPECT_EQ(elided.result.pc, ran.result.pc);
    EXPECT_EQ(elided.cycles, ran.cycles);
    EXPECT_EQ(elided.irq_cycles, ran.irq_cycles);
    EXPECT_TRUE(elided.ewram == ran.ewram) << "EWRAM differs";
    EXPECT_TRUE(elided.iwram == ran.iwram) << "IWRAM differs";
    for (int r = 0; r < 16; ++r) EXPECT_EQ(elided.cpu.r[r], ran.cpu.r[r]) << "r" << r;
    EXPECT_EQ(elided.cpu.cpsr.pack(), ran.cpu.cpsr.pack());
    EXPECT_EQ(ran.skipped_cycles, 0u);
    EXPECT_GT(elided.skipped_cycles, ran.cycles / 2) << "most of the run is waiting";
    EXPECT_GT(elided.vcount_skips, 0u);
    // Every sample event (each 1,024 cycles) disturbs the loop, so a skip covers at most that.
    EXPECT_LT(elided.result.instructions * 3, ran.result.instructions);
}

}  // namespace
