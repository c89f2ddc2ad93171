/*
 * Checks how the finder resolves jumps through tables, using functions of one guest program whose
 * labels give the expected addresses. Apart from the word-table cases, the Tables tests call
 * discover_one, which traces a single function and leaves what it hands on in the pending seed
 * lists, where it can be read before anything consumes it. Tables, data ranges and counters are
 * then compared with the labels. The last test needs no guest program and checks slot offsets of
 * decoded block transfers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "armv4t/arm_decode.h"
#include "runtime/recompiler/function_trace.h"
#include "table_cases.h"

namespace kelvarune {
namespace {

using kvtest::GuestFixture;

// GoogleTest builds the fixture anew for each test, and a fatal failure in SetUp keeps the body
// from running, so the bodies look up labels without checking the program again.
class Tables : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fx.ok()) << "guest program finder_tables is not built"; }
    GuestFixture fx{"finder_tables"};
};

TEST_F(Tables, WordTablesAreSeededOrCountedAsRejected) {
    for (const kvtest::WordTableCase& c : kvtest::word_table_cases()) {
        SCOPED_TRACE(c.function);
        FunctionFinder f = kvtest::trace_case(fx, c);
        ASSERT_EQ(f.functions.size(), 1u);
        EXPECT_EQ(f.stats.table_register_jumps, 1u);
        // The verdicts EMIT, overlap and reject each expect a different one of the three counters
        // to reach 1; any other string would expect all three to stay 0.
        const bool accepted = std::string(c.verdict) == "EMIT";
        EXPECT_EQ(f.stats.jump_tables_accepted, accepted ? 1u : 0u);
        EXPECT_EQ(f.stats.tables_rejected_overlap, std::string(c.verdict) == "overlap" ? 1u : 0u);
        EXPECT_EQ(f.stats.tables_rejected_unbounded, std::string(c.verdict) == "reject" ? 1u : 0u);
        EXPECT_EQ(f.stats.jump_table_entries, c.seeds.size());
        EXPECT_TRUE(f.examined_table_bases.count(fx.at(c.base)));
        ASSERT_EQ(f.pending_target_seeds.size(), c.seeds.size());
        for (size_t i = 0; i < c.seeds.size(); ++i) {
            const FunctionSeed& s = f.pending_target_seeds[i];
            EXPECT_EQ(s.address, fx.at(c.seeds[i].label));
            EXPECT_EQ(s.mode, c.seeds[i].mode);
            EXPECT_EQ(s.speculative, 0);
            char name[64];
            // Eight uppercase hex digits, then at least two decimal ones: entry 3 of a table at
            // 0x08000120 is autojt_08000120_03.
            std::snprintf(name, sizeof name, "autojt_%08X_%02u", fx.at(c.base), static_cast<unsigned>(i));
            EXPECT_EQ(s.name, name);
        }
        if (!accepted) {
            EXPECT_TRUE(f.jump_tables.empty());
            continue;
        }
        ASSERT_EQ(f.jump_tables.size(), 1u);
        const JumpTable& t = f.jump_tables[0];
        EXPECT_EQ(t.base, fx.at(c.base));
        EXPECT_EQ(t.entry_size, 4u);
        EXPECT_EQ(t.count, c.seeds.size());
        EXPECT_EQ(t.site, fx.at(c.site));
        EXPECT_EQ(t.exchange, c.exchange ? 1 : 0);
        EXPECT_EQ(t.bounded, c.bound ? 1 : 0);
        // An accepted table's bytes become the newest data range, with an exclusive end: three
        // word entries cover base to base + 12.
        const DataRange& r = f.data_ranges.back();
        EXPECT_EQ(r.start, t.base);
        EXPECT_EQ(r.end, t.base + 4 * t.count);
        EXPECT_EQ(r.reason, "auto jump_table");
    }
}

TEST_F(Tables, ATableBaseIsExaminedOnce) {
    FunctionFinder f = fx.finder();
    f.discover_one(fx.at("arm_bounded"), CpuMode::Arm, "", 0, false);
    // Emptied between the traces, so that anything pending at the end can come only from the
    // second function.
    f.pending_target_seeds.clear();
    f.discover_one(fx.at("arm_bounded_again"), CpuMode::Arm, "", 0, false);
    EXPECT_EQ(f.stats.table_register_jumps, 2u);
    EXPECT_EQ(f.stats.jump_tables_accepted, 1u);
    EXPECT_TRUE(f.pending_target_seeds.empty());
}

// The jump still marks the function as indirect, but no table is examined. The function ends after
// the load, and the instruction behind it becomes a call target instead of part of the body.
TEST_F(Tables, LoadStraightIntoPcIsNotATable) {
    FunctionFinder f = fx.finder();
    f.discover_one(fx.at("arm_ldr_pc"), CpuMode::Arm, "", 0, false);
    ASSERT_EQ(f.functions.size(), 1u);
    EXPECT_EQ(f.stats.table_register_jumps, 0u);
    EXPECT_TRUE(f.examined_table_bases.empty());
    EXPECT_TRUE(f.pending_target_seeds.empty());
    EXPECT_EQ(f.functions[0].has_indirect, 1);
    EXPECT_EQ(f.functions[0].end, fx.at("arm_ldr_pc+8"));  // the fall-through is handed on
    EXPECT_EQ(f.functions[0].call_targets, std::vector<uint32_t>{fx.at("arm_ldr_pc+8")});
}

TEST_F(Tables, CompareBoundsReachBranchTargets) {
    FunctionFinder f = fx.finder();
    f.discover_one(fx.at("arm_bcc_zero"), CpuMode::Arm, "", 0, false);
    // After CMP with 0 the carry is set, so BCC is never taken and its target learns no register
    // range.
    EXPECT_FALSE(f.seed_bounds.count(fx.at("arm_case0"))) << "CMP #0 + BCC bounds nothing";
    ASSERT_TRUE(f.seed_bounds.count(fx.at("arm_case1")));
    EXPECT_EQ(f.seed_bounds.at(fx.at("arm_case1")).reg, 2);
    EXPECT_EQ(f.seed_bounds.at(fx.at("arm_case1")).bound, 3u);
}

TEST_F(Tables, RecordsOfCodePointersGiveSpeculativeSeeds) {
    FunctionFinder f = fx.finder();
    f.discover_one(fx.at("arm_records"), CpuMode::Arm, "", 0, false);
    EXPECT_EQ(f.stats.table_register_jumps, 1u);
    EXPECT_TRUE(f.jump_tables.empty());
    ASSERT_EQ(f.pending_reference_seeds.size(), 2u);  // arm_case0 has no prologue
    EXPECT_EQ(f.pending_reference_seeds[0].address, fx.at("arm_prologue_a"));
    EXPECT_EQ(f.pending_reference_seeds[1].address, fx.at("arm_prologue_b"));
    EXPECT_EQ(f.pending_reference_seeds[1].speculative, 1);
    EXPECT_EQ(f.stats.reference_seeds, 2u);
}

TEST_F(Tables, ThumbRelativeTableTargetsBecomeBlocksAndResumePoints) {
    FunctionFinder f = fx.finder();
    f.discover_one(fx.at("thumb_relative"), CpuMode::Thumb, "", 0, false);
    ASSERT_EQ(f.functions.size(), 1u);
    const Function& fn = f.functions[0];
    EXPECT_EQ(fn.end, fx.at("thumb_rel_add+2"));
    const std::vector<uint32_t> targets = {fx.at("thumb_rel_0"), fx.at("thumb_rel_1"), fx.at("thumb_rel_2"),
                                           fx.at("thumb_rel_3")};
    EXPECT_EQ(fn.resume_points, targets);
    // The function proper stops after the two-byte ADD, and the case bodies hang on it as separate
    // blocks, cut where the next target or the default code starts.
    ASSERT_EQ(fn.blocks.size(), 4u);
    EXPECT_EQ(fn.blocks[0].start, fx.at("thumb_rel_0"));
    EXPECT_EQ(fn.blocks[0].end, fx.at("thumb_rel_1"));
    EXPECT_EQ(fn.blocks[2].end, fx.at("thumb_rel_3"));  // ends at its B
    EXPECT_EQ(fn.blocks[3].end, fx.at("thumb_rel_default"));
    ASSERT_EQ(f.jump_tables.size(), 1u);
    EXPECT_EQ(f.jump_tables[0].base, fx.at("rel_table"));
    EXPECT_EQ(f.jump_tables[0].entry_size, 1u);
    EXPECT_EQ(f.jump_tables[0].count, 4u);
    EXPECT_EQ(f.jump_tables[0].site, fx.at("thumb_rel_add"));
    EXPECT_EQ(f.stats.jump_table_entries, 4u);
    EXPECT_EQ(f.data_ranges.back().reason, "auto Thumb relative jump_table");
}

// One bad entry discards the whole table: the other entries give no blocks either, though the
// register jump is still counted.
TEST_F(Tables, RelativeTableWithAnEntryIntoItselfIsDropped) {
    FunctionFinder f = fx.finder();
    f.discover_one(fx.at("thumb_relative_bad"), CpuMode::Thumb, "", 0, false);
    ASSERT_EQ(f.functions.size(), 1u);
    EXPECT_TRUE(f.functions[0].blocks.empty());
    EXPECT_TRUE(f.functions[0].resume_points.empty());
    EXPECT_TRUE(f.jump_tables.empty());
    EXPECT_EQ(f.stats.table_register_jumps, 1u);
}

TEST_F(Tables, RegisteredRelativeTableTakesThePlaceOfTheAutomaticOne) {
    FunctionFinder f = fx.finder();
    // Thumb code reads PC as the instruction's address plus 4, so the table's offsets count from
    // thumb_rel_add + 4. Registered before the trace, which has to find it there.
    f.add_thumb_relative_table(fx.at("rel_table"), 1, 4, fx.at("thumb_rel_add") + 4);
    f.discover_one(fx.at("thumb_relative"), CpuMode::Thumb, "", 0, false);
    ASSERT_EQ(f.functions.size(), 1u);
    EXPECT_EQ(f.functions[0].blocks.size(), 4u);
    EXPECT_TRUE(f.jump_tables.empty());
    ASSERT_EQ(f.data_ranges.size(), 1u);
    EXPECT_EQ(f.data_ranges[0].reason, "Thumb relative jump_table");
    EXPECT_EQ(f.data_ranges[0].end, fx.at("rel_table") + 4);
}

TEST(SlotOffsets, BlockTransferWordsRelativeToTheBase) {
    // Offsets are in bytes from the base before the transfer, or from the updated base if
    // after_writeback is set. STMDB of R4 and LR stores LR at -4 from the old SP; SP drops by 8,
    // so LR is at -4 + 8 = 4 from the new one. With an empty list the base still counts 64 bytes,
    // so LDMDA finds R15 at -64 + 4 = -60.
    struct Case {
        uint32_t word;  // ARM LDM/STM
        uint8_t reg;
        bool after_writeback;
        bool found;
        int32_t offset;
    } cases[] = {
        {0xE92D4010u, 14, true, true, 4},    // stmdb sp!, {r4, lr}: LR above the new SP
        {0xE92D4010u, 4, false, true, -8},
        {0xE8BD8010u, 15, false, true, 4},   // ldmia sp!, {r4, pc}
        {0xE9BD8010u, 15, false, true, 8},   // ldmib
        {0xE81D8010u, 15, false, true, 0},   // ldmda sp, {r4, pc}
        {0xE8BD8010u, 5, false, false, 0},   // not in the list
        {0xE91D0000u, 15, false, true, -64}, // ldmdb sp, {}: R15 alone, 64 bytes
        {0xE81D0000u, 15, false, true, -60}, // ldmda
        {0xE99D0000u, 15, false, true, 4},   // ldmib
        {0xE8BD0000u, 15, true, true, -64},  // ldmia sp!, {}: base moves up by 64
        {0xE91D0000u, 3, false, false, 0},
    };
    for (const Case& c : cases) {
        // The cast prints the register as a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << std::hex << c.word << " r" << std::dec << int(c.reg));
        const armv4t::Instr in = armv4t::ArmDecoder::decode(c.word, 0x08000000u);
        int32_t offset = 0;
        EXPECT_EQ(slot_offset(in, c.reg, c.after_writeback, &offset), c.found);
        if (c.found) {
            EXPECT_EQ(offset, c.offset);
        }
    }
}

}  // namespace
}  // namespace kelvarune
