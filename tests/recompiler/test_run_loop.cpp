/*
 * Runs discovery over tiny images built in memory, so that each expected address can be worked out
 * from the layout. A test gives the image's bytes to a finder, sets options, ranges and seeds, and
 * only then calls run, which leaves the functions in address order along with counters of where
 * they came from. The harvest tests skip run: they call harvest_aot_reference directly and read
 * the seeds it queues.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image_builder.h"
#include "runtime/recompiler/function_finder.h"

namespace kelvarune {
namespace {

using kvtest::CodeImage;
namespace arm = kvtest::arm;
namespace thumb = kvtest::thumb;

constexpr uint32_t B = CodeImage::kBase;
constexpr CpuMode A = CpuMode::Arm;
constexpr CpuMode T = CpuMode::Thumb;

// f: push; bl g; loop: subs; bne loop; pop {pc}; (pool word); g: bx lr
CodeImage call_and_loop() {
    // Offsets: push 0x00, BL 0x04, loop 0x08, BNE 0x0C, pop 0x10, unused word 0x14, g 0x18.
    // Condition 0x1 is NE. The tests spell these offsets out, so an inserted word shifts their
    // expectations.
    CodeImage img;
    img.word(arm::kPushR4Lr).branch(B + 0x18, true).word(arm::kSubsR0).branch(B + 0x08, false, 0x1);
    img.word(arm::kPopR4Pc).word(arm::kUndefined).word(arm::kBxLr);
    img.half(thumb::kMovs1).half(thumb::kBxLr);  // Thumb code at 0x1C
    return img;
}

struct Expected {
    uint32_t entry;
    CpuMode mode;
    uint32_t end;
    std::vector<uint32_t> resume_points;
};

// Compares position by position, so want must be listed by entry address, as the finder sorts. The
// sizes are checked first because the loop indexes both lists.
void expect_functions(const FunctionFinder& f, const std::vector<Expected>& want) {
    ASSERT_EQ(f.functions.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "function " << i);
        EXPECT_EQ(f.functions[i].entry, want[i].entry);
        EXPECT_EQ(f.functions[i].mode, want[i].mode);
        EXPECT_EQ(f.functions[i].end, want[i].end);
        EXPECT_EQ(f.functions[i].resume_points, want[i].resume_points);
        EXPECT_EQ(f.functions[i].absorbed, 0);
    }
}

TEST(RunLoop, NoSeedsGiveNothing) {
    const CodeImage img = call_and_loop();
    FunctionFinder f(img.bytes.data(), img.bytes.size(), B);
    f.run(256);
    EXPECT_TRUE(f.functions.empty());
    EXPECT_EQ(f.stats.functions_found, 0u);
    EXPECT_EQ(f.stats.caller_seeds, 0u);
    EXPECT_EQ(f.stats.resume_points_total, 0u);
    EXPECT_EQ(f.stats.seed_only_functions, 0u);
}

// Everything handed on from a caller seed is traced beyond the budget; the entry run of f is
// clipped where the loop head, found as a target, begins.
TEST(RunLoop, HandedOnTargetsAreTracedSortedAndClipped) {
    const CodeImage img = call_and_loop();
    FunctionFinder f(img.bytes.data(), img.bytes.size(), B);
    f.add_seed({B, A, "f", 0, 0, 0});
    // The budget of 1 is used up by f itself; the loop head at 0x08 and g at 0x18 are still
    // traced. The Thumb code at 0x1C stays unfound, as nothing refers to it.
    f.run(1);
    expect_functions(f, {{B, A, B + 0x08, {B + 0x04}},
                         {B + 0x08, A, B + 0x14, {B + 0x0C, B + 0x10}},
                         {B + 0x18, A, B + 0x1C, {}}});
    // traced_end keeps how far the trace went, through the POP to 0x14, while end was cut back to
    // 0x08.
    EXPECT_EQ(f.functions[0].traced_end, B + 0x14u);
    EXPECT_EQ(f.functions[0].name, "f");
    EXPECT_EQ(f.stats.functions_found, 3u);
    EXPECT_EQ(f.stats.arm_functions, 3u);
    EXPECT_EQ(f.stats.caller_seeds, 1u);
    EXPECT_EQ(f.stats.seed_only_functions, 1u);
    EXPECT_EQ(f.stats.reference_only_functions, 2u);
    EXPECT_EQ(f.stats.resume_points_total, 3u);
    EXPECT_EQ(f.stats.functions_with_resume_points, 2u);
}

TEST(RunLoop, DuplicateSeedsAndSeededCallTargets) {
    const CodeImage img = call_and_loop();
    FunctionFinder f(img.bytes.data(), img.bytes.size(), B);
    f.add_seed({B, A, "f", 0, 0, 0});
    f.add_seed({B + 0x18, A, "first", 0, 0, 0});
    // Repeats the address and mode of the seed before: it adds no function and the earlier name
    // stays, but caller_seeds still counts it.
    f.add_seed({B + 0x18, A, "second", 0, 0, 0});
    f.run(256);
    ASSERT_EQ(f.functions.size(), 3u);
    EXPECT_EQ(f.functions[2].name, "first");
    EXPECT_EQ(f.stats.caller_seeds, 3u);
    // The three origins add up to the three functions: f is only seeded, g is both, the loop head
    // is only referenced.
    EXPECT_EQ(f.stats.seed_only_functions, 1u);
    EXPECT_EQ(f.stats.seeded_and_referenced_functions, 1u);  // g: a seed and f's call target
    EXPECT_EQ(f.stats.reference_only_functions, 1u);
}

TEST(RunLoop, SecondaryEntriesMergeIntoTheirContainer) {
    const CodeImage img = call_and_loop();
    FunctionFinder f(img.bytes.data(), img.bytes.size(), B);
    f.label_every_instruction = 0;
    f.add_seed({B, A, "f", 0, 0, 0});
    // The last 1 marks a secondary entry. 0x0C lies inside the loop's 0x08 to 0x14 and becomes a
    // resume point there; 0x1C is just past g's exclusive end, so it has no container and stays a
    // function.
    f.add_seed({B + 0x0C, A, "inside", 0, 0, 1});
    f.add_seed({B + 0x1C, T, "alone", 0, 0, 1});
    f.run(256);
    expect_functions(f, {{B, A, B + 0x08, {}},
                         {B + 0x08, A, B + 0x14, {B + 0x0C}},
                         {B + 0x18, A, B + 0x1C, {}},
                         {B + 0x1C, T, B + 0x20, {}}});
    EXPECT_EQ(f.functions[3].name, "alone");
}

TEST(RunLoop, EveryInstructionAfterTheEntryIsAResumePoint) {
    CodeImage img;
    img.half(thumb::kPushLr).half(thumb::kMovs1).half(thumb::kNop).half(thumb::kPopPc);
    FunctionFinder f(img.bytes.data(), img.bytes.size(), B);
    f.add_seed({B, T, "", 0, 0, 0});
    f.run(256);
    expect_functions(f, {{B, T, B + 8, {B + 2, B + 4, B + 6}}});
    EXPECT_EQ(f.functions[0].name, "tfunc_08000000");
}

TEST(RunLoop, ExclusionsAndModeOrder) {
    CodeImage img;
    img.word(arm::kNop).word(arm::kBxLr).word(arm::kBxLr);
    FunctionFinder f(img.bytes.data(), img.bytes.size(), B);
    f.seed_pointer_constants = 0;
    f.add_seed({B + 8, A, "", 0, 0, 0});
    // Thumb is seeded before ARM at the same address, yet ARM must be listed first. Both are kept,
    // since the mode is part of what identifies a function.
    f.add_seed({B, T, "", 0, 0, 0});
    f.add_seed({B, A, "", 0, 0, 0});
    f.add_exclude(B + 8, "not wanted");
    f.run(256);
    ASSERT_EQ(f.functions.size(), 2u);
    EXPECT_EQ(f.functions[0].mode, A);
    EXPECT_EQ(f.functions[1].mode, T);
    EXPECT_EQ(f.stats.excluded_functions, 1u);
}

TEST(RunLoop, SeedsInDataAreReportedAndGuessesAreDropped) {
    CodeImage img;
    img.word(arm::kNop).word(arm::kNop).word(arm::kBxLr);
    FunctionFinder f(img.bytes.data(), img.bytes.size(), B);
    f.add_data_range(B + 4, B + 8, "table");
    // The guess starts outside the data, but its NOP runs on into B + 4. It leaves neither a
    // function nor a collision, unlike the firm seed after it.
    f.add_seed({B, A, "guess", 0, 1, 0});
    f.add_seed({B + 4, A, "inside", 0, 0, 0});
    f.run(256);
    ASSERT_EQ(f.collisions.size(), 2u);
    // The seed is reported first, with no function yet and so entry 0; its trace then collides at
    // the first instruction and reports its own entry.
    EXPECT_EQ(f.collisions[0].context, "seed");
    EXPECT_EQ(f.collisions[0].function_entry, 0u);
    EXPECT_EQ(f.collisions[0].name, "inside");
    EXPECT_EQ(f.collisions[1].context, "branch");
    EXPECT_EQ(f.collisions[1].function_entry, B + 4);
    expect_functions(f, {{B + 4, A, B + 4, {}}});  // kept, ending at the colliding instruction
}

TEST(RunLoop, CodeCopiesGetSeedsAtTheirPushes) {
    CodeImage img;
    img.word(arm::kMovR12Sp).word(arm::kPushR4Lr).words(arm::kNop, 3).word(arm::kPopR4Pc);
    FunctionFinder f(img.bytes.data(), img.bytes.size(), B);
    f.add_code_copy(0x03000000u, B, 0x18, "iwram");
    f.add_seed({0x03000010u, A, "late", 0, 0, 0});
    f.run(256);
    // The push at offset 4 gives this one seed, moved back to the MOV at offset 0.
    EXPECT_EQ(f.stats.code_copy_seeds, 1u);
    ASSERT_EQ(f.functions.size(), 2u);
    EXPECT_EQ(f.functions[0].entry, 0x03000000u);  // MOV R12, SP before the push
    EXPECT_EQ(f.functions[0].source, B);
    EXPECT_EQ(f.functions[0].end, 0x03000010u);   // clipped by the seed
    EXPECT_EQ(f.functions[1].source, B + 0x10);
}

// Image for the reference harvests: two ARM and two Thumb functions with prologues, then a
// table naming them, Thumb entries with bit 0 set.
struct Pointers {
    CodeImage img;
    // An ARM function takes six words, 0x18 bytes, so they start at 0x00 and 0x18; a Thumb one
    // takes six halfwords, 0x0C bytes, giving 0x30 and 0x3C.
    Pointers() {
        for (int i = 0; i < 2; ++i) img.word(arm::kPushR4Lr).words(arm::kNop, 4).word(arm::kPopR4Pc);
        for (int i = 0; i < 2; ++i) {
            img.half(thumb::kPushLr).half(thumb::kMovs1).half(thumb::kNop).half(thumb::kNop);
            img.half(thumb::kNop).half(thumb::kPopPc);
        }
        img.word(B + 0x31).word(B).word(B + 0x3D).word(B + 0x18).word(0);
    }
    // 2 * 0x18 + 2 * 0x0C = 0x48; it must follow any change to the functions above.
    static constexpr uint32_t kTable = B + 0x48;
};

TEST(ReferenceHarvest, WithoutAWindowOnlyThumbPushesAreSeeded) {
    const Pointers p;
    FunctionFinder f(p.img.bytes.data(), p.img.bytes.size(), B);
    f.harvest_aot_reference(B + 0x31);
    f.harvest_aot_reference(B + 0x30);  // the same key again
    f.harvest_aot_reference(B);         // ARM code with a prologue is not a single pointer
    f.harvest_aot_reference(Pointers::kTable);
    ASSERT_EQ(f.pending_reference_seeds.size(), 1u);
    EXPECT_EQ(f.pending_reference_seeds[0].address, B + 0x30);
    EXPECT_EQ(f.pending_reference_seeds[0].mode, T);
    EXPECT_EQ(f.pending_reference_seeds[0].speculative, 1);
    EXPECT_TRUE(f.referenced_words.empty());
}

TEST(ReferenceHarvest, MixedPointerTableIsSeededEntryByEntry) {
    const Pointers p;
    FunctionFinder f(p.img.bytes.data(), p.img.bytes.size(), B);
    f.window_start = B;
    f.window_end = B + static_cast<uint32_t>(p.img.bytes.size());
    f.harvest_aot_reference(Pointers::kTable);
    f.harvest_aot_reference(Pointers::kTable);  // scanned once
    // Seeds come in table order, not by address. The odd word B + 0x31 gives Thumb at B + 0x30, an
    // even one gives ARM, and the closing zero gives nothing.
    const std::vector<std::pair<uint32_t, CpuMode>> want = {{B + 0x30, T}, {B, A}, {B + 0x3C, T}, {B + 0x18, A}};
    ASSERT_EQ(f.pending_reference_seeds.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(f.pending_reference_seeds[i].address, want[i].first);
        EXPECT_EQ(f.pending_reference_seeds[i].mode, want[i].second);
    }
    EXPECT_EQ(f.stats.table_seeds_with_prologue, 4u);
    EXPECT_EQ(f.stats.tables_with_seeds, 1u);
    EXPECT_EQ(f.references_dirty, 1);
}

}  // namespace
}  // namespace kelvarune
