/*
 * Traces single functions with the finder and checks the record each one leaves: its extent,
 * calls, seeds for later tracing and counters. A table covers the control-flow shapes, with a new
 * finder for each row. The other tests make several calls on one finder or prepare its state
 * first, to check what a trace leaves behind, such as visited keys, collisions and pointer seeds.
 * The last test needs no guest program, since it assembles its code from words.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "guest_fixture.h"
#include "image_builder.h"

namespace kelvarune {
namespace {

class Fixture : public kvtest::GuestFixture {
public:
    Fixture() : GuestFixture("finder_cases") {}
};

struct SeedOut {
    const char* address;
    CpuMode mode;
};

// end and the targets are labels resolved through at(), so "bx_pc+2" works too. targets must match
// call_targets in order, while target_seeds lists what is left in pending_target_seeds. undefined
// is compared with the finder's counter, not with a field of the function.
struct Case {
    const char* entry;
    CpuMode mode;
    const char* end;
    std::vector<const char*> targets;
    std::vector<SeedOut> target_seeds;
    uint8_t has_indirect;
    uint64_t undefined;
};

constexpr CpuMode A = CpuMode::Arm;
constexpr CpuMode T = CpuMode::Thumb;

// Where a row lists a target seed, its mode is the opposite of the function's: ldr_pc_thumb is ARM
// code and leaves thumb_leaf as a Thumb seed. Only pool_fall_through counts an undefined
// instruction, and case_call must end where its table begins.
const Case kCases[] = {
    {"tail_call", A, "tail_call_end", {"arm_leaf"}, {}, 0, 0},
    {"pool_after_return", A, "pool_after_return_end", {}, {}, 1, 0},
    {"pool_fall_through", A, "pool_fall_through_end", {}, {}, 0, 1},
    {"cond_return", A, "cond_return_end", {"cond_return_rest"}, {}, 1, 0},
    {"arm_call", A, "arm_call_end", {"arm_leaf"}, {}, 1, 0},
    {"push_pop_constant", A, "push_pop_constant_end", {"arm_leaf"}, {}, 1, 0},
    {"empty_list_ldm", A, "empty_list_ldm_end", {"arm_leaf"}, {}, 1, 0},
    {"ldr_pc_thumb", A, "ldr_pc_thumb_end", {}, {{"thumb_leaf", T}}, 1, 0},
    {"swi_call", A, "swi_call_end", {"swi_call_next"}, {}, 1, 0},
    {"computed_one", A, "computed_one_end", {"bx_register"}, {}, 1, 0},
    {"bx_register", A, "bx_register_end", {}, {{"thumb_leaf", T}}, 1, 0},
    {"thumb_call", T, "thumb_call_end", {"thumb_leaf", "thumb_call_ret"}, {}, 1, 0},
    {"link_then_load", A, "link_then_load_end", {"link_then_load_ret"}, {}, 1, 0},
    {"arm_veneer_call", A, "arm_veneer_call_end", {"arm_via_r3", "arm_leaf"}, {}, 1, 0},
    {"case_call", T, "case_call_table", {"case_default", "__gnu_thumb1_case_uqi", "case_a", "case_b", "case_c"}, {}, 0, 0},
    {"thumb_veneer_call", T, "thumb_veneer_call_end", {"thumb_via_r3", "thumb_veneer_call_ret", "thumb_leaf"}, {}, 1, 0},
    {"bx_pc", T, "bx_pc+2", {}, {{"bx_pc_arm", A}}, 1, 0},
};

TEST(Discovery, SingleFunctionRecords) {
    const Fixture fx;
    ASSERT_TRUE(fx.ok()) << "guest program finder_cases is not built";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.entry);
        // A new finder for each row keeps functions[0], the pending seeds and the counters free of
        // earlier rows.
        FunctionFinder f = fx.finder();
        f.seed_pointer_constants = 0;  // pointer seeds have their own test
        f.discover_one(fx.at(c.entry), c.mode, "", 0, false);
        ASSERT_EQ(f.functions.size(), 1u);
        const Function& fn = f.functions[0];
        EXPECT_EQ(fn.entry, fx.at(c.entry));
        EXPECT_EQ(fn.source, fn.entry);
        EXPECT_EQ(fn.mode, c.mode);
        EXPECT_EQ(fn.end, fx.at(c.end));
        EXPECT_EQ(fn.traced_end, fn.end);
        std::vector<uint32_t> targets;
        for (const char* t : c.targets) targets.push_back(fx.at(t));
        EXPECT_EQ(fn.call_targets, targets);
        // This must be an ASSERT, because the loop below indexes the pending seeds by the row's
        // count.
        ASSERT_EQ(f.pending_target_seeds.size(), c.target_seeds.size());
        for (size_t i = 0; i < c.target_seeds.size(); ++i) {
            EXPECT_EQ(f.pending_target_seeds[i].address, fx.at(c.target_seeds[i].address));
            EXPECT_EQ(f.pending_target_seeds[i].mode, c.target_seeds[i].mode);
            EXPECT_EQ(f.pending_target_seeds[i].speculative, 0);
        }
        EXPECT_TRUE(fn.blocks.empty());
        EXPECT_TRUE(fn.resume_points.empty());
        EXPECT_EQ(fn.has_indirect, c.has_indirect);
        EXPECT_EQ(f.stats.undefined_instructions, c.undefined);
        EXPECT_TRUE(f.collisions.empty());
        // An empty name argument gives a generated name: the mode's prefix and the entry in eight
        // uppercase hex digits, such as afunc_08000100.
        const char* prefix = c.mode == T ? "tfunc_" : "afunc_";
        char name[32];
        std::snprintf(name, sizeof name, "%s%08X", prefix, fn.entry);
        EXPECT_EQ(fn.name, name);
    }
}

TEST(Discovery, KeysAreTracedOnceAndNamesAndSourcesAreKept) {
    const Fixture fx;
    ASSERT_TRUE(fx.ok());
    FunctionFinder f = fx.finder();
    const uint32_t leaf = fx.at("arm_leaf");
    f.discover_one(leaf, A, "leaf", 0, false);
    f.discover_one(leaf, A, "again", 0, false);
    f.discover_one(leaf, T, "", 0, false);  // the same address in the other mode is another key
    ASSERT_EQ(f.functions.size(), 2u);
    EXPECT_EQ(f.functions[0].name, "leaf");
    // visited maps a key to its index in functions: 0 for the ARM trace, 1 for the Thumb one. The
    // second ARM call neither added a function nor renamed the first.
    EXPECT_EQ(f.visited.at(function_key(leaf, A)), 0u);
    EXPECT_EQ(f.visited.at(function_key(leaf, T)), 1u);

    // Nothing happens for an entry outside the image or a given source outside it.
    f.discover_one(0x02000000u, A, "", 0, false);
    f.discover_one(0x02000000u, A, "", 0x09000000u, false);
    EXPECT_EQ(f.functions.size(), 2u);
    EXPECT_FALSE(f.visited.count(function_key(0x02000000u, A)));

    // A function placed in RAM reads its bytes from the given source.
    f.discover_one(0x03000000u, A, "", fx.at("tail_call"), false);
    ASSERT_EQ(f.functions.size(), 3u);
    EXPECT_EQ(f.functions[2].source, fx.at("tail_call"));
    // The end is a RAM address like the entry, not a source address: one 4-byte instruction was
    // traced.
    EXPECT_EQ(f.functions[2].end, 0x03000004u);
}

TEST(Discovery, SpeculativeTraceIntoDataIsDiscardedAndCanBeTracedAgain) {
    const Fixture fx;
    ASSERT_TRUE(fx.ok());
    FunctionFinder f = fx.finder();
    const uint32_t entry = fx.at("into_data");
    f.add_data_range(fx.at("into_data_table"), fx.at("into_data_table_end"), "table");
    // This seed is queued before the trace, to show that the discard empties the whole list and
    // not just what the trace added.
    f.pending_pointer_seeds.push_back({0x08000000u, A, {}, 0, 1, 0});
    f.discover_one(entry, T, "", 0, true);
    EXPECT_TRUE(f.functions.empty());
    EXPECT_TRUE(f.collisions.empty());
    EXPECT_TRUE(f.pending_pointer_seeds.empty());
    EXPECT_FALSE(f.visited.count(function_key(entry, T)));
    EXPECT_EQ(f.collision_seen, 0);

    // The discard also removed the visited key; otherwise this call would be skipped as a repeat.
    // Being non-speculative, it keeps the function, ends it at the table and records the
    // collision.
    f.discover_one(entry, T, "kept", 0, false);
    ASSERT_EQ(f.functions.size(), 1u);
    EXPECT_EQ(f.functions[0].end, fx.at("into_data_table"));
    ASSERT_EQ(f.collisions.size(), 1u);
    const Collision& c = f.collisions[0];
    EXPECT_EQ(c.address, fx.at("into_data_table"));
    EXPECT_EQ(c.function_entry, entry);
    EXPECT_EQ(c.name, "kept");
    EXPECT_EQ(c.context, "branch");
    EXPECT_EQ(c.range_reason, "table");
}

TEST(Discovery, LiteralCodePointersBecomeSpeculativeSeeds) {
    const Fixture fx;
    ASSERT_TRUE(fx.ok());
    FunctionFinder f = fx.finder();
    // thumb_leaf + 1 is plausible Thumb code; arm_leaf has no STMDB SP! prologue.
    f.discover_one(fx.at("bx_register"), A, "", 0, false);
    f.discover_one(fx.at("push_pop_constant"), A, "", 0, false);
    // Both literals are examined, but only the Thumb one is seeded. Its bit 0 marks Thumb and is
    // cleared in the seed, so thumb_leaf + 1 becomes thumb_leaf.
    EXPECT_EQ(f.stats.pointer_constants_examined, 2u);
    EXPECT_EQ(f.stats.pointer_constants_seeded, 1u);
    ASSERT_EQ(f.pending_pointer_seeds.size(), 1u);
    EXPECT_EQ(f.pending_pointer_seeds[0].address, fx.at("thumb_leaf"));
    EXPECT_EQ(f.pending_pointer_seeds[0].mode, T);
    EXPECT_EQ(f.pending_pointer_seeds[0].speculative, 1);
}

// arm_leaf is refused as a plain literal in the test above, having no prologue; here the store is
// enough to seed it, in ARM mode.
TEST(Discovery, TheInterruptHandlerStoredForTheBiosBecomesASpeculativeSeed) {
    const Fixture fx;
    ASSERT_TRUE(fx.ok());
    FunctionFinder f = fx.finder();
    f.seed_pointer_constants = 0;  // the store alone seeds it
    f.discover_one(fx.at("irq_install"), A, "", 0, false);
    ASSERT_EQ(f.pending_pointer_seeds.size(), 1u);
    EXPECT_EQ(f.pending_pointer_seeds[0].address, fx.at("arm_leaf"));
    EXPECT_EQ(f.pending_pointer_seeds[0].mode, A);
    EXPECT_EQ(f.pending_pointer_seeds[0].speculative, 1);
}

// A guarded store of an instruction word into a RAM table of code: LDR, CMP, STREQ.
TEST(Discovery, RamPatchSitesAreRecorded) {
    // ARM code reads PC as the instruction's address plus 8. The first load is at 0, so it reads 0
    // + 8 + 0x14 = 0x1C, the word after the seven instructions; the next two reach 0x20 and 0x24.
    kvtest::CodeImage img;
    img.word(0xE59F1014u);  // ldr r1, =0x03000000
    img.word(0xE59F3014u);  // ldr r3, =expected word
    img.word(0xE59F4014u);  // ldr r4, =patch instruction
    img.word(0xE7912100u);  // ldr r2, [r1, r0, lsl #2]
    img.word(0xE1520003u);  // cmp r2, r3
    img.word(0x07814100u);  // streq r4, [r1, r0, lsl #2]
    img.word(kvtest::arm::kBxLr);
    img.word(0x03000000u).word(kvtest::arm::kNop).word(0xE5810004u);  // str r0, [r1, #4]
    FunctionFinder f(img.bytes.data(), img.bytes.size(), kvtest::CodeImage::kBase);
    f.add_code_copy(0x03000000u, kvtest::CodeImage::kBase, static_cast<uint32_t>(img.bytes.size()), "table");
    f.discover_one(kvtest::CodeImage::kBase, A, "", 0, false);
    ASSERT_EQ(f.ram_patch_sites.size(), 1u);
    // The site holds the table's base from r1, without the index, because the code never sets r0.
    // The compared word comes from r3 and the stored one from r4.
    EXPECT_EQ(f.ram_patch_sites[0].address, 0x03000000u);
    EXPECT_EQ(f.ram_patch_sites[0].expected, kvtest::arm::kNop);
    EXPECT_EQ(f.ram_patch_sites[0].instruction, 0xE5810004u);
}

}  // namespace
}  // namespace kelvarune
