/*
 * Drives the DMA channels of the I/O block against a flat, logging bus and compares the exact
 * sequence of stores with one computed from the source pattern. The addresses and count are set
 * first; the write to the control halfword then either runs the transfer on the spot or arms it
 * for run_timed_dma or run_sound_fifo_dma. Registers are written straight into the block and not
 * through the bus, so the log holds just what the transfers store. Cycle, run and unit counters
 * add up over a block's life, so independent cases build a new one. A second bus with uneven
 * prices pins the cost formula.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gba/io/gba_io.h"
#include "io_test_bus.h"

namespace {

using gba::GbaIo;
using iotest::FlatBus;
using iotest::Store;

// A channel takes 12 bytes: source word, destination word, count halfword, control halfword.
// Channel 3 therefore has them at 0xD4, 0xD8, 0xDC and 0xDE.
uint32_t sad(int ch) { return 0xB0 + 12 * ch; }
uint32_t dad(int ch) { return sad(ch) + 4; }
uint32_t cnt_l(int ch) { return sad(ch) + 8; }
uint32_t cnt_h(int ch) { return sad(ch) + 10; }

// The members point at each other: bus keeps a reference to io, and io is given the address of
// bus. io must stay declared first, and a copied Fixture would still work on the memory of the one
// it came from.
struct Fixture {
    GbaIo io;
    FlatBus bus{io};
    Fixture() {
        io.bus = &bus;
        bus.fill_pattern(0x02000000, 0x400);
        bus.fill_pattern(0x08000000, 0x400);
    }
    // Leaves the control halfword to the caller, so nothing can start before the addresses and the
    // count are in place.
    void program(int ch, uint32_t source, uint32_t dest, uint16_t count) {
        io.write32(sad(ch), source);
        io.write32(dad(ch), dest);
        io.write16(cnt_l(ch), count);
    }
    uint32_t original(uint32_t a, int width) const {
        uint32_t v = 0;
        // Lowest address first, as a little-endian read: the pattern starts 0x01, 0x08, so the
        // halfword at 0x02000000 is 0x0801.
        for (int i = 0; i < width; ++i) v |= uint32_t{pattern_at(a + i)} << (8 * i);
        return v;
    }
    // The pattern as fill_pattern left it, independent of what the transfer did since.
    static uint8_t pattern_at(uint32_t a) {
        const uint32_t base = a & 0xFF000000;
        if (base != 0x02000000 && base != 0x08000000) return 0;
        const uint32_t i = a - base;
        // Must stay the same formula and length as the fill in the constructor. Past 0x400 the
        // sparse memory was never written and reads 0.
        return i < 0x400 ? static_cast<uint8_t>((i * 7 + (i >> 8) + 1) & 0xFF) : 0;
    }
    std::vector<Store> expected(uint32_t src, int src_stride, uint32_t dst, int dst_stride, uint32_t count,
                                int width) const {
        std::vector<Store> out;
        for (uint32_t i = 0; i < count; ++i) {
            out.push_back({dst, original(src, width), width});
            // A downward stride works by wrapping: -4 becomes 0xFFFFFFFC, and adding that modulo
            // 2^32 subtracts 4.
            src += static_cast<uint32_t>(src_stride);
            dst += static_cast<uint32_t>(dst_stride);
        }
        return out;
    }
};

// One row pairs what is written to the registers with what the transfer must make of it. The two
// differ where address bits are dropped: with words, source 0x02000103 is read from 0x02000100,
// and with halfwords 0x08000001 is read from 0x08000000.
struct ImmediateCase {
    const char* name;
    int channel;
    uint32_t sad;
    uint32_t dad;
    uint16_t count;
    uint16_t cnt_h;
    uint32_t first_src;
    int src_stride;
    uint32_t first_dst;
    int dst_stride;
    int width;
    // The enable bit is gone after the run unless repeat (0x0200) is set; the other control bits
    // stay as written.
    uint16_t cnt_h_after;
    uint16_t if_after;
};

TEST(IoDma, ImmediateTransfersCopyUnitByUnit) {
    const ImmediateCase cases[] = {
        {"16-bit increment", 0, 0x02000000, 0x03000000, 4, 0x8000, 0x02000000, 2, 0x03000000, 2, 2, 0x0000, 0},
        {"unaligned halfwords", 3, 0x08000001, 0x02000203, 3, 0x8000, 0x08000000, 2, 0x02000202, 2, 2, 0x0000, 0},
        {"words, source down, dest fixed", 1, 0x02000103, 0x03000011, 5, 0x8000 | 0x0400 | 1 << 7 | 2 << 5,
         0x02000100, -4, 0x03000010, 0, 4, 0x0400 | 1 << 7 | 2 << 5, 0},
        {"source fixed, dest down", 2, 0x02000010, 0x03000100, 3, 0x8000 | 2 << 7 | 1 << 5, 0x02000010, 0,
         0x03000100, -2, 2, 2 << 7 | 1 << 5, 0},
        {"control 3 increments both", 3, 0x02000020, 0x03000000, 3, 0x8000 | 0x0400 | 3 << 7 | 3 << 5,
         0x02000020, 4, 0x03000000, 4, 4, 0x0400 | 3 << 7 | 3 << 5, 0},
        {"interrupt at the end", 2, 0x02000000, 0x03000000, 1, 0xC000, 0x02000000, 2, 0x03000000, 2, 2, 0x4000,
         0x0400},
        {"repeat keeps the enable bit", 1, 0x02000000, 0x03000000, 2, 0x8200, 0x02000000, 2, 0x03000000, 2, 2,
         0x8200, 0},
        {"top address bits ignored", 0, 0xF2000040, 0xF3000000, 2, 0x8400, 0x02000040, 4, 0x03000000, 4, 4,
         0x0400, 0},
    };
    for (const ImmediateCase& c : cases) {
        Fixture f;
        f.program(c.channel, c.sad, c.dad, c.count);
        f.io.write16(cnt_h(c.channel), c.cnt_h);
        EXPECT_EQ(f.bus.log, f.expected(c.first_src, c.src_stride, c.first_dst, c.dst_stride, c.count, c.width))
            << c.name;
        EXPECT_EQ(f.io.read16(cnt_h(c.channel)), c.cnt_h_after) << c.name;
        EXPECT_EQ(f.io.if_reg(), c.if_after) << c.name;
        EXPECT_EQ(f.io.dma_cycles, 2u * c.count + 2u) << c.name << ": every access costs 1 on this bus";
        EXPECT_EQ(f.io.dma_runs[c.channel], 1u) << c.name;
        EXPECT_EQ(f.io.dma_units[c.channel], c.count) << c.name;
        // An immediate run leaves this address where it began: after three halfwords from
        // 0x08000001 it still holds 0x08000001, low bit included. Timed transfers do advance it.
        EXPECT_EQ(f.io.dma_source[c.channel], c.sad & 0x0FFFFFFF) << c.name << ": internal registers set at enable";
        EXPECT_EQ(f.io.dma_dest[c.channel], c.dad) << c.name;
    }
}

// Repeat does not re-arm an immediate transfer: no event runs it again, but the next write that
// enables it, to another destination, starts one.
TEST(IoDma, ImmediateTransferWithRepeatRunsOncePerEnable) {
    Fixture f;
    f.program(1, 0x02000000, 0x03000000, 2);
    f.io.write16(cnt_h(1), 0x8200);
    for (int mode = 1; mode <= 2; ++mode) f.io.run_timed_dma(mode);
    EXPECT_EQ(f.bus.log, f.expected(0x02000000, 2, 0x03000000, 2, 2, 2));
    f.bus.log.clear();
    f.io.write32(dad(1), 0x03000100);
    // Repeat left the enable bit set, so this write changes no control bit and still has to start
    // a transfer. It also reloads the source, which begins at 0x02000000 again.
    f.io.write16(cnt_h(1), 0x8200);
    EXPECT_EQ(f.bus.log, f.expected(0x02000000, 2, 0x03000100, 2, 2, 2));
    EXPECT_EQ(f.io.dma_runs[1], 2u);
}

TEST(IoDma, ZeroCountMeansTheFullLength) {
    Fixture f;
    f.program(0, 0x02000000, 0x03000000, 0);
    // Source control 2 holds the source address, so all 0x4000 reads hit the same halfword while
    // the destination climbs to 0x03007FFE.
    f.io.write16(cnt_h(0), 0x8000 | 2 << 7);
    EXPECT_EQ(f.bus.log.size(), 0x4000u);
    EXPECT_EQ(f.bus.log.back().address, 0x03000000u + 2 * 0x3FFF);

    Fixture g;
    // Channel 3 has a longer full length than channel 0: 0x10000 units instead of 0x4000.
    g.program(3, 0x02000000, 0x03000000, 0);
    g.io.write16(cnt_h(3), 0x8000 | 2 << 7);
    EXPECT_EQ(g.bus.log.size(), 0x10000u);
    EXPECT_EQ(g.io.dma_units[3], 0x10000u);
    EXPECT_EQ(g.io.dma_cycles, 2u * 0x10000u + 2u);
}

TEST(IoDma, ByteWritesAndWordWritesToControl) {
    Fixture f;
    f.program(3, 0x02000000, 0x03000000, 1);
    // 0x0DF is the upper byte of channel 3's control halfword, so this sets the enable bit alone.
    f.io.write8(0x0DF, 0x80);
    EXPECT_EQ(f.io.read16(cnt_h(3)), 0x8000) << "stored";
    EXPECT_TRUE(f.bus.log.empty()) << "but a byte write starts nothing";

    Fixture g;
    g.program(2, 0x02000000, 0x03000000, 0);
    // The count was programmed as 0, so enabling before the lower half is stored would copy the
    // full length and not three units.
    g.io.write32(cnt_l(2), 0x80000003);  // count first, then the enable
    EXPECT_EQ(g.bus.log.size(), 3u);
}

TEST(IoDma, NothingRunsWithoutABus) {
    GbaIo io;
    io.write32(0xD4, 0x02000000);
    io.write32(0xD8, 0x03000000);
    io.write32(0xDC, 0x80000004);
    EXPECT_EQ(io.dma_runs[3], 0u);
    EXPECT_EQ(io.read16(0xDE), 0x8000);
    EXPECT_EQ(io.dma_cycles, 0u);
    // The price comes from the bus, so without one the estimate is 0 and not the fixed 2 cycles.
    EXPECT_EQ(io.dma_transfer_cost(0x08000000, 0x02000000, false, 8), 0u);
}

TEST(IoDma, TimedTransfersRunAtTheirEvent) {
    Fixture f;
    f.program(0, 0x02000000, 0x03000000, 2);
    f.io.write16(cnt_h(0), 0x8000 | 2 << 12);  // HBlank, no repeat
    f.io.write16(cnt_h(1), 0x8000 | 1 << 12);  // VBlank, channel 1 (count 0 would be 0x4000)
    // Written after the enable, and still the transfer moves one unit: the count is taken when the
    // event runs. A count taken at enable would have been 0, the full length.
    f.io.write16(cnt_l(1), 1);
    EXPECT_TRUE(f.bus.log.empty());
    f.io.run_timed_dma(1);
    EXPECT_EQ(f.bus.log.size(), 1u) << "only the VBlank channel";
    f.bus.log.clear();
    f.io.run_timed_dma(2);
    EXPECT_EQ(f.bus.log, f.expected(0x02000000, 2, 0x03000000, 2, 2, 2));
    EXPECT_EQ(f.io.read16(cnt_h(0)), 2 << 12) << "disabled after one run without repeat";
    // Two halfwords move the internal addresses on by 4, while the SAD and DAD registers are not
    // what is checked here.
    EXPECT_EQ(f.io.dma_source[0], 0x02000004u);
    EXPECT_EQ(f.io.dma_dest[0], 0x03000004u);
    // Costs add up across runs: 2 x 1 + 2 for the VBlank unit, then 2 x 2 + 2 for the two HBlank
    // units.
    EXPECT_EQ(f.io.dma_cycles, 4u + 6u);
    f.bus.log.clear();
    f.io.run_timed_dma(2);
    EXPECT_TRUE(f.bus.log.empty());
}

TEST(IoDma, RepeatedHBlankTransferReloadsOrContinues) {
    struct Case {
        uint16_t dest_control;
        uint32_t second_line_dst;
    };
    // Destination control 3 goes back to the programmed address on each run, so the second line
    // lands on 0x03000000 again. Control 0 carries on after the first two words, at 0x03000008.
    for (const Case c : {Case{3, 0x03000000}, Case{0, 0x03000008}}) {
        Fixture f;
        f.program(0, 0x02000000, 0x03000000, 2);
        f.io.write16(cnt_h(0), static_cast<uint16_t>(0xC400 | 2 << 12 | 0x0200 | c.dest_control << 5));
        f.io.run_timed_dma(2);
        f.bus.log.clear();
        f.io.run_timed_dma(2);
        // The source has no reload under repeat: both cases read their second line from
        // 0x02000008.
        EXPECT_EQ(f.bus.log, f.expected(0x02000008, 4, c.second_line_dst, 4, 2, 4)) << "dest control "
                                                                                    << c.dest_control;
        EXPECT_EQ(f.io.read16(cnt_h(0)) & 0x8000, 0x8000) << "repeat stays enabled";
        EXPECT_EQ(f.io.dma_runs[0], 2u);
        EXPECT_EQ(f.io.dma_units[0], 4u);
        // Channel n requests bit 8 + n, so channel 0 gives 0x0100.
        EXPECT_EQ(f.io.if_reg(), 0x0100);
    }
}

TEST(IoDma, TimedSourceControlThreeHoldsTheSource) {
    Fixture f;
    f.program(3, 0x02000010, 0x03000000, 3);
    // Source control 3 holds the address in a timed transfer, whereas the immediate table above
    // expects the same setting to increment.
    f.io.write16(cnt_h(3), 0x8000 | 1 << 12 | 3 << 7);
    f.io.run_timed_dma(1);
    EXPECT_EQ(f.bus.log, f.expected(0x02000010, 0, 0x03000000, 2, 3, 2));
    EXPECT_EQ(f.io.dma_source[3], 0x02000010u);
}

TEST(IoDma, SoundFifoRefill) {
    struct Case {
        const char* name;
        int channel;
        uint16_t cnt_h;
        bool runs;
        int src_stride;
    };
    // 0xB600 is enable, special timing (3 in bits 12-13), word size and repeat. Each refused row
    // lacks one of these or uses a channel without a FIFO: 0xB200 drops the word bit, 0xA600 has
    // timing 2, 0x3600 drops the enable.
    const Case cases[] = {
        {"channel 1", 1, 0xB600, true, 4},
        {"channel 2, source down", 2, 0xB680, true, -4},
        {"source fixed", 1, 0xB700, true, 0},
        {"16-bit never refills", 1, 0xB200, false, 0},
        {"not special timing", 2, 0xA600, false, 0},
        {"disabled", 1, 0x3600, false, 0},
        {"channel 3 has no FIFO", 3, 0xB600, false, 0},
        {"channel 0 has no FIFO", 0, 0xB600, false, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        // A refill ignores both the count of 1 and the incrementing destination control: four
        // words go to the same FIFO address.
        f.program(c.channel, 0x02000100, 0x040000A0, 1);
        f.io.write16(cnt_h(c.channel), c.cnt_h);
        f.bus.log.clear();
        f.io.run_sound_fifo_dma(c.channel);
        if (!c.runs) {
            EXPECT_TRUE(f.bus.log.empty()) << c.name;
            EXPECT_EQ(f.io.dma_runs[c.channel], 0u) << c.name;
            continue;
        }
        EXPECT_EQ(f.bus.log, f.expected(0x02000100, c.src_stride, 0x040000A0, 0, 4, 4)) << c.name;
        // With source control 1 this goes down, from 0x02000100 to 0x020000F0.
        EXPECT_EQ(f.io.dma_source[c.channel], 0x02000100u + 4 * c.src_stride) << c.name;
        EXPECT_EQ(f.io.dma_dest[c.channel], 0x040000A0u) << c.name;
        EXPECT_EQ(f.io.dma_units[c.channel], 4u) << c.name;
        EXPECT_EQ(f.io.dma_cycles, 10u) << c.name;
        EXPECT_EQ(f.io.read16(cnt_h(c.channel)), c.cnt_h) << c.name << ": stays enabled";
    }
}

TEST(IoDma, SoundFifoFallsBackToTheRegistersWhenInternalAddressesAreZero) {
    Fixture f;
    f.program(2, 0x02000041, 0x040000A6, 1);
    f.io.write16(cnt_h(2), 0xB600);
    // Zeroed after the enable, which would otherwise have loaded them. The refill must then take
    // SAD and DAD and align both to words: 0x02000041 becomes 0x02000040 and 0x040000A6 becomes
    // 0x040000A4.
    f.io.dma_source[2] = 0;
    f.io.dma_dest[2] = 0;
    f.io.run_sound_fifo_dma(2);
    EXPECT_EQ(f.bus.log, f.expected(0x02000040, 4, 0x040000A4, 0, 4, 4));
}

// A bus whose costs differ per region and per sequential access, to pin the cost formula.
class PricedBus : public armv4t::Bus {
public:
    uint8_t read8(uint32_t) override { return 0; }
    uint16_t read16(uint32_t) override { return 0; }
    uint32_t read32(uint32_t) override { return 0; }
    void write8(uint32_t, uint8_t) override {}
    void write16(uint32_t, uint16_t) override {}
    void write32(uint32_t, uint32_t) override {}
    // The first access costs 5 in the 0x08 region and 3 elsewhere, a sequential one 2 less, and a
    // word twice as much. Source and destination thus differ in price, so swapped or miscounted
    // terms change the sum.
    int access_cycles(uint32_t addr, uint8_t width, bool sequential) const override {
        const int base = (addr >> 24) == 0x08 ? 5 : 3;
        return (sequential ? base - 2 : base) * (width == 4 ? 2 : 1);
    }
};

TEST(IoDma, TransferCostFormula) {
    GbaIo io;
    PricedBus bus;
    io.bus = &bus;
    // The first unit pays full price on both sides and the other seven pay the sequential price: 2
    // + 8 + 28 = 38.
    EXPECT_EQ(io.dma_transfer_cost(0x08000000, 0x02000000, false, 8), 2u + 5 + 3 + 7 * (3 + 1));
    EXPECT_EQ(io.dma_transfer_cost(0x08000000, 0x02000000, true, 2), 2u + 10 + 6 + 1 * (6 + 2));
    // No units, no cost: the fixed 2 cycles are charged only when something moves.
    EXPECT_EQ(io.dma_transfer_cost(0x08000000, 0x02000000, true, 0), 0u);
    EXPECT_EQ(io.dma_transfer_cost(0x02000000, 0x02000000, false, 1), 2u + 3 + 3);
}

TEST(IoDma, ImplementationName) { EXPECT_STREQ(gba::dma_ram_implementation(), "LLE (per-unit DMA bus service)"); }

}  // namespace
