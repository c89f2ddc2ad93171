#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/recompiler/function_finder.h"

namespace kelvarune {
namespace {

constexpr uint32_t kBase = 0x08000000u;

// A little-endian image assembled from words and halfwords.
struct Image {
    std::vector<uint8_t> bytes;
    Image& word(uint32_t w) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
        return *this;
    }
    Image& half(uint16_t h) {
        bytes.push_back(static_cast<uint8_t>(h));
        bytes.push_back(static_cast<uint8_t>(h >> 8));
        return *this;
    }
    Image& words(uint32_t w, int n) {
        for (int i = 0; i < n; ++i) word(w);
        return *this;
    }
};

constexpr uint32_t kArmNop = 0xE1A00000u;       // mov r0, r0
constexpr uint32_t kArmUndefined = 0xE7F000F0u; // permanently undefined
constexpr uint32_t kArmPushLr = 0xE92D4010u;    // stmdb sp!, {r4, lr}

TEST(CodeImage, CopiesMapToTheirSourceAndTheFirstCopyWins) {
    Image img;
    img.word(0x11111111u).word(0x22222222u).word(0x33333333u).word(0x44444444u);
    FunctionFinder f(img.bytes.data(), img.bytes.size(), kBase);
    f.add_code_copy(0x03000000u, kBase + 4, 8, "first");
    f.add_code_copy(0x03000004u, kBase + 12, 4, "second overlaps");
    f.add_code_copy(0x03001000u, kBase + 0x100, 4, "outside the image");
    f.add_code_copy(kBase, 0x02000000u, 4, "hides image bytes");
    struct Case {
        uint32_t address;
        bool readable;
        uint32_t mapped;
        uint32_t value;
    } cases[] = {
        {0x03000000u, true, kBase + 4, 0x22222222u},
        {0x03000004u, true, kBase + 8, 0x33333333u},  // the first copy still holds it
        {0x03000008u, false, 0, 0},                   // past both copies
        {0x03001000u, false, 0, 0},                   // maps outside the image
        {kBase, false, 0, 0},                         // in the image, but a copy maps it away
        {kBase + 4, true, kBase + 4, 0x22222222u},
        {kBase + 13, false, kBase + 13, 0},           // the word runs past the end
        {kBase - 4, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        uint32_t mapped = 0xDEADBEEFu;
        const bool maps = f.map_addr_to_source(c.address, &mapped);
        if (c.mapped) {
            EXPECT_EQ(mapped, c.mapped);
        } else {
            EXPECT_FALSE(maps);
            EXPECT_EQ(mapped, 0xDEADBEEFu);
        }
        EXPECT_EQ(f.can_read_at(c.address, 4), c.readable);
        EXPECT_EQ(f.read_u32_public(c.address), c.value);
    }
}

TEST(CodeImage, LooksLikeCodeHonoursAlignmentDataAndTheStrictRun) {
    Image img;
    img.words(kArmNop, 8).word(kArmUndefined).words(kArmNop, 5);  // bytes 0x00..0x37
    img.half(0x2001).half(0x4770);                                 // thumb at 0x38
    img.word(kArmNop).word(kArmNop);                               // the last two ARM words
    FunctionFinder f(img.bytes.data(), img.bytes.size(), kBase);
    f.add_data_range(kBase + 0x10, kBase + 0x14, "literal");
    const uint32_t end = kBase + static_cast<uint32_t>(img.bytes.size());
    struct Case {
        uint32_t address;
        CpuMode mode;
        bool strict;
        bool expected;
    } cases[] = {
        {kBase, CpuMode::Arm, true, true},
        {kBase + 2, CpuMode::Arm, false, false},       // not a multiple of 4
        {kBase + 0x39, CpuMode::Thumb, false, false},  // odd Thumb address
        {kBase + 0x38, CpuMode::Thumb, false, true},
        {kBase + 0x10, CpuMode::Arm, false, false},    // inside a data range
        {kBase + 0x0C, CpuMode::Arm, true, false},     // the range is only tested at the start
        {kBase + 0x0C, CpuMode::Arm, false, true},
        {kBase + 0x14, CpuMode::Arm, true, false},     // undefined word is the sixth
        {kBase + 0x18, CpuMode::Arm, false, true},     // non-strict looks at one word only
        {kBase + 0x20, CpuMode::Arm, false, false},    // the undefined word itself
        {end - 4, CpuMode::Arm, true, true},           // strict near the end: one word decodes
        {end - 8, CpuMode::Arm, true, true},
        {end, CpuMode::Arm, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " strict=" << c.strict);
        EXPECT_EQ(f.looks_like_code(c.address, c.mode, c.strict), c.expected);
    }
}

TEST(CodeImage, PrologueTests) {
    Image img;
    img.word(kArmNop).word(kArmPushLr);  // push as the second instruction
    img.word(0xE92D0010u);               // stmdb sp!, {r4}
    img.word(0xE90D4010u);               // stmdb sp, {r4, lr}: no write-back
    img.word(kArmNop).word(kArmNop);
    img.half(0xB500).half(0xB410).half(0xB5F0).half(0x4770);
    FunctionFinder f(img.bytes.data(), img.bytes.size(), kBase);
    EXPECT_TRUE(f.is_arm_func_prologue(kBase));
    EXPECT_TRUE(f.is_arm_func_prologue(kBase + 4));
    EXPECT_FALSE(f.is_arm_func_prologue(kBase + 8));
    EXPECT_FALSE(f.is_arm_func_prologue(kBase + 12));
    EXPECT_TRUE(f.is_thumb_func_prologue(kBase + 24));   // push {lr}
    EXPECT_FALSE(f.is_thumb_func_prologue(kBase + 26));  // push {r4}
    EXPECT_TRUE(f.is_thumb_func_prologue(kBase + 28));
    EXPECT_FALSE(f.is_thumb_func_prologue(kBase + 32));  // past the end
}

TEST(CodeImage, SeedsExclusionsAndCollisions) {
    Image img;
    img.words(kArmNop, 4);
    FunctionFinder f(img.bytes.data(), img.bytes.size(), kBase);
    f.add_seed({kBase + 1, CpuMode::Thumb, "odd", 0, 0, 1});
    f.add_seed({kBase + 2, CpuMode::Arm, "", 0, 0, 0});
    f.add_seed({kBase + 2, CpuMode::Arm, "again", 0, 0, 0});
    EXPECT_EQ(f.seeds.size(), 3u);  // nothing is validated or merged on the way in
    EXPECT_EQ(f.secondary_entries.count(function_key(kBase + 1, CpuMode::Thumb)), 1u);
    f.add_exclude(kBase, "first");
    f.add_exclude(kBase, "second");
    EXPECT_EQ(f.excluded.size(), 1u);
    EXPECT_EQ(f.exclude_reasons.at(kBase), "second");

    f.add_data_range(kBase + 8, kBase + 4, "empty");
    f.add_data_range(kBase + 4, kBase + 12, "table");
    f.add_data_range(kBase + 8, kBase + 16, "later");
    f.record_collision(kBase + 8, kBase, "afunc", "branch");
    f.record_collision(kBase + 0x40, 0, "seed", "seed");
    f.speculative_trace = 1;
    f.record_collision(kBase + 8, kBase, "guess", "branch");
    ASSERT_EQ(f.collisions.size(), 2u);
    EXPECT_EQ(f.collision_seen, 1);
    EXPECT_EQ(f.collisions[0].range_reason, "table");
    EXPECT_EQ(f.collisions[0].range_start, kBase + 4);
    EXPECT_EQ(f.collisions[1].range_end, 0u);
    EXPECT_TRUE(f.collisions[1].range_reason.empty());
}

}  // namespace
}  // namespace kelvarune
