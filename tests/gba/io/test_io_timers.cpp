#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "base/snapshot.h"
#include "gba/audio/gba_audio.h"
#include "gba/io/gba_io.h"
#include "gba/io/gba_io_regs.h"
#include "io_test_bus.h"

namespace {

using gba::GbaIo;

uint32_t tmcnt_l(int i) { return 0x100 + 4 * i; }
uint32_t tmcnt_h(int i) { return 0x102 + 4 * i; }

TEST(IoTimers, PrescaledOverflowReloadsAndInterrupts) {
    GbaIo io;
    io.write16(tmcnt_l(0), 0xFFF0);
    io.write16(tmcnt_h(0), 0x00C1);  // running, IRQ, prescaler 64
    io.tick_timers(1024);
    EXPECT_EQ(io.read16(tmcnt_l(0)), 0xFFF0);
    EXPECT_EQ(io.if_reg(), 0x0008);
    EXPECT_EQ(io.timer_accum[0], 0u);

    GbaIo quiet;
    quiet.write16(tmcnt_l(0), 0xFFF0);
    quiet.write16(tmcnt_h(0), 0x0081);
    quiet.tick_timers(1024 + 63);
    EXPECT_EQ(quiet.read16(tmcnt_l(0)), 0xFFF0);
    EXPECT_EQ(quiet.timer_accum[0], 63u);
    EXPECT_EQ(quiet.if_reg(), 0) << "no IRQ without control bit 6";
}

TEST(IoTimers, WordWriteStartsWithTheNewReload) {
    GbaIo io;
    io.write32(tmcnt_l(0), 0x00C0FFF0);
    EXPECT_EQ(io.timer_reload[0], 0xFFF0);
    EXPECT_EQ(io.timer_control[0], 0x00C0);
    EXPECT_EQ(io.read16(tmcnt_l(0)), 0xFFF0);
    EXPECT_EQ(io.cycles_until_next_timer_event(), 16u);
}

TEST(IoTimers, RestartWhileRunningKeepsTheCounter) {
    GbaIo io;
    io.write16(tmcnt_l(1), 0x1000);
    io.write16(tmcnt_h(1), 0x0080);
    io.tick_timers(5);
    io.write16(tmcnt_l(1), 0x2000);
    io.write16(tmcnt_h(1), 0x0080);
    EXPECT_EQ(io.read16(tmcnt_l(1)), 0x1005);
    EXPECT_EQ(io.read8(tmcnt_l(1)), 0x00) << "byte reads see the reload written since the last tick";
    io.tick_timers(1);
    EXPECT_EQ(io.read8(tmcnt_l(1)), 0x06);
    io.write16(tmcnt_h(1), 0x0000);
    io.write16(tmcnt_h(1), 0x0080);
    EXPECT_EQ(io.read16(tmcnt_l(1)), 0x2000) << "a stop and a start reload";
}

// The distance to the next overflow, worked out from the timers as they stand.
uint32_t overflow_distance(const GbaIo& io) {
    uint32_t best = 0xFFFFFFFF;
    for (int i = 0; i < 4; ++i) {
        const gba::io_reg::TimerControl c = gba::io_reg::decode_timer(io.timer_control[i]);
        if (!c.running || (i > 0 && c.cascade)) continue;
        best = std::min(best, c.prescale * (0x10000u - io.timer_counter[i]) - io.timer_accum[i]);
    }
    return best;
}

// The ticker asks for the next overflow at every step, and the answer is kept between them:
// every change that moves it (ticks, overflows, control and reload writes, stops, a state
// load) must show in the next answer.
TEST(IoTimers, TheNextOverflowFollowsEveryChange) {
    GbaIo io;
    GbaIo other;
    other.write16(tmcnt_l(2), 0xFFFA);
    other.write16(tmcnt_h(2), 0x0080);
    kelvarune::debug::SnapshotWriter state;
    other.serialize(state);
    std::mt19937 rng(5);
    for (int step = 0; step < 3000; ++step) {
        const int timer = static_cast<int>(rng() % 4);
        switch (rng() % 6) {
        case 0:
            io.write16(tmcnt_h(timer), static_cast<uint16_t>(0x80 | (rng() % 8)));
            break;
        case 1:
            io.write16(tmcnt_l(timer), static_cast<uint16_t>(0xF000 | (rng() & 0xFFF)));
            break;
        case 2:
            io.write16(tmcnt_h(timer), 0);
            break;
        case 3: {
            kelvarune::debug::SnapshotReader r(state.data.data(), state.data.size());
            ASSERT_TRUE(io.deserialize(r));
            break;
        }
        default:
            if (io.any_timer_running()) io.tick_timers(std::min<uint32_t>(io.cycles_until_next_timer_event(), 1 + rng() % 5000));
            break;
        }
        if (io.any_timer_running()) {
            ASSERT_EQ(io.cycles_until_next_timer_event(), overflow_distance(io)) << step;
        }
    }
}

TEST(IoTimers, CascadeCountsOverflowsOnly) {
    GbaIo io;
    io.write16(tmcnt_l(0), 0xFF00);
    io.write16(tmcnt_h(0), 0x0080);
    io.write16(tmcnt_l(1), 0xFFFE);
    io.write16(tmcnt_h(1), 0x00C4);
    EXPECT_EQ(io.cycles_until_next_timer_event(), 256u) << "a cascaded timer has no event of its own";
    io.tick_timers(255);
    EXPECT_EQ(io.read16(tmcnt_l(1)), 0xFFFE);
    io.tick_timers(256 * 2 + 1);  // timer 0 overflows 3 times in this call
    EXPECT_EQ(io.read16(tmcnt_l(1)), 0xFFFF);
    EXPECT_EQ(io.if_reg(), 0x0010);
    EXPECT_EQ(io.timer_accum[1], 0u);

    GbaIo zero;
    zero.write16(tmcnt_l(0), 0xFFFE);
    zero.write16(tmcnt_h(0), 0x0084);  // the cascade bit of timer 0 is ignored
    zero.tick_timers(2);
    EXPECT_EQ(zero.read16(tmcnt_l(0)), 0xFFFE);
    EXPECT_EQ(zero.cycles_until_next_timer_event(), 2u);
}

TEST(IoTimers, FastestReloadOverflowsEveryCycle) {
    GbaIo io;
    io.write16(tmcnt_l(2), 0xFFFF);
    io.write16(tmcnt_h(2), 0x00C0);
    io.write16(tmcnt_h(3), 0x0084);
    io.tick_timers(1000);
    EXPECT_EQ(io.read16(tmcnt_l(3)), 1000);
    EXPECT_EQ(io.if_reg(), 0x0020);
}

TEST(IoTimers, NextEventDistance) {
    GbaIo io;
    EXPECT_EQ(io.cycles_until_next_timer_event(), 0xFFFFFFFFu);
    io.write16(tmcnt_l(0), 0x0000);
    io.write16(tmcnt_h(0), 0x0083);  // prescaler 1024
    EXPECT_EQ(io.cycles_until_next_timer_event(), 1024u * 0x10000u);
    io.tick_timers(1000);
    EXPECT_EQ(io.cycles_until_next_timer_event(), 1024u * 0x10000u - 1000u);
    io.write16(tmcnt_l(3), 0xFFFF);
    io.write16(tmcnt_h(3), 0x0081);
    EXPECT_EQ(io.cycles_until_next_timer_event(), 64u);
}

// A cycle-by-cycle model of the four timers, written from the hardware description: each
// cycle the prescaler of every running, uncascaded timer counts, and a cascaded timer counts
// once for every overflow the timer below it had in that same cycle.
struct ReferenceTimers {
    uint16_t reload[4] = {};
    uint16_t counter[4] = {};
    uint16_t control[4] = {};
    uint32_t prescaler[4] = {};
    uint16_t irq = 0;

    static uint32_t divider(uint16_t c) { return c & 3 ? 16u << (2 * (c & 3)) : 1u; }

    void write_control(int i, uint16_t v) {
        if (!(control[i] & 0x80) && (v & 0x80)) {
            counter[i] = reload[i];
            prescaler[i] = 0;
        }
        control[i] = v;
    }
    // A prescaler switched while it holds more than the new divider pays out at once.
    void cycle() {
        uint32_t below_overflows = 0;
        for (int i = 0; i < 4; ++i) {
            uint32_t overflows = 0;
            if (control[i] & 0x80) {
                uint32_t ticks = 0;
                if (i > 0 && (control[i] & 4)) {
                    ticks = below_overflows;
                } else {
                    for (++prescaler[i]; prescaler[i] >= divider(control[i]); prescaler[i] -= divider(control[i]))
                        ++ticks;
                }
                for (; ticks > 0; --ticks) {
                    if (counter[i] != 0xFFFF) {
                        ++counter[i];
                        continue;
                    }
                    counter[i] = reload[i];
                    ++overflows;
                    if (control[i] & 0x40) irq |= static_cast<uint16_t>(8 << i);
                }
            }
            below_overflows = overflows;
        }
    }
};

// Batched ticks, cut at the block's own next-event answer as the core's device tick cuts them,
// agree with the per-cycle model after every step, including mid-run control changes.
TEST(IoTimers, BatchedTicksMatchPerCycleModel) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
        GbaIo io;
        ReferenceTimers ref;
        std::ostringstream history;
        auto reconfigure = [&](int i) {
            const uint16_t reload = static_cast<uint16_t>(pick(4) == 0 ? pick(0x10000) : 0xFFFF - pick(600));
            const uint16_t control = static_cast<uint16_t>(pick(4) | (pick(2) << 2) | (pick(2) << 6) |
                                                           (pick(5) ? 0x80 : 0) | (pick(8) == 0 ? 0x0100 : 0));
            io.write16(tmcnt_l(i), reload);
            io.write16(tmcnt_h(i), control);
            ref.reload[i] = reload;
            ref.write_control(i, control);
            history << " t" << i << "=" << std::hex << reload << "/" << control << std::dec;
        };
        for (int i = 0; i < 4; ++i) reconfigure(i);
        uint64_t now = 0;
        for (int chunk = 0; chunk < 60; ++chunk) {
            if (pick(6) == 0) reconfigure(static_cast<int>(pick(4)));
            uint32_t n = 1 + pick(pick(3) == 0 ? 20000 : 300);
            while (n > 0) {
                const uint32_t next = io.cycles_until_next_timer_event();
                const uint32_t step = next < n ? next : n;
                io.tick_timers(step);
                for (uint32_t c = 0; c < step; ++c) ref.cycle();
                now += step;
                n -= step;
                for (int i = 0; i < 4; ++i)
                    ASSERT_EQ(io.read16(tmcnt_l(i)), ref.counter[i])
                        << "seed " << seed << " timer " << i << " at cycle " << now << history.str();
                ASSERT_EQ(io.if_reg(), ref.irq) << "seed " << seed << " at cycle " << now << history.str();
            }
        }
    }
}

// The overflow interrupt appears exactly on the cycle the next-event answer names.
TEST(IoTimers, OverflowIrqLandsOnTheAnnouncedCycle) {
    const uint16_t controls[] = {0x00C0, 0x00C1, 0x00C2, 0x00C3};
    for (uint16_t control : controls) {
        GbaIo io;
        io.write16(tmcnt_l(0), 0xFFFD);
        io.write16(tmcnt_h(0), control);
        io.tick_timers(17);
        io.write16(0x202, 0xFFFF);
        const uint32_t d = io.cycles_until_next_timer_event();
        io.tick_timers(d - 1);
        EXPECT_EQ(io.if_reg(), 0) << "control " << control;
        io.tick_timers(1);
        EXPECT_EQ(io.if_reg(), 0x0008) << "control " << control;
    }
}

// Timer 0 overflows feed FIFO A, and a FIFO that runs low gets its four words from DMA 1.
TEST(IoTimers, OverflowRefillsAHungrySoundFifo) {
    gba::GbaAudio audio;
    GbaIo io;
    iotest::FlatBus bus(io);
    io.audio = &audio;
    io.bus = &bus;
    for (uint32_t i = 0; i < 64; ++i) bus.mem[0x02000000 + i] = static_cast<uint8_t>(i);
    io.write16(0x082, 0x4B0E);  // FIFO A on timer 0 (both sides, queue reset), FIFO B on timer 1
    io.write32(0x0BC, 0x02000000);
    io.write32(0x0C0, 0x040000A0);
    io.write16(0x0C6, 0xF640);  // enable, IRQ, special timing, 32-bit, repeat, dest fixed
    EXPECT_EQ(io.dma_runs[1], 0u) << "special timing waits for the FIFO";
    io.write16(tmcnt_l(0), 0xFFFF);
    io.write16(tmcnt_h(0), 0x0080);
    io.tick_timers(1);
    EXPECT_EQ(io.dma_runs[1], 1u);
    EXPECT_EQ(audio.fifo_a.count, 4);
    EXPECT_EQ(audio.fifo_a.words[0], 0x03020100u);
    EXPECT_EQ(audio.fifo_a.words[3], 0x0F0E0D0Cu);
    EXPECT_EQ(io.dma_source[1], 0x02000010u);
    EXPECT_EQ(io.if_reg(), 0x0200);
    io.tick_timers(1);
    EXPECT_EQ(audio.fifo_a.count, 3) << "the overflow took a word";
    io.tick_timers(1);
    EXPECT_EQ(audio.fifo_a.count, 7) << "three queued words are too few: refilled";
    EXPECT_EQ(io.dma_runs[1], 2u);
    EXPECT_EQ(audio.fifo_b.count, 0) << "FIFO B listens to timer 1";
}

}  // namespace
