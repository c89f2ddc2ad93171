// A batch of forced-interpretation slices against the same slices run one by one, on a small
// program in work RAM that counts down across frame ends and VBlank yields, writes the battery
// save, counts down again and halts. Inside every batch nothing the session looks at between
// slices (frame, halt, dirty save) may change before its last slice, each batch must end where
// the single slices stand after as many steps, and between those stops batches run to their limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "gba/ppu/gba_ppu.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/runtime_arm.h"
#include "runtime/session/session_slice.h"
#include "support/machine/bridge_machine.h"

namespace {

constexpr uint32_t kCode = 0x03000000;
constexpr uint32_t kSram = 0x0E000000;
constexpr uint32_t kHaltCnt = 0x04000301;

constexpr uint32_t kProgram[] = {
    0xE3A00802,  // mov r0, #0x20000
    0xE2500001,  // subs r0, r0, #1
    0x1AFFFFFD,  // bne the subs
    0xE5C21000,  // strb r1, [r2]: the save is dirty
    0xE3A00902,  // mov r0, #0x8000
    0xE2500001,  // subs r0, r0, #1
    0x1AFFFFFD,  // bne the subs
    0xE5C43000,  // strb r3, [r4]: halt, with no interrupt enabled
    0xEAFFFFFE,  // b .
};

// Enough steps to run the program and a few halted frames after it.
constexpr uint64_t kSteps = 2 * 0x20000 + 2 * 0x8000 + 16;

// What the session's loop sees after a slice, and the guest state behind it.
struct Seen {
    uint64_t frame;
    bool halted;
    bool dirty;
    bool operator==(const Seen& o) const { return frame == o.frame && halted == o.halted && dirty == o.dirty; }
};

struct Stand {
    kelvarune::SliceCounters counters;
    Seen seen;
    uint32_t r[16];
    uint32_t cpsr;
    uint64_t cycles;
};

class SliceRunBatch : public testing::Test {
protected:
    void SetUp() override { g_force_interp = true; }
    void TearDown() override { g_force_interp = false; }

    static void boot(kvtest::BridgeMachine& m) {
        std::memset(&g_cpu, 0, sizeof g_cpu);
        g_cpu.cpsr = 0x1F;
        g_cpu.r[15] = kCode;
        g_cpu.r[1] = 0x5A;
        g_cpu.r[2] = kSram;
        g_cpu.r[4] = kHaltCnt;
        m.bus().save.configure_sram(0x8000);
        for (size_t i = 0; i < std::size(kProgram); ++i) bus_write_u32(kCode + 4 * i, kProgram[i]);
        g_runtime_cycles = 0;
    }

    static Seen seen(kvtest::BridgeMachine& m) {
        return {m.ppu().frame_counter(), m.bus().io.halted, m.bus().save.dirty};
    }

    static Stand stand(kvtest::BridgeMachine& m, const kelvarune::GuestSlicer& s) {
        Stand st{s.counters(), seen(m), {}, g_cpu.cpsr, g_runtime_cycles};
        std::memcpy(st.r, g_cpu.r, sizeof st.r);
        return st;
    }

    static void expect_same(const Stand& a, const Stand& b, uint64_t at) {
        EXPECT_EQ(a.counters.steps, b.counters.steps) << at;
        EXPECT_EQ(a.counters.halted_slices, b.counters.halted_slices) << at;
        EXPECT_EQ(a.counters.halted_cycles, b.counters.halted_cycles) << at;
        EXPECT_EQ(a.counters.last_slice_idle_cycles, b.counters.last_slice_idle_cycles) << at;
        EXPECT_EQ(a.counters.sync_frame, b.counters.sync_frame) << at;
        EXPECT_TRUE(a.seen == b.seen) << at;
        EXPECT_EQ(0, std::memcmp(a.r, b.r, sizeof a.r)) << at;
        EXPECT_EQ(a.cpsr, b.cpsr) << at;
        EXPECT_EQ(a.cycles, b.cycles) << at;
    }
};

TEST_F(SliceRunBatch, EndsWhereTheSingleSlicesStand) {
    for (const uint64_t limit : {uint64_t{2}, uint64_t{1000}, std::numeric_limits<uint64_t>::max()}) {
        SCOPED_TRACE(limit);
        std::vector<Stand> batches;
        {
            kvtest::BridgeMachine m;
            kelvarune::GuestSlicer slicer(m.bus(), m.ppu());
            boot(m);
            while (slicer.counters().steps < kSteps) {
                const uint64_t before = slicer.counters().steps;
                const uint64_t ran = slicer.run_batch(std::min(limit, kSteps - before));
                ASSERT_GE(ran, 1u);
                ASSERT_LE(ran, limit);
                ASSERT_EQ(slicer.counters().steps, before + ran);
                batches.push_back(stand(m, slicer));
            }
        }
        // Up to the save write, batches end only at their limit, frame ends and VBlank yields;
        // a dirty save (never flushed here) runs the rest slice by slice.
        size_t clean = 0;
        while (clean < batches.size() && !batches[clean].seen.dirty) ++clean;
        ASSERT_LT(clean, batches.size()) << "the program wrote its save";
        EXPECT_LE(clean, batches[clean].counters.steps / limit + 16) << "slices ran in batches";
        kvtest::BridgeMachine m;
        kelvarune::GuestSlicer slicer(m.bus(), m.ppu());
        boot(m);
        bool wrote = false, halted = false;
        uint64_t frames = 0;
        for (const Stand& end : batches) {
            const Seen start = seen(m);
            while (slicer.counters().steps + 1 < end.counters.steps) {
                slicer.run();
                ASSERT_TRUE(seen(m) == start) << "changed inside a batch at step " << slicer.counters().steps;
            }
            slicer.run();
            expect_same(end, stand(m, slicer), end.counters.steps);
            wrote = wrote || end.seen.dirty;
            halted = halted || end.seen.halted;
            frames = end.seen.frame;
        }
        EXPECT_TRUE(wrote && halted) << "the program ran to its halt";
        EXPECT_GE(frames, 3u);
    }
}

}  // namespace
