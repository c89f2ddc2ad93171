/*
 * Checks that the ARM and Thumb encoding tables leave no gaps, that each row can still be reached,
 * and that words drawn from a row decode to the operations listed for it. The row lookups return
 * an index, with the row count itself meaning that no row matched. The last test pairs its
 * expectations with the tables by position, so both must keep the same order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "armv4t/arm_decode.h"
#include "armv4t/thumb_decode.h"
#include "encoding_gen.h"

namespace {

using armv4t::kArmEncodings;
using armv4t::kThumbEncodings;

constexpr size_t kArmRows = sizeof(kArmEncodings) / sizeof(kArmEncodings[0]);
constexpr size_t kThumbRows = sizeof(kThumbEncodings) / sizeof(kThumbEncodings[0]);

TEST(EncodingTable, RowsAreWellFormed) {
    // A match bit outside the mask could not equal a masked word, so such a row would match
    // nothing.
    for (const auto& row : kArmEncodings) EXPECT_EQ(row.match & ~row.mask, 0u) << row.name;
    for (const auto& row : kThumbEncodings) EXPECT_EQ(row.match & ~row.mask, 0u) << row.name;
}

TEST(EncodingTable, NoThumbRowIsShadowed) {
    // The extra slot at the end counts halfwords that fall in no row.
    std::vector<int> hits(kThumbRows + 1, 0);
    // The counter is wider than a halfword; a 16-bit one would wrap to 0 before reaching 0x10000
    // and loop forever.
    for (uint32_t half = 0; half < 0x10000; ++half) ++hits[kvtest::thumb_row_of(static_cast<uint16_t>(half))];
    for (size_t i = 0; i < kThumbRows; ++i) EXPECT_GT(hits[i], 0) << kThumbEncodings[i].name;
    EXPECT_EQ(hits[kThumbRows], 0) << "halfwords outside every row";
}

// A word's class depends only on bits 4-7 and 20-27, except for the exact BX pattern; walking
// all of those with a few fillers for the rest covers the whole table.
TEST(EncodingTable, NoArmRowIsShadowed) {
    static const uint32_t fillers[] = {0x00000000, 0xFFFFFFFF, 0x0002FF0F, 0x000FFF00, 0x12345678};
    std::vector<int> hits(kArmRows + 1, 0);
    for (uint32_t high = 0; high < 256; ++high) {
        for (uint32_t low = 0; low < 16; ++low) {
            for (uint32_t filler : fillers) {
                // The mask clears bits 4-7 and 20-27 of the filler so the two counters own them.
                // With high 0x12, low 1 and filler 0x000FFF00 the word is 0x012FFF10, a bx r0.
                const uint32_t word = (filler & 0xF00FFF0Fu) | (high << 20) | (low << 4);
                ++hits[kvtest::arm_row_of(word)];
            }
        }
    }
    ++hits[kvtest::arm_row_of(0xE12FFF1Eu)];
    for (size_t i = 0; i < kArmRows; ++i) EXPECT_GT(hits[i], 0) << kArmEncodings[i].name;
    EXPECT_EQ(hits[kArmRows], 0) << "words outside every row";
}

// Each row hands its words to the decoder of its class.
TEST(EncodingTable, RowsDecodeToTheirClass) {
    struct Expect {
        const char* row;
        std::set<int> ops;  // 0 stands for an undefined record
    };
    // The numbers are IrOp values. A 0 beside others, as for halfword_transfer, admits words of
    // the row that decode as undefined.
    const std::vector<Expect> arm = {
        {"branch_exchange", {19}}, {"branch", {17, 18}}, {"software_interrupt", {41}},
        {"block_data_transfer", {31, 32}}, {"undefined_media", {0}}, {"single_data_transfer", {23, 24, 25, 26}},
        {"coprocessor", {0}}, {"multiply", {35, 36}}, {"multiply_long", {37, 38, 39, 40}},
        {"swap", {33, 34}}, {"halfword_transfer", {0, 27, 28, 29, 30}}, {"psr_transfer", {42, 43}},
        {"data_processing", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    const std::vector<Expect> thumb = {
        {"fmt2_add_sub", {3, 5}}, {"fmt1_shift_imm", {14}}, {"fmt3_alu_imm", {3, 5, 11, 14}},
        {"fmt4_alu_reg", {1, 2, 4, 6, 7, 9, 11, 12, 13, 14, 15, 16, 35}}, {"fmt5_hi_reg", {5, 11, 14, 19}},
        {"fmt6_pc_rel_load", {23}}, {"fmt8_ldst_sext_reg", {27, 28, 29, 30}}, {"fmt7_ldst_reg", {23, 24, 25, 26}},
        {"fmt9_ldst_imm", {23, 24, 25, 26}}, {"fmt11_sp_rel", {23, 24}}, {"fmt10_ldst_halfword_imm", {27, 28}},
        {"fmt12_load_address", {5}}, {"fmt14_pushpop", {31, 32}}, {"fmt13_add_sub_sp", {3, 5}},
        {"undefined_misc", {0}}, {"fmt15_multi_ldst", {31, 32}}, {"fmt17_swi", {41}},
        {"fmt16_cond_branch", {17}}, {"fmt18_uncond_branch", {17}}, {"undefined_blx_suffix", {0}},
        {"fmt19_long_branch", {21, 22}},
    };
    // The loops below index these lists up to the table sizes, so a length mismatch has to stop
    // the test here.
    ASSERT_EQ(arm.size(), kArmRows);
    ASSERT_EQ(thumb.size(), kThumbRows);
    // One fixed-seed generator serves both loops: failures repeat, but a change to the ARM rows
    // also changes the Thumb samples.
    std::mt19937 rng(77);
    for (size_t i = 0; i < kArmRows; ++i) {
        ASSERT_STREQ(kArmEncodings[i].name, arm[i].row);
        for (int n = 0; n < 300; ++n) {
            uint32_t word = 0;
            ASSERT_TRUE(kvtest::random_arm_word(i, rng, &word)) << arm[i].row;
            const armv4t::Instr in = armv4t::ArmDecoder::decode(word, 0);
            // This tests membership only; an operation in the set need not turn up among the 300
            // samples.
            EXPECT_TRUE(arm[i].ops.count(in.op)) << arm[i].row << " 0x" << std::hex << word;
        }
    }
    for (size_t i = 0; i < kThumbRows; ++i) {
        ASSERT_STREQ(kThumbEncodings[i].name, thumb[i].row);
        for (int n = 0; n < 300; ++n) {
            uint16_t half = 0;
            ASSERT_TRUE(kvtest::random_thumb_half(i, rng, &half)) << thumb[i].row;
            const armv4t::Instr in = armv4t::ThumbDecoder::decode(half, 0);
            EXPECT_TRUE(thumb[i].ops.count(in.op)) << thumb[i].row << " 0x" << std::hex << half;
        }
    }
}

}  // namespace
