// LCD timing: dots, lines, events and the distance to the next event.
#include <gtest/gtest.h>

#include <vector>

#include "gba/ppu/gba_ppu.h"

namespace {

using gba::GbaPpu;

// One tick() call that returned a non-zero mask. The mask can hold several events, because a long
// call may cross several boundaries.
struct Event {
    uint64_t cycle;  // cycles since the start of the frame when reported
    uint32_t bits;
    bool operator==(const Event& o) const { return cycle == o.cycle && bits == o.bits; }
};

// Lets a failed vector comparison print readable entries. std::hex stays set on a stream, so
// std::dec has to come back before the next cycle count is printed.
std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "{cycle " << e.cycle << ", bits 0x" << std::hex << e.bits << std::dec << "}";
}

// Events of one frame from the timing rules, reported at the end of the call of `chunk`
// cycles in which each boundary falls.
std::vector<Event> expected_frame(uint16_t compare, uint64_t chunk) {
    std::vector<Event> boundaries;
    for (uint32_t line = 0; line < 228; ++line) {
        // HBlank starts at dot 252 (1008 / 4 cycles), and it is expected on the VBlank lines too.
        boundaries.push_back({line * 1232ull + 1008, gba::kPpuHBlankStart});
        const uint32_t next = (line + 1) % 228;
        uint32_t bits = 0;
        if (next == 0) bits |= gba::kPpuNewFrame;
        if (next == 160) bits |= gba::kPpuVBlankStart;
        // The match belongs to the line being entered, so a compare value of 228 or more never
        // produces it.
        if (next == compare) bits |= gba::kPpuVCountMatch;
        boundaries.push_back({(line + 1) * 1232ull, bits});
    }
    std::vector<Event> out;
    for (const Event& b : boundaries) {
        // Rounds up to the end of the call: cycle 1008 in chunks of 1000 is reported at 2000,
        // while a boundary exactly on a chunk end stays there.
        const uint64_t reported = (b.cycle + chunk - 1) / chunk * chunk;
        if (b.bits == 0) continue;
        // Boundaries inside one call share an entry. With chunks of 4096 the HBlanks at 1008, 2240
        // and 3472 all become the entry at 4096.
        if (!out.empty() && out.back().cycle == reported)
            out.back().bits |= b.bits;
        else
            out.push_back({reported, b.bits});
    }
    return out;
}

TEST(PpuTiming, WholeFrameSteppedByNextEvent) {
    GbaPpu ppu;
    std::vector<Event> seen;
    uint64_t now = 0;
    while (now < gba::kCyclesPerFrame) {
        const uint32_t step = ppu.cycles_until_next_event();
        now += step;
        const uint32_t bits = ppu.tick(step, 100);
        // Every step ends exactly on an HBlank start or a line end.
        EXPECT_TRUE(ppu.dot() == 252 || ppu.dot() == 0) << "at cycle " << now;
        if (bits) seen.push_back({now, bits});
    }
    // 228 lines x 1232 cycles. Equality shows that the last step ends on the frame boundary and
    // does not run past it.
    EXPECT_EQ(now, 280896u);
    EXPECT_EQ(seen, expected_frame(100, 1));
    EXPECT_EQ(ppu.line(), 0u);
    EXPECT_EQ(ppu.frame_counter(), 1u);
}

TEST(PpuTiming, OddChunksReportEachEventInTheCallThatCrossesIt) {
    for (uint64_t chunk : {1ull, 3ull, 7ull, 1000ull, 4096ull}) {
        GbaPpu ppu;
        std::vector<Event> seen;
        for (uint64_t now = chunk; now <= gba::kCyclesPerFrame + chunk - 1; now += chunk) {
            const uint32_t bits = ppu.tick(static_cast<uint32_t>(chunk), 0);
            if (bits) seen.push_back({now, bits});
            if (now >= gba::kCyclesPerFrame) break;
        }
        EXPECT_EQ(seen, expected_frame(0, chunk)) << "chunk " << chunk;
    }
}

TEST(PpuTiming, OneCallAcrossAFrameReportsEveryEventOnce) {
    GbaPpu ppu;
    const uint32_t bits = ppu.tick(gba::kCyclesPerFrame, 5);
    EXPECT_EQ(bits, gba::kPpuVBlankStart | gba::kPpuHBlankStart | gba::kPpuVCountMatch | gba::kPpuNewFrame);
    EXPECT_EQ(ppu.line(), 0u);
    EXPECT_EQ(ppu.dot(), 0u);
    EXPECT_EQ(ppu.frame_counter(), 1u);
}

struct TickCase {
    const char* name;
    uint32_t setup;  // cycles ticked from a fresh PPU first
    uint32_t cycles;
    uint16_t compare;
    uint32_t bits;
    // Expected state after the second tick; remainder counts the cycles, 0 to 3, not yet making up
    // a dot.
    uint32_t line, dot, remainder;
};

TEST(PpuTiming, TickCases) {
    const uint32_t hb = gba::kPpuHBlankStart, vb = gba::kPpuVBlankStart, vc = gba::kPpuVCountMatch,
                   nf = gba::kPpuNewFrame;
    const TickCase cases[] = {
        {"three cycles stay on dot 0", 0, 3, 300, 0, 0, 0, 3},
        {"fourth cycle makes a dot", 3, 1, 300, 0, 0, 1, 0},
        {"1008 cycles reach HBlank", 0, 1008, 300, hb, 0, 252, 0},
        {"line 159 to VBlank", 159 * 1232, 1232, 300, vb | hb, 160, 0, 0},
        {"line 159 to VBlank with match", 159 * 1232, 1232, 160, vb | hb | vc, 160, 0, 0},
        {"last dot wraps the frame", 280892, 4, 300, nf, 0, 0, 0},
        {"last dot wraps with match 0", 280892, 4, 0, nf | vc, 0, 0, 0},
        {"HBlank to line end", 1008, 224, 1, vc, 1, 0, 0},
        {"remainder carries into a dot", 1009, 3, 300, 0, 0, 253, 0},
    };
    for (const TickCase& c : cases) {
        GbaPpu ppu;
        // Compare value 300 matches no line, and the events of this setup call are ignored.
        ppu.tick(c.setup, 300);
        EXPECT_EQ(ppu.tick(c.cycles, c.compare), c.bits) << c.name;
        EXPECT_EQ(ppu.line(), c.line) << c.name;
        EXPECT_EQ(ppu.vcount(), c.line) << c.name;
        EXPECT_EQ(ppu.dot(), c.dot) << c.name;
        EXPECT_EQ(ppu.cycle_remainder(), c.remainder) << c.name;
    }
}

TEST(PpuTiming, FrameCounterGrowsAtTheWrap) {
    GbaPpu ppu;
    ppu.tick(280892, 300);
    EXPECT_EQ(ppu.frame_counter(), 0u);
    ppu.tick(4, 300);
    EXPECT_EQ(ppu.frame_counter(), 1u);
}

TEST(PpuTiming, CyclesUntilNextEvent) {
    struct Case {
        uint32_t setup, expected;
    };
    // The distance counts single cycles, including those of an unfinished dot: after 3 cycles 1005
    // remain, not 1008. Past HBlank the next event is the line end, 224 cycles on.
    const Case cases[] = {
        {0, 1008}, {3, 1005}, {4, 1004}, {1007, 1}, {1008, 224}, {1231, 1}, {1232, 1008}, {280892, 4},
    };
    for (const Case& c : cases) {
        GbaPpu ppu;
        ppu.tick(c.setup, 300);
        EXPECT_EQ(ppu.cycles_until_next_event(), c.expected) << "after " << c.setup;
    }
}

TEST(PpuTiming, DispstatStatusBits) {
    GbaPpu ppu;
    ppu.tick(170 * 1232 + 40, 300);  // line 170, dot 10
    // Bit 0 is VBlank, bit 1 HBlank and bit 2 the line match, with the line to compare in the
    // upper byte of the argument.
    EXPECT_EQ(ppu.dispstat_status(170 << 8), 0b101);
    EXPECT_EQ(ppu.dispstat_status(171 << 8), 0b001);
    ppu.tick(1232 * 58 - 40 + 1008, 300);  // line 0, HBlank
    EXPECT_EQ(ppu.line(), 0u);
    EXPECT_EQ(ppu.dispstat_status(0), 0b110);
}

TEST(PpuTiming, ResetClearsTimingAndWhitensFrames) {
    GbaPpu ppu;
    EXPECT_EQ(ppu.live_frame()[0], 0);  // constructed black
    ppu.tick(123457, 300);
    ppu.set_view_margins(8, 8, 0, 0);
    ppu.reset();
    EXPECT_EQ(ppu.line(), 0u);
    EXPECT_EQ(ppu.dot(), 0u);
    EXPECT_EQ(ppu.cycle_remainder(), 0u);
    EXPECT_EQ(ppu.vcount(), 0u);
    EXPECT_EQ(ppu.frame_counter(), 0u);
    EXPECT_FALSE(ppu.frame_ready());
    // The margins are the caller's configuration and survive the reset.
    EXPECT_EQ(ppu.margin_left(), 8u);
    for (size_t i : {size_t{0}, size_t{gba::kFrameBufferBytes - 1}}) {
        EXPECT_EQ(ppu.live_frame()[i], 0xFF);
        EXPECT_EQ(ppu.latched_frame()[i], 0xFF);
    }
}

}  // namespace
