/*
 * Checks the table of memory wait states, how the control registers change it, and the cycle
 * counts and prefetch results worked out from it. The table is indexed by the top byte of the
 * address and holds waits, while an access costs one cycle more than its wait. A test starts from
 * power-on values, applies register writes to its own copy and then reads costs back. The prefetch
 * tests also set and check the head address, which the stall calculation moves forward.
 */
#include "gba/gba_waitstates.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Expected waits of one region: first (n) and sequential (s) accesses, 16 and 32 bits wide.
struct RegionCosts {
    uint32_t region;
    uint8_t n16, s16, n32, s32;
};

void expect_region(const RuntimeWaitTable& t, const RegionCosts& c) {
    EXPECT_EQ(t.nonseq16[c.region], c.n16) << "region " << c.region;
    EXPECT_EQ(t.seq16[c.region], c.s16) << "region " << c.region;
    EXPECT_EQ(t.nonseq32[c.region], c.n32) << "region " << c.region;
    EXPECT_EQ(t.seq32[c.region], c.s32) << "region " << c.region;
}

RuntimeWaitTable fresh() {
    RuntimeWaitTable t;
    // A recognisable fill, so an entry that waits_reset() leaves unwritten shows up as 0xCD
    // instead of passing as zero.
    std::memset(&t, 0xCD, sizeof t);
    gba::waits_reset(t);
    return t;
}

}  // namespace

TEST(WaitStates, PowerOnCostsPerRegion) {
    const RuntimeWaitTable t = fresh();
    // On the 16-bit cartridge bus a 32-bit access is two transfers, and the table leaves out the
    // one cycle that any access costs. Region 8 with n = 4 and s = 2 gives 4 + 2 + 1 = 7 first and
    // 2 + 2 + 1 = 5 sequential.
    const RegionCosts regions[] = {
        {0x00, 0, 0, 0, 0}, {0x01, 0, 0, 0, 0}, {0x02, 2, 2, 5, 5},   {0x03, 0, 0, 0, 0},
        {0x04, 0, 0, 0, 0}, {0x05, 0, 0, 1, 1}, {0x06, 0, 0, 1, 1},   {0x07, 0, 0, 0, 0},
        {0x08, 4, 2, 7, 5}, {0x09, 4, 2, 7, 5}, {0x0A, 4, 4, 9, 9},   {0x0B, 4, 4, 9, 9},
        {0x0C, 4, 8, 13, 17}, {0x0D, 4, 8, 13, 17}, {0x0E, 4, 4, 9, 9}, {0x0F, 4, 4, 9, 9},
    };
    for (const RegionCosts& c : regions) expect_region(t, c);
    EXPECT_EQ(t.prefetch_enabled, 0u);
    EXPECT_EQ(t.prefetch_head, 0u);
}

TEST(WaitStates, PowerOnAccessCycles) {
    const RuntimeWaitTable t = fresh();
    struct Case {
        uint32_t address;
        uint8_t width;
        bool sequential;
        int cycles;
    };
    // Cycles are the wait plus one. Region 0x0E is the exception at 32 bits: it costs 4 + 1 = 5,
    // not the 9 + 1 its 32-bit entry would give. Addresses from 0x10000000 up are outside the
    // table and cost one cycle.
    const Case cases[] = {
        {0x08000000, 2, false, 5}, {0x08000000, 2, true, 3}, {0x08000000, 4, false, 8}, {0x08000000, 4, true, 6},
        {0x0E000000, 4, true, 5},  {0x0E000000, 1, false, 5}, {0x02000000, 2, false, 3}, {0x02000000, 4, true, 6},
        {0x03000000, 4, false, 1}, {0x03007FFC, 1, true, 1},  {0x00000000, 4, false, 1}, {0x04000000, 2, false, 1},
        {0x07000000, 4, false, 1}, {0x05000000, 2, false, 1}, {0x06000000, 4, true, 2},  {0x10000000, 4, false, 1},
        {0xFFFFFFFF, 2, true, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gba::waits_access_cycles(t, c.address, c.width, c.sequential), c.cycles)
            << std::hex << c.address << " width " << int{c.width} << " seq " << c.sequential;
    }
}

TEST(WaitStates, WaitcntSetsCartridgeAndSramCosts) {
    RuntimeWaitTable t = fresh();
    // Read from the low end, 0x4317 holds 3 for SRAM (8 waits), 1 and 1 for region 8 (n = 3, s =
    // 1), 0 and 0 for region A (4, 4), 3 and 0 for region C (8, 8), and bit 14 for prefetch.
    gba::waits_apply_waitcnt(t, 0x4317);
    const RegionCosts regions[] = {
        {0x08, 3, 1, 5, 3}, {0x09, 3, 1, 5, 3}, {0x0A, 4, 4, 9, 9},     {0x0B, 4, 4, 9, 9},
        {0x0C, 8, 8, 17, 17}, {0x0D, 8, 8, 17, 17}, {0x0E, 8, 8, 17, 17}, {0x0F, 8, 8, 17, 17},
        {0x02, 2, 2, 5, 5},
    };
    for (const RegionCosts& c : regions) expect_region(t, c);
    EXPECT_EQ(t.prefetch_enabled, 1u);
    EXPECT_EQ(gba::waits_access_cycles(t, 0x0E001234, 4, false), 9);
}

TEST(WaitStates, WaitcntEveryFieldValue) {
    // Each 2-bit first-access field and each second-access bit, one wait state at a time.
    const uint8_t n_of[4] = {4, 3, 2, 8};
    const uint8_t s_of[3][2] = {{2, 1}, {4, 1}, {8, 1}};
    // Bit positions of the first-access and second-access fields for regions 8, A and C; each
    // setting also covers the region after it.
    const int n_shift[3] = {2, 5, 8}, s_bit[3] = {4, 7, 10};
    for (uint32_t ws = 0; ws < 3; ++ws) {
        for (uint16_t nf = 0; nf < 4; ++nf) {
            for (uint16_t sf = 0; sf < 2; ++sf) {
                RuntimeWaitTable t = fresh();
                // For ws = 1, nf = 2, sf = 1 this is 0x40 | 0x80 = 0xC0. Regions A and B then have
                // n = 2 and s = 1, so 32-bit accesses take 5 cycles first and 4 sequential.
                gba::waits_apply_waitcnt(t, static_cast<uint16_t>(nf << n_shift[ws] | sf << s_bit[ws]));
                const uint8_t n = n_of[nf], s = s_of[ws][sf];
                // A 32-bit access is two 16-bit ones: (N + 1) + (S + 1) cycles, or 2 x (S + 1).
                for (uint32_t region = 0x08u + 2 * ws; region < 0x0Au + 2 * ws; ++region) {
                    expect_region(t, {region, n, s, static_cast<uint8_t>(n + s + 1), static_cast<uint8_t>(2 * s + 1)});
                    EXPECT_EQ(gba::waits_access_cycles(t, region << 24, 4, false), (n + 1) + (s + 1));
                    EXPECT_EQ(gba::waits_access_cycles(t, region << 24, 4, true), 2 * (s + 1));
                }
            }
        }
    }
}

TEST(WaitStates, WaitcntLeavesTheLowRegionsAndTheHeadAlone) {
    RuntimeWaitTable t = fresh();
    // Moves region 2 away from its power-on cost, so a WAITCNT write that restored the defaults
    // there would be noticed.
    gba::waits_apply_memctl(t, 0x0E000020);
    t.prefetch_head = 0x08000123;
    const RuntimeWaitTable before = t;
    gba::waits_apply_waitcnt(t, 0x7FFF);
    // Eight one-byte entries: regions 0 to 7.
    EXPECT_EQ(std::memcmp(t.nonseq16, before.nonseq16, 8), 0);
    EXPECT_EQ(std::memcmp(t.seq32, before.seq32, 8), 0);
    EXPECT_EQ(t.prefetch_head, 0x08000123u);
}

TEST(WaitStates, MemoryControlSetsTheEwramWait) {
    RuntimeWaitTable t = fresh();
    // The wait is 15 minus bits 24-27: 0xE gives 1, 0xD gives 2 and 0 gives 15. The 32-bit cost is
    // twice that plus one.
    EXPECT_TRUE(gba::waits_apply_memctl(t, 0x0E000020));
    expect_region(t, {0x02, 1, 1, 3, 3});
    EXPECT_EQ(gba::waits_access_cycles(t, 0x02000000, 2, false), 2);
    EXPECT_TRUE(gba::waits_apply_memctl(t, 0x0D000020));
    expect_region(t, {0x02, 2, 2, 5, 5});
    // The value 0xF, which would mean no wait, is refused: the call returns false and the previous
    // cost stays.
    EXPECT_FALSE(gba::waits_apply_memctl(t, 0x0F000000));
    expect_region(t, {0x02, 2, 2, 5, 5});
    EXPECT_TRUE(gba::waits_apply_memctl(t, 0x00000000));
    expect_region(t, {0x02, 15, 15, 31, 31});
}

TEST(WaitStates, CodeFetchWaitsAreRawBytes) {
    RuntimeWaitTable t = fresh();
    // The third argument selects 16-bit fetches and the fourth sequential ones. Unlike
    // waits_access_cycles(), the result does not include the extra cycle.
    EXPECT_EQ(gba::waits_code(t, 0x08000000, true, false), 4);
    EXPECT_EQ(gba::waits_code(t, 0x08000000, true, true), 2);
    EXPECT_EQ(gba::waits_code(t, 0x08000000, false, false), 7);
    EXPECT_EQ(gba::waits_code(t, 0x08000000, false, true), 5);
    EXPECT_EQ(gba::waits_code(t, 0x03000000, false, false), 0);
    EXPECT_EQ(gba::waits_code(t, 0x10000000, false, false), 0);
}

TEST(WaitStates, BothSpellingsNameTheSameBytes) {
    RuntimeWaitTable t = fresh();
    // Four different values, so two swapped entries would show. The results are one higher than
    // what is stored.
    t.n16[8] = 11;
    t.s16[8] = 12;
    t.n32[8] = 13;
    t.s32[8] = 14;
    EXPECT_EQ(gba::waits_access_cycles(t, 0x08000000, 2, false), 12);
    EXPECT_EQ(gba::waits_access_cycles(t, 0x08000000, 2, true), 13);
    EXPECT_EQ(gba::waits_access_cycles(t, 0x08000000, 4, false), 14);
    EXPECT_EQ(gba::waits_access_cycles(t, 0x08000000, 4, true), 15);
}

TEST(WaitStates, GlobalTableStartsAtPowerOn) {
    const RuntimeWaitTable t = fresh();
    // Holds only while nothing in the process has changed the global table; the tests in this file
    // work on local copies.
    EXPECT_EQ(std::memcmp(&g_runtime_waits, &t, sizeof t), 0);
}

namespace {

// Region 8 with s = 1 and n = 3 (WAITCNT 0x4014), prefetch on.
RuntimeWaitTable prefetching() {
    RuntimeWaitTable t = fresh();
    gba::waits_apply_waitcnt(t, 0x4014);
    return t;
}

}  // namespace

TEST(Prefetch, FarHeadFillsWhileTheDataAccessRuns) {
    RuntimeWaitTable t = prefetching();
    ASSERT_EQ(t.seq16[8], 1);
    ASSERT_EQ(t.nonseq16[8], 3);
    // Too far from the fetch address to be of use, so filling restarts at pc + 4 = 0x08000104.
    t.prefetch_head = 0x08200000;
    // The result is max(c, acc) - acc + s - n. Here acc runs 2, 3, 4, 5 and reaches the 5 cycles
    // after four halfwords: 5 - 5 + 1 - 3 = -2. A negative result means that the access gains
    // time. The head ends on the fourth halfword, 0x08000104 + 2 x 3.
    EXPECT_EQ(gba::waits_prefetch_stall(t, 5, 0x08000100, true), -2);
    EXPECT_EQ(t.prefetch_head, 0x0800010Au);
}

TEST(Prefetch, FullBufferFetchesNothingMore) {
    RuntimeWaitTable t = prefetching();
    // Seven halfwords ahead leaves room for a single one, so acc stays at 2 however long the
    // access lasts.
    t.prefetch_head = 0x08000104 + 14;
    EXPECT_EQ(gba::waits_prefetch_stall(t, 9, 0x08000100, true), 9 - 2 + 1 - 3);
    EXPECT_EQ(t.prefetch_head, 0x08000104u + 14);
}

TEST(Prefetch, PartlyFilledBufferFillsOnlyToEightHalfwords) {
    RuntimeWaitTable t = prefetching();
    t.prefetch_head = 0x08000108 + 6;  // ARM: fetch = pc + 8, 3 halfwords ahead
    // acc 2, 3, 4, 5, 6 stops at count 5 = 8 - 3 although cycles are not used up.
    EXPECT_EQ(gba::waits_prefetch_stall(t, 20, 0x08000100, false), 20 - 6 + 1 - 3);
    EXPECT_EQ(t.prefetch_head, 0x08000108u + 2 * (3 + 5 - 1));
}

TEST(Prefetch, ShortAccessFetchesOneHalfword) {
    RuntimeWaitTable t = prefetching();
    t.prefetch_head = 0;
    // One cycle is less than the first halfword needs, yet that halfword is still counted in full.
    EXPECT_EQ(gba::waits_prefetch_stall(t, 1, 0x08000100, true), 2 - 2 + 1 - 3);  // max(c, acc) = acc
    EXPECT_EQ(t.prefetch_head, 0x08000104u);
}

TEST(Prefetch, OutsideTheCartridgeOrDisabledNothingChanges) {
    RuntimeWaitTable t = prefetching();
    t.prefetch_head = 0x1234;
    // Code running outside the cartridge ROM gets its cycles back unchanged, and the head must not
    // move. Region 0x0E counts as outside, although WAITCNT sets its cost.
    EXPECT_EQ(gba::waits_prefetch_stall(t, 5, 0x03000100, true), 5);
    EXPECT_EQ(gba::waits_prefetch_stall(t, 5, 0x00000100, false), 5);
    EXPECT_EQ(gba::waits_prefetch_stall(t, 5, 0x0E000100, false), 5);
    EXPECT_EQ(t.prefetch_head, 0x1234u);
    t.prefetch_enabled = 0;
    EXPECT_EQ(gba::waits_prefetch_stall(t, 5, 0x08000100, true), 5);
    EXPECT_EQ(t.prefetch_head, 0x1234u);
}
