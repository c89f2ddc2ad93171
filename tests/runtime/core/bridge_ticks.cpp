// Guest time through the bus bridge: a driver standing in for a guest slice ticks the real
// devices the way translated code does, and the device events must show up exactly where the
// console's timing puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "armv4t/arm_ir.h"
#include "gba/io/gba_io_regs.h"
#include "irq_entry_standin.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_idle.h"
#include "runtime/core/runtime_yield.h"
#include "support/machine/bridge_machine.h"

using kelvarune::g_machine;

namespace {

using namespace gba::io_reg;

constexpr uint32_t kIo = 0x04000000;
// A line is 1,232 cycles, a frame 228 lines (228 * 1232 = 280896), and HBlank starts 1,008 cycles
// into a line, which is dot 252 at four cycles a dot.
constexpr uint64_t kLine = 1232;
constexpr uint64_t kFrame = 280896;
constexpr uint64_t kHBlankCycle = 1008;
constexpr uint32_t kSoundCntX = 0x84;
// Bit masks shared by IE and IF.
constexpr uint16_t kIrqVBlank = 1, kIrqHBlank = 2, kIrqVCount = 4, kIrqTimer0 = 8;

// A fixed seed gives the same sequence on each run, so a failing case can be repeated.
struct Lcg {
    uint32_t s;
    // Both ends are included: next(1, 40) takes the remainder by 40 and adds 1. The low eight bits
    // are shifted out because they repeat quickly in a generator modulo a power of two. The range
    // must not span all 32 bits, or the divisor wraps to 0.
    uint32_t next(uint32_t lo, uint32_t hi) {
        s = s * 1664525u + 1013904223u;
        return lo + (s >> 8) % (hi - lo + 1);
    }
};

// The cycle count at which the tick that reaches cycle `event` returns.
uint64_t seen_at(const std::vector<uint64_t>& sums, uint64_t event) {
    // Finds the first sum not below the event: with sums 20, 50, 75, event 50 is seen at 50 and
    // event 51 at 75. The sums must ascend and reach the event, or end() would be dereferenced.
    return *std::lower_bound(sums.begin(), sums.end(), event);
}

class BridgeTicks : public ::testing::Test {
protected:
    // The sound chip's power-on event is due at cycle 0; run it so that the first event ahead
    // is the PPU's, as the cases below count from.
    void SetUp() override {
        // The recorded entries are kept outside the fixture, so those of an earlier test would
        // otherwise be counted here.
        kvtest::clear_irq_entries();
        m.bus().audio.tick(0);
    }

    gba::GbaIo& io() { return m.bus().io; }

    // Ticks `total` cycles in instruction-sized pieces; after each tick the IF bits in `watch`
    // that came up are noted with the time and acknowledged, as a polling guest would.
    std::map<uint16_t, std::vector<uint64_t>> drive(uint64_t total, uint32_t seed, uint16_t watch) {
        std::map<uint16_t, std::vector<uint64_t>> seen;
        Lcg rng{seed};
        uint64_t sum = 0;
        while (sum < total) {
            // The last piece is cut short so that the sum lands exactly on the total.
            const auto n = static_cast<uint32_t>(std::min<uint64_t>(rng.next(1, 40), total - sum));
            runtime_tick(n);
            sum += n;
            // expected() looks events up in this list, so drive() has to run before it.
            sums.push_back(sum);
            const uint16_t raised = io().if_reg() & watch;
            // One tick can raise several bits, and each is noted at the same time. Shifting past
            // bit 15 leaves 0 in sixteen bits and ends the loop.
            for (uint16_t bit = 1; bit != 0; bit = static_cast<uint16_t>(bit << 1))
                if (raised & bit) seen[bit].push_back(sum);
            // Writing ones to IF clears those bits. Left set, a request would be noted again after
            // each later tick, and its next occurrence could not be told apart.
            if (raised) bus_write_u16(kIo + kIf, raised);
        }
        return seen;
    }

    // Turns exact event cycles into the times at which a guest polling after each tick can first
    // notice them.
    std::vector<uint64_t> expected(const std::vector<uint64_t>& events) const {
        std::vector<uint64_t> out;
        for (uint64_t e : events) out.push_back(seen_at(sums, e));
        return out;
    }

    // Guest time as the PPU counts it, after the devices caught up.
    uint64_t ppu_time() {
        // Cycles still pending have not reached the PPU, so its position would lag behind the CPU
        // without this.
        runtime_mmio_catch_up();
        gba::GbaPpu& p = m.ppu();
        return p.frame_counter() * kFrame + p.line() * kLine + p.dot() * 4 + p.cycle_remainder();
    }

    kvtest::BridgeMachine m;
    std::vector<uint64_t> sums;
};

TEST_F(BridgeTicks, FramesOfTicksMeetEveryLcdEventAtItsCycle) {
    constexpr uint64_t kFrames = 3;
    constexpr uint16_t kTarget = 100;
    int vblank_hook = 0, frame_hook = 0;
    runtime_set_vblank_input_hook([&] { ++vblank_hook; });
    runtime_set_frame_start_hook([&] { ++frame_hook; });
    // The high byte holds the line to match, and 0x38 enables the VBlank, HBlank and VCount
    // requests: 100 gives 0x6438.
    bus_write_u16(kIo + kDispStat, static_cast<uint16_t>(kTarget << 8 | 0x38));

    auto seen = drive(kFrames * kFrame, 7, kIrqVBlank | kIrqHBlank | kIrqVCount);

    std::vector<uint64_t> vblank, hblank, vcount;
    for (uint64_t f = 0; f < kFrames; ++f) {
        vblank.push_back(f * kFrame + 160 * kLine);
        vcount.push_back(f * kFrame + kTarget * kLine);
        // All 228 lines request HBlank, those inside VBlank included, which makes 684 requests in
        // three frames.
        for (uint64_t line = 0; line < 228; ++line) hblank.push_back(f * kFrame + line * kLine + kHBlankCycle);
    }
    EXPECT_EQ(seen[kIrqVBlank], expected(vblank));
    EXPECT_EQ(seen[kIrqVCount], expected(vcount));
    EXPECT_EQ(seen[kIrqHBlank], expected(hblank));
    EXPECT_EQ(g_machine.timing.vblank_starts, kFrames);
    EXPECT_EQ(vblank_hook, 3);
    EXPECT_EQ(frame_hook, 3);
    // Nothing steals cycles here, neither DMA nor an interrupt entry, so the clock equals the
    // ticks asked for.
    EXPECT_EQ(g_runtime_cycles, kFrames * kFrame);
    EXPECT_EQ(ppu_time(), g_runtime_cycles);
    EXPECT_TRUE(kvtest::irq_entries().empty());  // IME is off: requests only
}

// The period is (0x10000 - reload) times the prescaler. Field values 0, 1 and 3 divide by 1, 64
// and 1,024, so reload 0xFFF0 with control 0x00C1 overflows each 16 * 64 = 1024 cycles.
struct TimerCase {
    uint16_t reload;
    uint16_t control;  // enable and IRQ with a prescaler field
    uint64_t period;
};

class BridgeTimerTicks : public BridgeTicks, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(BridgeTimerTicks, OverflowsRaiseTheTimerInterruptOnTime) {
    const TimerCase c = GetParam();
    // The reload goes in first because enabling the timer loads its counter from it.
    bus_write_u16(kIo + kTimerBase, c.reload);
    bus_write_u16(kIo + kTimerBase + 2, c.control);
    // Each period is longer than 77 cycles, so the run ends between overflows, after exactly
    // twelve of them.
    const uint64_t total = 12 * c.period + 77;
    auto seen = drive(total, 3, kIrqTimer0);
    std::vector<uint64_t> overflows;
    // The timer is enabled at cycle 0, so its first overflow comes one whole period later, not at
    // once.
    for (uint64_t t = c.period; t <= total; t += c.period) overflows.push_back(t);
    EXPECT_EQ(seen[kIrqTimer0], expected(overflows));
    EXPECT_EQ(g_runtime_cycles, total);
}

INSTANTIATE_TEST_SUITE_P(Prescalers, BridgeTimerTicks,
                         ::testing::Values(TimerCase{0xFF00, 0x00C0, 256}, TimerCase{0xFFF0, 0x00C1, 16 * 64},
                                           TimerCase{0xFFFE, 0x00C3, 2 * 1024}, TimerCase{0x0000, 0x00C0, 65536}));

// Sample events are device events too: the sound chip is up to date whenever the devices are.
TEST_F(BridgeTicks, TheSoundChipAdvancesWithTheDevices) {
    // 100,000 cycles hold 97 sample periods and 672 cycles more. With the power-on event that is
    // 98 events, each adding two to the count: 196.
    constexpr uint64_t kTotal = 100000;
    drive(kTotal, 5, 0);
    runtime_mmio_catch_up();
    const gba::GbaAudio& audio = m.bus().audio;
    EXPECT_EQ(audio.samples_emitted(), 2 * (1 + kTotal / 1024)) << "the power-on event, then one per 1,024 cycles";
    EXPECT_EQ(audio.cycle_accumulator(), kTotal % 1024);
    // The bound is one-sided because another device's event may come sooner.
    EXPECT_LE(g_runtime_tick.event_budget, static_cast<int64_t>(audio.cycles_until_next_sample()));
}

// Past HBlank the line end (1,232) is the PPU's next event and the sample event (1,024) would
// come first: the horizon shows whether the sound chip asked for it.
TEST_F(BridgeTicks, ASilentSoundChipLeavesTheHorizonToTheOtherDevices) {
    // Two cycles past HBlank: the line end is 222 cycles away and the next sample event only 14.
    runtime_tick(1010);
    EXPECT_EQ(g_runtime_tick.event_budget, static_cast<int64_t>(kLine - 1010)) << "off at power-on";
    // Bit 7 switches the sound chip on. The budget has to follow at the write itself, since the
    // next tick already counts down from it.
    bus_write_u16(kIo + kSoundCntX, 0x0080);
    EXPECT_EQ(g_runtime_tick.event_budget, 1024 - 1010) << "switched on";
    bus_write_u16(kIo + kSoundCntX, 0x0000);
    EXPECT_EQ(g_runtime_tick.event_budget, static_cast<int64_t>(kLine - 1010)) << "switched off";
}

TEST_F(BridgeTicks, EnablingATimerMovesTheHorizonAtOnce) {
    runtime_tick(10);
    bus_write_u16(kIo + kTimerBase, 0xFFF0);
    // Writing the reload alone starts nothing, so HBlank is still the next event, 998 cycles away.
    EXPECT_EQ(g_runtime_tick.event_budget, static_cast<int64_t>(kHBlankCycle - 10));
    bus_write_u16(kIo + kTimerBase + 2, 0x0080);
    // From 0xFFF0 the counter needs 16 steps at one cycle each. The overflow bounds the horizon
    // although its interrupt is not enabled.
    EXPECT_EQ(g_runtime_tick.event_budget, 16);
    // The write first ran the ten waiting cycles. Had they been left pending, the devices would
    // later have run them with the timer already counting.
    EXPECT_EQ(g_runtime_tick.pending_cycles, 0u);
}

TEST_F(BridgeTicks, ABudgetRunOutExactlyRunsTheDevices) {
    bus_write_u16(kIo + kSoundCntX, 0x0080);  // a sounding chip schedules its sample events
    runtime_resync_horizon();
    ASSERT_EQ(g_runtime_tick.event_budget, static_cast<int64_t>(kHBlankCycle));
    // An event counts as reached when the budget gets to exactly 0, not only when it falls below.
    runtime_tick(static_cast<uint32_t>(kHBlankCycle));  // budget reaches 0
    EXPECT_EQ(g_runtime_tick.pending_cycles, 0u);
    EXPECT_EQ(m.ppu().dot(), gba::kHBlankDot);
    EXPECT_EQ(g_runtime_tick.event_budget, static_cast<int64_t>(1024 - kHBlankCycle))
        << "the sample event comes first";
    // These 223 cycles pass the sample event at 1,024 and stop at 1,231, one short of the line
    // end.
    runtime_tick(static_cast<uint32_t>(kLine - kHBlankCycle - 1));
    EXPECT_EQ(g_runtime_tick.event_budget, 1);
    EXPECT_EQ(m.ppu().line(), 0u);
    runtime_tick(1);  // a budget of 1 and a tick of 1
    EXPECT_EQ(g_runtime_tick.pending_cycles, 0u);
    EXPECT_EQ(m.ppu().line(), 1u);
}

// Describes one tick from cycle 0. pending holds the cycles past the last event reached, while
// budget is the distance from the CPU's time to the next event.
struct TickPastCase {
    uint32_t tick;
    uint32_t line, dot;  // where the devices stop
    uint64_t pending;
    int64_t budget;
};

class BridgeTickPast : public BridgeTicks, public ::testing::WithParamInterface<TickPastCase> {};

// The devices run to the last event a tick reaches and stop there: the cycles past it stay
// pending, the budget counts from the CPU, and the next catch-up runs them.
TEST_P(BridgeTickPast, DevicesStopAtTheLastEventReachedAndTheRestStaysPending) {
    const TickPastCase& c = GetParam();
    // For a tick of 1,038 the devices stop at HBlank, 1,008, with 30 cycles pending and 1232 -
    // 1038 = 194 left to the line end.
    runtime_tick(c.tick);
    EXPECT_EQ(m.ppu().line(), c.line);
    EXPECT_EQ(m.ppu().dot(), c.dot);
    EXPECT_EQ(g_runtime_tick.pending_cycles, c.pending);
    EXPECT_EQ(g_runtime_tick.event_budget, c.budget);
    // ppu_time() runs the pending cycles, which is why the two checks after it find none. The
    // budget stays the same because the CPU has not moved.
    EXPECT_EQ(ppu_time(), c.tick);
    EXPECT_EQ(g_runtime_tick.pending_cycles, 0u);
    EXPECT_EQ(g_runtime_tick.event_budget, c.budget);
}

// The second case crosses two events, HBlank and the line end, in a single tick. Test names are
// built from the tick, so no two cases may share one.
INSTANTIATE_TEST_SUITE_P(
    Ticks, BridgeTickPast,
    ::testing::Values(TickPastCase{static_cast<uint32_t>(kHBlankCycle + 30), 0, gba::kHBlankDot, 30,
                                   static_cast<int64_t>(kLine - kHBlankCycle - 30)},
                      TickPastCase{static_cast<uint32_t>(kLine + 10), 1, 0, 10,
                                   static_cast<int64_t>(kHBlankCycle - 10)},
                      TickPastCase{static_cast<uint32_t>(kHBlankCycle), 0, gba::kHBlankDot, 0,
                                   static_cast<int64_t>(kLine - kHBlankCycle)}),
    [](const ::testing::TestParamInfo<TickPastCase>& info) { return "tick" + std::to_string(info.param.tick); });

TEST_F(BridgeTicks, TicksWithoutBusOrPpuOrOfZeroCyclesAreDropped) {
    runtime_tick(0);
    EXPECT_EQ(g_runtime_cycles, 0u);
    kelvarune::set_active_ppu(nullptr);
    // Such a tick is lost, not saved up: once the PPU is back the clock shows 50, not 100.
    runtime_tick(50);
    EXPECT_EQ(g_runtime_cycles, 0u);
    EXPECT_EQ(g_runtime_tick.pending_cycles, 0u);
    kelvarune::set_active_ppu(&m.ppu());
    runtime_tick(50);
    EXPECT_EQ(g_runtime_cycles, 50u);
}

TEST_F(BridgeTicks, VBlankCountsWhetherOrNotItsInterruptIsEnabled) {
    for (const uint16_t dispstat : {uint16_t{0x0000}, uint16_t{0x0008}}) {
        // Each pass uses its own machine, so that time and vblank_starts begin at zero for both
        // DISPSTAT values.
        kvtest::BridgeMachine fresh;
        bus_write_u16(kIo + kDispStat, dispstat);
        // 197,120 is a multiple of 16, so the last tick lands exactly on the first cycle of
        // VBlank.
        for (uint64_t t = 0; t < 160 * kLine; t += 16) runtime_tick(16);
        EXPECT_EQ(g_machine.timing.vblank_starts, 1u);
        EXPECT_EQ((fresh.bus().io.if_reg() & kIrqVBlank) != 0, dispstat != 0) << "DISPSTAT " << dispstat;
    }
}

// Counts the lines the PPU draws.
struct RenderCounter : gba::GbaPpuObserver {
    std::vector<uint32_t> lines;
    void scanline_rendered(const gba::GbaPpu&, uint32_t line, uint16_t, const uint8_t*, const uint8_t*, const uint8_t*,
                           const uint8_t*) override {
        lines.push_back(line);
    }
    void frame_latched(const gba::GbaPpu&) override {}
};

TEST_F(BridgeTicks, HBlankOfAVBlankLineNeitherDrawsNorRunsHBlankDmaButInterrupts) {
    RenderCounter counter;
    m.ppu().set_presentation_observer(&counter);
    // An HBlank DMA that repeats: one halfword per visible line.
    bus_write_u32(kIo + dma_sad(0), 0x02000000);
    bus_write_u32(kIo + dma_dad(0), 0x03000000);
    bus_write_u16(kIo + dma_cnt_l(0), 1);
    bus_write_u16(kIo + dma_cnt_h(0), 0xA340);  // enable, HBlank, repeat, fixed source and destination
    bus_write_u16(kIo + kDispStat, 0x0010);
    while (m.ppu().line() < 200) runtime_tick(8);
    const uint64_t runs = io().dma_runs[0];
    EXPECT_EQ(runs, 160u);
    ASSERT_EQ(counter.lines.size(), 160u);
    EXPECT_EQ(counter.lines.front(), 0u);
    EXPECT_EQ(counter.lines.back(), 159u);
    bus_write_u16(kIo + kIf, kIrqHBlank);
    while (m.ppu().dot() < gba::kHBlankDot) runtime_tick(4);
    EXPECT_EQ(m.ppu().line(), 200u);
    EXPECT_EQ(io().dma_runs[0], runs);
    EXPECT_EQ(counter.lines.size(), 160u);
    EXPECT_NE(io().if_reg() & kIrqHBlank, 0);
    // The PPU outlives this local counter, so it must not keep the pointer.
    m.ppu().set_presentation_observer(nullptr);
}

TEST_F(BridgeTicks, VBlankDmaLandsAtVBlankAndItsCyclesPassForEveryone) {
    // Four distinct words, 0x11111111 to 0x44444444, so that a word copied twice or out of order
    // shows.
    for (uint32_t i = 0; i < 4; ++i) bus_write_u32(0x02000000 + 4 * i, 0x11111111u * (i + 1));
    bus_write_u32(kIo + dma_sad(1), 0x02000000);
    bus_write_u32(kIo + dma_dad(1), 0x03000100);
    bus_write_u16(kIo + dma_cnt_l(1), 4);
    bus_write_u16(kIo + dma_cnt_h(1), 0x9400);  // enable, VBlank, 32-bit
    uint64_t ticks = 0;
    // Stops at 197,112, the last multiple of 12 before VBlank, to show that the transfer has not
    // started early.
    while (ticks + 12 <= 160 * kLine - 1) {
        runtime_tick(12);
        ticks += 12;
    }
    EXPECT_EQ(bus_read_u32(0x03000100), 0u);
    while (g_machine.timing.vblank_starts == 0) {
        runtime_tick(12);
        ticks += 12;
    }
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(bus_read_u32(0x03000100 + 4 * i), 0x11111111u * (i + 1));
    // First access pair N (EWRAM 6 + IWRAM 1), three sequential pairs (6 + 1), plus 2.
    constexpr uint64_t kDmaCost = 2 + 7 + 3 * 7;
    // The next tick takes the driver to 197,124 and crosses VBlank. The clock also holds the 30
    // cycles of the transfer, 197,154 in all, which ticks does not count.
    EXPECT_EQ(g_runtime_cycles, ticks + kDmaCost);
    EXPECT_EQ(ppu_time(), g_runtime_cycles);
}

TEST_F(BridgeTicks, ImmediateDmaStealsItsCyclesAtTheWrite) {
    bus_write_u32(kIo + dma_sad(3), 0x02000000);
    bus_write_u32(kIo + dma_dad(3), 0x02001000);
    bus_write_u16(kIo + dma_cnt_l(3), 8);
    // Leaves cycles pending, so the write that starts the transfer must account for them as well
    // as for its own cost.
    runtime_tick(100);
    bus_write_u16(kIo + dma_cnt_h(3), 0x8000);  // 16-bit, immediate: EWRAM 3 per access
    // Each halfword costs a read and a write of EWRAM, 3 + 3. The first and seven more, plus 2,
    // give 50, so the clock reads 150 and HBlank is 858 cycles away.
    constexpr uint64_t kDmaCost = 2 + 6 + 7 * 6;
    EXPECT_EQ(g_runtime_cycles, 100 + kDmaCost);
    EXPECT_EQ(ppu_time(), g_runtime_cycles);
    EXPECT_EQ(g_runtime_tick.event_budget, static_cast<int64_t>(kHBlankCycle - 100 - kDmaCost));
}

TEST_F(BridgeTicks, AMaskedInterruptWaitsForTheMsrThatUnmasksIt) {
    g_cpu.cpsr = kelvarune::kModeSystem | kelvarune::kCpsrI;
    g_cpu.r[15] = 0x08000124;
    bus_write_u16(kIo + kIe, kIrqVBlank);
    bus_write_u16(kIo + kIme, 1);
    io().request_irq(kIrqVBlank);
    runtime_tick(1);
    EXPECT_TRUE(kvtest::irq_entries().empty());
    runtime_msr_cpsr(kelvarune::kModeSystem, 1);
    runtime_tick(1);
    ASSERT_EQ(kvtest::irq_entries().size(), 1u);
    const kvtest::IrqEntry e = kvtest::irq_entries()[0];
    EXPECT_EQ(e.ret, 0x08000124u);
    EXPECT_EQ(e.source, kIrqVBlank);
    EXPECT_EQ(e.from_halt, 0u);
    EXPECT_EQ(e.cpsr, kelvarune::kModeSystem);
    EXPECT_EQ(g_cpu.cpsr & kelvarune::kCpsrModeMask, kelvarune::kModeIrq);
    // The link register is the return address plus 4, because an ARM handler returns with SUBS PC,
    // LR, #4.
    EXPECT_EQ(g_cpu.r[14], 0x08000128u);
}

TEST_F(BridgeTicks, AHaltedCpuWakesSevenCyclesAfterTheInterrupt) {
    g_cpu.cpsr = kelvarune::kModeSystem;
    bus_write_u16(kIo + kDispStat, 0x0008);
    bus_write_u16(kIo + kIe, kIrqVBlank);
    bus_write_u16(kIo + kIme, 1);
    // Acknowledges the request as a handler would. Left set in IF, it would still be waiting when
    // the CPU runs on.
    kvtest::g_irq_entry_action = [&] { io().write16(kIf, kIrqVBlank); };
    // A zero in this byte register halts the CPU until an enabled interrupt is requested.
    bus_write_u8(kIo + kHaltCnt, 0);
    ASSERT_TRUE(io().halted);
    uint64_t ticks = 0;
    while (io().halted) {  // the session's halted slice: from event to event
        // Taking the nearer of the two events means that no tick of the halted CPU jumps over one.
        const uint32_t e = std::min(m.ppu().cycles_until_next_event(), io().cycles_until_next_timer_event());
        runtime_tick(e);
        ticks += e;
    }
    ASSERT_EQ(kvtest::irq_entries().size(), 1u);
    // The driver's ticks end exactly at VBlank. The seven wake-up cycles are added by the bridge,
    // so only the entry time shows them: 197,127.
    EXPECT_EQ(ticks, 160 * kLine);
    EXPECT_EQ(kvtest::irq_entries()[0].cycles, 160 * kLine + 7);
    EXPECT_EQ(kvtest::irq_entries()[0].from_halt, 1u);
    EXPECT_EQ(ppu_time(), g_runtime_cycles);
    // A second interrupt, this time with the CPU running, shows that the mark of a halted entry
    // does not stick.
    io().request_irq(kIrqVBlank);
    runtime_tick(1);
    ASSERT_EQ(kvtest::irq_entries().size(), 2u);
    EXPECT_EQ(kvtest::irq_entries()[1].from_halt, 0u);
    EXPECT_EQ(g_machine.timing.irq_from_halt, 0u);
}

// The wake-up cycles run through any event they reach before the handler is entered: a timer
// that overflows three cycles into the wake has raised its interrupt by the entry.
TEST_F(BridgeTicks, AWakeThatReachesAnEventEntersAfterIt) {
    g_cpu.cpsr = kelvarune::kModeSystem;
    bus_write_u16(kIo + kDispStat, 0x0010);  // HBlank interrupt
    bus_write_u16(kIo + kIe, kIrqHBlank | kIrqTimer0);
    bus_write_u16(kIo + kIme, 1);
    // The counter needs 1,011 steps to overflow, three more than the distance to HBlank. The wake
    // begins at 1,008 and ends at 1,015, so the overflow falls inside it.
    bus_write_u16(kIo + kTimerBase, static_cast<uint16_t>(0x10000 - (kHBlankCycle + 3)));
    bus_write_u16(kIo + kTimerBase + 2, 0x00C0);
    bus_write_u8(kIo + kHaltCnt, 0);
    while (io().halted) {
        const uint32_t e = std::min(m.ppu().cycles_until_next_event(), io().cycles_until_next_timer_event());
        // The tick is also held to the budget, but is at least 1, so that the loop moves on even
        // when the budget is 0 or negative.
        runtime_tick(std::min<uint32_t>(e, static_cast<uint32_t>(std::max<int64_t>(g_runtime_tick.event_budget, 1))));
    }
    ASSERT_EQ(kvtest::irq_entries().size(), 1u);
    EXPECT_EQ(kvtest::irq_entries()[0].cycles, kHBlankCycle + 7);
    // Both bits are present although HBlank alone ended the halt.
    EXPECT_EQ(kvtest::irq_entries()[0].source, kIrqHBlank | kIrqTimer0);
    EXPECT_EQ(kvtest::irq_entries()[0].from_halt, 1u);
    EXPECT_EQ(ppu_time(), g_runtime_cycles);
}

TEST_F(BridgeTicks, ShadowTimingMovesOnlyTheShadowClock) {
    runtime_resync_horizon();
    // Ten real cycles are left pending, so that a catch-up during shadow timing would be noticed.
    runtime_tick(10);
    const int64_t budget = g_runtime_tick.event_budget;
    g_runtime_waits.prefetch_enabled = 1;
    // A marker value that the correction would overwrite if it updated the head.
    g_runtime_waits.prefetch_head = 0x12345678;
    g_machine.timing.shadow_tick = 1;
    runtime_tick(500);
    bus_write_u16(kIo + kTimerBase + 2, 0x0080);  // would move the horizon
    // The correction is still worked out and returned under shadow timing. Only the stored head
    // must stay as it was.
    EXPECT_NE(runtime_prefetch_stall_delta(5, 0x08000100, 1), 0u);
    g_machine.timing.shadow_tick = 0;
    EXPECT_EQ(g_machine.timing.shadow_cycles, 500u);
    EXPECT_EQ(g_runtime_cycles, 10u);
    // Outside shadow timing the timer write would have run these cycles and left nothing pending.
    EXPECT_EQ(g_runtime_tick.pending_cycles, 10u);
    EXPECT_EQ(g_runtime_tick.event_budget, budget);
    EXPECT_EQ(g_runtime_waits.prefetch_head, 0x12345678u);
}

struct EpochCase {
    uint32_t address;
    bool disturbs;
};

class BridgeReadEpoch : public BridgeTicks, public ::testing::WithParamInterface<EpochCase> {};

TEST_P(BridgeReadEpoch, OnlyReadsThatMayHaveSideEffectsAdvanceTheEpoch) {
    const EpochCase c = GetParam();
    const uint64_t before = g_machine.timing.idle_disturb_epoch;
    // The value read does not matter here, only whether the read moves the epoch.
    bus_read_u16(c.address);
    EXPECT_EQ(g_machine.timing.idle_disturb_epoch != before, c.disturbs);
}

// Ordinary BIOS, work RAM and cartridge reads leave the epoch alone. The cartridge's port
// addresses at 0xC4 and 0xC8 move it, and so do I/O, palette, VRAM, save memory and the first
// address past the 16 KB BIOS.
INSTANTIATE_TEST_SUITE_P(Regions, BridgeReadEpoch,
                         ::testing::Values(EpochCase{0x00000100, false}, EpochCase{0x02000010, false},
                                           EpochCase{0x03007FF8, false}, EpochCase{0x08000100, false},
                                           EpochCase{0x0A000100, false}, EpochCase{0x080000C4, true},
                                           EpochCase{0x0C0000C8, true}, EpochCase{0x04000006, true},
                                           EpochCase{0x05000000, true}, EpochCase{0x06000000, true},
                                           EpochCase{0x0E000000, true}, EpochCase{0x00004000, true}));

TEST_F(BridgeTicks, AnIoReadRecordsItself) {
    g_cpu.r[15] = 0x08000200;
    runtime_resync_horizon();
    // Short of the first HBlank, so no device event adds to the epoch before it is sampled.
    runtime_tick(300);
    const uint64_t before = g_machine.timing.idle_disturb_epoch;
    EXPECT_EQ(bus_read_u16(0x04000004) & 1, 0u);
    EXPECT_EQ(g_machine.last_mmio_read.addr, 0x04000004u);
    EXPECT_EQ(g_machine.last_mmio_read.width, 2u);
    // The record takes the program counter from r15 at the time of the read.
    EXPECT_EQ(g_machine.last_mmio_read.pc, 0x08000200u);
    EXPECT_EQ(g_machine.last_mmio_read.disturb, 1u);
    EXPECT_EQ(g_machine.timing.idle_disturb_epoch, before + 1);
    bus_read_u32(0x04000128);  // a serial read catches the devices up first
    EXPECT_EQ(g_machine.last_mmio_read.width, 4u);
    EXPECT_EQ(g_machine.last_mmio_read.disturb, 2u);
}

// Short of the next event only the serial port needs the devices caught up: every read answers
// what it would with the devices stepped to the CPU, the running timers' counters included.
TEST_F(BridgeTicks, IoReadsShortOfTheEventAnswerAsCaughtUpDevicesWould) {
    // 256 steps of 64 cycles make the first overflow due after 16,384 cycles.
    bus_write_u16(kIo + kTimerBase, 0xFF00);
    bus_write_u16(kIo + kTimerBase + 2, 0x0081);  // prescaler 64: overflows come as events
    bus_write_u16(kIo + kTimerBase + 4, 0xFFF0);
    bus_write_u16(kIo + kTimerBase + 6, 0x0084);  // counts timer 0's overflows
    struct Read {
        uint32_t offset;
        uint32_t width;
        bool steps_devices;
    };
    // Besides the display, interrupt and sound registers, the list reads a timer counter as a
    // halfword, as its high byte alone and as a word together with its control.
    constexpr Read kReads[] = {{0x004, 2, false}, {0x006, 2, false}, {0x202, 2, false}, {0x084, 2, false},
                               {0x100, 2, false}, {0x101, 1, false}, {0x100, 4, false}, {0x104, 4, false},
                               {0x10C, 2, false}, {0x128, 2, true}};
    const auto read = [](uint32_t address, uint32_t width) {
        return width == 1 ? bus_read_u8(address) : width == 2 ? bus_read_u16(address) : bus_read_u32(address);
    };
    Lcg rng{7};
    for (int i = 0; i < 4000; ++i) {
        runtime_tick(rng.next(1, 40));
        // The sum wraps to sixteen bits, so at i = 700 the reload is 0x01BC. A running counter
        // takes it up only at its next overflow, and an answer worked out early must not use it
        // before then.
        if (i % 700 == 0) bus_write_u16(kIo + kTimerBase, static_cast<uint16_t>(0xFF00 + i));  // the reload alone
        const Read r = kReads[rng.next(0, std::size(kReads) - 1)];
        // Noted before the read, since the read itself may run the devices and clear the pending
        // count.
        const uint64_t pending = g_runtime_tick.pending_cycles;
        const int64_t budget = g_runtime_tick.event_budget;
        const uint32_t seen = read(kIo + r.offset, r.width);
        EXPECT_EQ(g_runtime_tick.pending_cycles, r.steps_devices || budget <= 0 ? 0u : pending) << r.offset;
        runtime_mmio_catch_up();
        // The first answer was given with the devices possibly behind, the second with them caught
        // up at the same CPU time, so the two must agree.
        EXPECT_EQ(seen, read(kIo + r.offset, r.width)) << std::hex << r.offset << " width " << r.width;
        if (io().if_reg()) bus_write_u16(kIo + kIf, io().if_reg());
    }
}

// A write that steers no device lands short of the event without the devices catching up; one
// that may steer them, or one at the event, brings them up to date first.
TEST_F(BridgeTicks, InterruptControllerWritesShortOfTheEventLeaveTheDevicesBehind) {
    struct Write {
        uint32_t offset;
        uint32_t width;
        bool steps_devices;
    };
    // Offset and width decide together: a halfword at kIf leaves the devices behind, while a word
    // at the same offset brings them up to date.
    constexpr Write kWrites[] = {{kIe, 2, false},      {kIf, 2, false},      {kIe, 4, false},
                                 {kIf + 1, 1, false},  {kIme, 2, false},     {kIme, 4, false},
                                 {kHaltCnt, 1, false}, {kPostFlg, 2, false}, {kIf, 4, true},
                                 {kWaitCnt, 2, true},  {kIme - 2, 4, true},  {kTimerBase + 2, 2, true}};
    const auto write = [](uint32_t address, uint32_t width, uint32_t value) {
        if (width == 1) bus_write_u8(address, static_cast<uint8_t>(value));
        if (width == 2) bus_write_u16(address, static_cast<uint16_t>(value));
        if (width == 4) bus_write_u32(address, value);
    };
    for (const Write& w : kWrites) {
        runtime_tick(100);  // events are 224 cycles apart at the least
        const uint64_t pending = g_runtime_tick.pending_cycles;
        const int64_t budget = g_runtime_tick.event_budget;
        // Both must be positive for the case to mean anything: with no budget left the devices
        // would run anyway, and with nothing pending a catch-up could not be seen.
        ASSERT_GT(budget, 0);
        ASSERT_GT(pending, 0u);
        write(kIo + w.offset, w.width, w.offset == kWaitCnt ? 0x4317 : 0);
        EXPECT_EQ(g_runtime_tick.pending_cycles, w.steps_devices ? 0u : pending) << std::hex << w.offset;
        // The budget counts from the CPU, so it is the same whether or not the devices caught up,
        // and none of these values brings an event nearer.
        EXPECT_EQ(g_runtime_tick.event_budget, budget) << std::hex << w.offset;
        // With no interrupt to take, a write that steered no device leaves the inline tick fast.
        EXPECT_EQ(g_runtime_tick.fast, w.steps_devices ? 0u : 1u) << std::hex << w.offset;
        // Writing 0 to the halt register, alone or as the upper byte of the halfword at kPostFlg,
        // halts the CPU. The ticks that follow need it running.
        io().halted = false;
        EXPECT_EQ(ppu_time(), g_runtime_cycles);
        // Each round therefore starts right at an event, which leaves room for the 100 cycles that
        // begin the next one.
        runtime_tick(static_cast<uint32_t>(g_runtime_tick.event_budget));  // on to the next line's event
        bus_write_u16(kIo + kIf, io().if_reg());
    }
}

// IME let through short of the event: the next tick takes the interrupt, at the cycle it would
// after a catch-up.
TEST_F(BridgeTicks, AnInterruptLetThroughByAWriteIsTakenAtTheNextTick) {
    g_cpu.cpsr = kelvarune::kModeSystem;
    g_cpu.r[15] = 0x08000200;
    io().request_irq(kIrqVBlank);
    runtime_tick(40);
    bus_write_u16(kIo + kIe, kIrqVBlank);  // IME still off: nothing to take
    EXPECT_EQ(g_runtime_tick.fast, 1u);
    ASSERT_TRUE(kvtest::irq_entries().empty());
    bus_write_u16(kIo + kIme, 1);
    // The write does not enter the handler itself. It takes the inline tick off its fast path, so
    // that the next tick looks for interrupts.
    EXPECT_EQ(g_runtime_tick.fast, 0u);
    EXPECT_TRUE(kvtest::irq_entries().empty());
    runtime_tick(3);
    ASSERT_EQ(kvtest::irq_entries().size(), 1u);
    // The tick's own three cycles pass before the entry: 40 + 3. The CPU was not halted, so no
    // wake-up cycles are added.
    EXPECT_EQ(kvtest::irq_entries()[0].cycles, 43u);
    EXPECT_EQ(kvtest::irq_entries()[0].source, kIrqVBlank);
    EXPECT_EQ(ppu_time(), g_runtime_cycles);
}

TEST_F(BridgeTicks, ReadsTellTheBusWhoIsFetching) {
    g_cpu.r[15] = 0x00000128;
    g_cpu.cpsr = kelvarune::kModeSupervisor | kelvarune::kCpsrT;
    // The read's value is of no interest. It is the access that hands the program counter and the
    // Thumb state to the bus.
    bus_read_u32(0x02000000);
    EXPECT_EQ(m.bus().fetch_pc, 0x128u);
    EXPECT_TRUE(m.bus().bios_readable);
    EXPECT_TRUE(m.bus().fetch_thumb);
    g_cpu.r[15] = 0x08000000;
    g_cpu.cpsr = kelvarune::kModeSystem;
    // Passes the new CPU state on without a read. With the program counter outside the BIOS, the
    // BIOS may no longer be read.
    kelvarune::sync_bios_access();
    EXPECT_FALSE(m.bus().bios_readable);
    EXPECT_FALSE(m.bus().fetch_thumb);
}

TEST_F(BridgeTicks, AReadOverrideReplacesTheValueWhenItAnswers) {
    bus_write_u32(0x03000000, 0xAABBCCDD);
    // Returning 0 keeps the value the bus gave, and returning 1 puts *out in its place. Only a
    // word read of this one address is answered.
    g_runtime_bus_read_override = [](uint32_t, uint32_t address, uint32_t width, uint32_t value, uint32_t* out) {
        if (address != 0x03000000 || width != 4) return 0;
        *out = value ^ 0xFFFFFFFFu;
        return 1;
    };
    EXPECT_EQ(bus_read_u32(0x03000000), 0x55443322u);
    // The same address at another width falls through to memory and gives the low halfword.
    EXPECT_EQ(bus_read_u16(0x03000000), 0xCCDDu);
    // The hook is global and would otherwise change reads in later tests.
    g_runtime_bus_read_override = nullptr;
}

TEST_F(BridgeTicks, WithoutABusReadsAreZeroAndWritesAreLost) {
    bus_write_u32(0x03000000, 7);
    kelvarune::set_active_bus(nullptr);
    EXPECT_EQ(bus_read_u32(0x03000000), 0u);
    bus_write_u32(0x03000000, 9);
    // With no bus there are no wait states to add, so an access costs one cycle.
    EXPECT_EQ(runtime_mem_cycles(0x08000000, 2, 0), 1u);
    kelvarune::set_active_bus(&m.bus());
    // The first value is still there, so the write made without a bus reached no memory.
    EXPECT_EQ(bus_read_u32(0x03000000), 7u);
}

TEST_F(BridgeTicks, ActivationBindsTheWaitTableAndTheCodeView) {
    EXPECT_EQ(runtime_mem_cycles(0x08000000, 2, 0), 5u);
    // A word is two halfword accesses on the cartridge's 16-bit bus: twice two waits plus one
    // cycle.
    EXPECT_EQ(runtime_mem_cycles(0x08000000, 4, 1), 6u);
    bus_write_u16(kIo + kWaitCnt, 0x4317);
    // The table is indexed by the top address byte and holds waits alone. Three waits and the
    // access's own cycle make the 4 that runtime_mem_cycles gives below.
    EXPECT_EQ(g_runtime_waits.nonseq16[8], 3);
    EXPECT_EQ(g_runtime_waits.prefetch_enabled, 1u);
    EXPECT_EQ(runtime_mem_cycles(0x08000000, 2, 0), 4u);
    ASSERT_NE(g_runtime_ram_code_view, nullptr);
    EXPECT_EQ(g_runtime_ram_code_view(0x02000010, 4), m.bus().ewram + 0x10);
    kelvarune::set_active_bus(nullptr);
    // The view function stays installed without a bus and answers null, so its callers have to
    // check the result.
    EXPECT_EQ(g_runtime_ram_code_view(0x02000010, 4), nullptr);
    EXPECT_EQ(g_runtime_waits.nonseq16[8], 4);
    EXPECT_EQ(g_runtime_waits.prefetch_enabled, 0u);
}

TEST_F(BridgeTicks, MultiplyCyclesAreTheInterpretersOwn) {
    // The operands have one to four significant bytes, and the last is a small negative number, so
    // a multiplier that stops early treats it differently when signed.
    for (const uint32_t operand : {0x00000012u, 0x00001234u, 0x00123456u, 0xFF123456u, 0xFFFFFF80u})
        for (const int is_signed : {0, 1})
            for (const uint32_t kind : {0u, 1u, 2u})
                EXPECT_EQ(runtime_mul_cycles(operand, is_signed, kind),
                          static_cast<uint32_t>(armv4t::mul_wait_cycles(operand, is_signed != 0, kind)));
}

// The prefetch correction exactly as the bridge's own description words it, to hold the shared
// wait-table model against.
struct PrefetchModel {
    uint32_t head;
    int32_t delta(uint32_t d, uint32_t pc, bool thumb, uint32_t s, uint32_t nonseq) {
        const uint32_t fetch = pc + (thumb ? 4 : 8);
        // The subtraction is unsigned, so a head below the fetch address wraps to a huge distance.
        // One comparison thus rejects both a head behind the fetch and one 16 or more bytes ahead.
        const bool near = head - fetch < 16;
        const uint32_t ahead = near ? (head - fetch) / 2 : 0;
        const uint32_t limit = 8 - ahead;
        uint32_t acc = s + 1, count = 1;
        // With seven halfwords ahead the limit is 1 and already met. The loop checks only after a
        // pass, so without this condition it would fetch one too many.
        if (d > acc && (!near || ahead != 7)) {
            do {
                acc += s;
                ++count;
            } while (d > acc && count < limit);
        }
        head = fetch + 2 * (count + ahead - 1);
        // The unsigned result wraps and the cast makes it negative. For the first case of the test
        // below, acc goes 2, 3, 4, 5 and count ends at 4, giving 5 - 5 - 5 - (3 - 1) = -7 and a
        // head of 0x08000104 + 6.
        return static_cast<int32_t>(std::max(d, acc) - acc - d - (nonseq - s));
    }
};

TEST_F(BridgeTicks, PrefetchCorrectionAgreesWithItsDescription) {
    g_runtime_waits.prefetch_enabled = 1;
    g_runtime_waits.seq16[8] = 1;
    g_runtime_waits.nonseq16[8] = 3;
    g_runtime_waits.prefetch_head = 0;
    EXPECT_EQ(static_cast<int32_t>(runtime_prefetch_stall_delta(5, 0x08000100, 1)), -7);
    EXPECT_EQ(g_runtime_waits.prefetch_head, 0x0800010Au);
    Lcg rng{11};
    PrefetchModel model{0x08000100};
    // Model and bridge start from one head, because each result depends on the head left by the
    // call before.
    g_runtime_waits.prefetch_head = model.head;
    for (int i = 0; i < 5000; ++i) {
        const uint32_t region = rng.next(8, 13);
        g_runtime_waits.seq16[region] = static_cast<uint8_t>(rng.next(1, 8));
        g_runtime_waits.nonseq16[region] = static_cast<uint8_t>(rng.next(2, 8));
        const bool thumb = rng.next(0, 1) != 0;
        // All addresses lie within 24 bytes, so when a region repeats the fetch is often close to
        // the head and both branches of the model get used.
        const uint32_t pc = (region << 24) + 0x100 + 2 * rng.next(0, 12);
        const uint32_t d = rng.next(1, 40);
        const int32_t want = model.delta(d, pc, thumb, g_runtime_waits.seq16[region], g_runtime_waits.nonseq16[region]);
        // The run stops at the first difference, since a wrong head would carry the error into the
        // cases after it.
        ASSERT_EQ(static_cast<int32_t>(runtime_prefetch_stall_delta(d, pc, thumb)), want) << "case " << i;
        ASSERT_EQ(g_runtime_waits.prefetch_head, model.head) << "case " << i;
    }
    g_runtime_waits.prefetch_head = 0x0800010A;
    // Code outside the cartridge, in work RAM or the BIOS, gets no correction and leaves the head
    // alone, as does a switched-off prefetch.
    EXPECT_EQ(runtime_prefetch_stall_delta(9, 0x03000100, 1), 0u);
    EXPECT_EQ(runtime_prefetch_stall_delta(9, 0x00000100, 0), 0u);
    g_runtime_waits.prefetch_enabled = 0;
    EXPECT_EQ(runtime_prefetch_stall_delta(9, 0x08000100, 1), 0u);
    EXPECT_EQ(g_runtime_waits.prefetch_head, 0x0800010Au);
}

TEST_F(BridgeTicks, TimingContextTextRoundTripsAndRejectsOtherShapes) {
    using kelvarune::RuntimeTimingContext;
    RuntimeTimingContext ctx{123456789012ull, 42, 41, 17, -5};
    EXPECT_EQ(kelvarune::timing_context_text(ctx), "123456789012 42 41 17 -5");
    RuntimeTimingContext back;
    ASSERT_TRUE(kelvarune::parse_timing_context("123456789012 42 41 17 -5", &back, nullptr));
    kelvarune::runtime_restore_timing_values(back);
    // A negative budget is taken over as it stands, without recomputing the horizon, so a capture
    // gives back the same five numbers.
    EXPECT_EQ(g_runtime_tick.event_budget, -5);
    EXPECT_EQ(g_runtime_cycles, 123456789012ull);
    RuntimeTimingContext captured;
    kelvarune::runtime_capture_timing_context(captured);
    EXPECT_EQ(kelvarune::timing_context_text(captured), "123456789012 42 41 17 -5");
    for (const char* bad : {"1 2 3 4", "1 2 3 4 5 6", "1 2 x 4 5", "", "1 2 3 4 5x"}) {
        RuntimeTimingContext untouched{9, 9, 9, 9, 9};
        std::string error;
        EXPECT_FALSE(kelvarune::parse_timing_context(bad, &untouched, &error)) << bad;
        // The output must not be written on failure, not even with the numbers that did parse
        // before the bad one.
        EXPECT_EQ(untouched.cycles, 9u);
        EXPECT_EQ(error, "runtime: timing context needs five numbers");
    }
}

TEST_F(BridgeTicks, RestoringTheTimingContextStartsANewEpoch) {
    // This read and the idle loop after it leave a record and a site behind, so that the checks at
    // the end have something to see cleared.
    bus_read_u16(0x04000006);
    runtime_idle_backedge(0x08000200);
    const uint64_t disturb = g_machine.timing.idle_disturb_epoch;
    // The disturb epoch moves on by one instead of being reset, so a value remembered before the
    // restore cannot match afterwards.
    kelvarune::runtime_restore_timing_context({1000, 3, 3, 0, 200});
    EXPECT_EQ(g_runtime_cycles, 1000u);
    EXPECT_EQ(g_machine.timing.vblank_starts, 3u);
    EXPECT_EQ(g_machine.timing.idle_disturb_epoch, disturb + 1);
    EXPECT_EQ(g_machine.timing.state_epoch, 1u);
    EXPECT_EQ(g_machine.last_mmio_read.addr, 0u);
    EXPECT_EQ(g_machine.last_mmio_read.width, 0u);
    EXPECT_EQ(kelvarune::idle_site_count(), 0u);
}

}  // namespace
