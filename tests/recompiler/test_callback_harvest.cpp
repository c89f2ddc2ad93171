/*
 * Checks how the finder recognises callbacks that are reached through data. Each test assembles a
 * small Thumb image by hand, sets the finder's window and, where needed, its reference state
 * directly, then calls the step under test. The first test covers the leaf check by itself; the
 * others look at the seeds that come from absolute pointers and from offsets relative to a table.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image_builder.h"
#include "runtime/recompiler/function_finder.h"

namespace kelvarune {
namespace {

using kvtest::CodeImage;
namespace thumb = kvtest::thumb;

constexpr uint32_t B = CodeImage::kBase;
constexpr uint32_t kRamVariable = 0x03001000u;

TEST(RamLeaf, ShortStoresThroughALoadedRamAddress) {
    struct Case {
        const char* what;
        std::vector<uint16_t> middle;  // between the literal load and BX LR
        uint32_t literal;
        uint32_t window_end;
        bool expected;
    } cases[] = {
        {"stores", {0x2101, 0x6001}, kRamVariable, B + 0x100, true},           // movs r1,#1; str r1,[r0]
        {"halfword store", {0x2101, 0x8001}, 0x02000010u, B + 0x100, true},   // strh r1,[r0]
        {"loads only", {0x6801, 0x2101}, kRamVariable, B + 0x100, false},     // ldr r1,[r0]
        {"uses r4", {0x2401, 0x6004}, kRamVariable, B + 0x100, false},        // movs r4,#1; str r4,[r0]
        {"literal in ROM", {0x2101, 0x6001}, 0x08001000u, B + 0x100, false},
        {"no window", {0x2101, 0x6001}, kRamVariable, 0, false},
        {"calls", {0x2101, 0x6001, 0xF000, 0xF800}, kRamVariable, B + 0x100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CodeImage img;
        img.half(0x4800);  // patched below once the literal's place is known
        for (uint16_t h : c.middle) img.half(h);
        img.half(thumb::kBxLr);
        // A Thumb literal load counts in steps of 4 from a word-aligned PC, so the literal must
        // start on a multiple of 4.
        if (img.bytes.size() % 4) img.half(thumb::kNop);
        const uint32_t literal_at = static_cast<uint32_t>(img.bytes.size());
        img.word(c.literal);
        // The low byte of the first halfword is the word offset from PC, which reads as 4 here.
        // With two middle halfwords the literal is at 8, giving (8 - 4) / 4 = 1.
        img.bytes[0] = static_cast<uint8_t>((literal_at - 4) / 4);  // ldr r0, [pc, #imm]
        FunctionFinder f(img.bytes.data(), img.bytes.size(), B);
        f.window_end = c.window_end;
        uint32_t ram = 0;
        EXPECT_EQ(f.is_thumb_ram_leaf(B, &ram), c.expected);
        EXPECT_EQ(ram, c.expected ? c.literal : 0u);
    }
}

// Two Thumb functions with prologues, two RAM leaves storing to one variable, records of two
// callbacks outside the window and the words that point at those records.
struct Callbacks {
    CodeImage img;
    // Each function or leaf takes 12 bytes: six halfwords, or four halfwords and a literal. The
    // four of them end at 0x30, where the window ends and the records begin.
    static constexpr uint32_t kT1 = B, kT2 = B + 0x0C, kLeaf = B + 0x18, kLeaf2 = B + 0x24;
    static constexpr uint32_t kWindowEnd = B + 0x30;
    Callbacks() {
        for (int i = 0; i < 2; ++i) {
            img.half(thumb::kPushLr).half(thumb::kMovs1).half(thumb::kNop).half(thumb::kNop);
            img.half(thumb::kNop).half(thumb::kPopPc);
        }
        img.half(0x4801).half(0x2101).half(0x6001).half(thumb::kBxLr).word(kRamVariable);  // 0x18
        img.half(0x4801).half(0x2102).half(0x7001).half(thumb::kBxLr).word(kRamVariable);  // 0x24
        img.word(kT1 + 1).word(kT2 + 1);    // 0x30: two functions
        img.word(kT1 + 1).word(kLeaf + 1);  // 0x38: a function and a leaf
        // The words at 0x40 and 0x44 point at the two records. The one at 0x48 points straight at
        // the second leaf, which is in neither record.
        img.word(B + 0x30).word(B + 0x38).word(kLeaf2 + 1);
    }
};

TEST(CallbackHarvest, RecordsOfTwoCallbacksAndLeavesOfTheirVariables) {
    const Callbacks cb;
    FunctionFinder f(cb.img.bytes.data(), cb.img.bytes.size(), B);
    EXPECT_TRUE(f.collect_referenced_callback_seeds().empty()) << "needs a window";
    f.window_start = B;
    f.window_end = Callbacks::kWindowEnd;
    const std::vector<FunctionSeed> seeds = f.collect_referenced_callback_seeds();
    // kT1 stands in both records but is seeded once, so two pairs and the lone pointer to kLeaf2
    // give four seeds.
    const std::vector<uint32_t> want = {Callbacks::kT1, Callbacks::kT2, Callbacks::kLeaf, Callbacks::kLeaf2};
    ASSERT_EQ(seeds.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(seeds[i].address, want[i]);
        EXPECT_EQ(seeds[i].mode, CpuMode::Thumb);
        EXPECT_EQ(seeds[i].speculative, 1);
        EXPECT_TRUE(f.harvested_keys.count(function_key(want[i], CpuMode::Thumb)));
    }
    EXPECT_EQ(f.stats.callback_pairs, 2u);
    EXPECT_EQ(f.stats.reference_seeds, 4u);
}

TEST(CallbackHarvest, TablesOfOffsetsFromTheirOwnBase) {
    CodeImage img;
    for (int i = 0; i < 2; ++i) {
        img.half(thumb::kPushLr).half(thumb::kMovs1).half(thumb::kNop).half(thumb::kNop);
        img.half(thumb::kNop).half(thumb::kPopPc);
    }
    img.half(thumb::kBxLr).half(thumb::kNop);  // 0x18: an empty callback
    const uint32_t table = img.here();
    // Entries are Thumb addresses minus the table's own address and wrap below zero: the table is
    // at B + 0x1C, so the first entry is 1 - 0x1C, or 0xFFFFFFE5. Adding the table address gives B
    // + 1 back.
    img.word(B + 1 - table).word(B + 0x0D - table).word(B + 0x19 - table);
    FunctionFinder f(img.bytes.data(), img.bytes.size(), B);
    f.window_start = B;
    f.window_end = B + 0x1C;
    f.referenced_words.insert(table);
    f.relative_offsets = {0, 4};
    f.references_dirty = 1;
    f.harvest_relative_callbacks();
    EXPECT_EQ(f.references_dirty, 0);
    ASSERT_EQ(f.pending_reference_seeds.size(), 2u);
    EXPECT_EQ(f.pending_reference_seeds[0].address, B);
    EXPECT_EQ(f.pending_reference_seeds[1].address, B + 0x0C);

    f.relative_offsets.insert(8);  // the empty callback joins once a third offset is seen
    // The first harvest cleared the flag, so it is raised again. The two earlier seeds are not
    // queued twice; the third is appended after them.
    f.references_dirty = 1;
    f.harvest_relative_callbacks();
    ASSERT_EQ(f.pending_reference_seeds.size(), 3u);
    EXPECT_EQ(f.pending_reference_seeds[2].address, B + 0x18);
}

}  // namespace
}  // namespace kelvarune
