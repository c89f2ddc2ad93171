/*
 * Declares the Thumb decoder and the table that drives it. ThumbDecoder::decode scans
 * kThumbEncodings from the top and calls the function of the first row that fits, so supporting
 * another format takes both a method and a row in the right place. The format methods are public
 * because the table, which lies outside the class, takes their addresses. They do not check that
 * the halfword belongs to their format.
 */
#pragma once
#include <cstdint>

#include "armv4t/arm_ir.h"

namespace armv4t {

// Pure decoder of 16-bit Thumb halfwords into the same record as ARM. A BL pair decodes as
// two records (bl.hi, bl.lo).
class ThumbDecoder {
public:
    // addr is the address of the halfword itself, from which branch targets are computed.
    static Instr decode(uint16_t half, uint32_t addr);

    // Its row also fits the add and subtract halfwords, 0x1800 to 0x1FFF, so the row of format 2
    // must stay above it.
    static Instr fmt1_shift_imm(uint16_t half, uint32_t addr);
    static Instr fmt2_add_sub(uint16_t half, uint32_t addr);
    static Instr fmt3_alu_imm(uint16_t half, uint32_t addr);
    static Instr fmt4_alu_reg(uint16_t half, uint32_t addr);
    static Instr fmt5_hi_reg(uint16_t half, uint32_t addr);
    static Instr fmt6_pc_rel_load(uint16_t half, uint32_t addr);
    static Instr fmt7_ldst_reg(uint16_t half, uint32_t addr);
    static Instr fmt8_ldst_sext_reg(uint16_t half, uint32_t addr);
    static Instr fmt9_ldst_imm(uint16_t half, uint32_t addr);
    static Instr fmt10_ldst_halfword_imm(uint16_t half, uint32_t addr);
    static Instr fmt11_sp_rel(uint16_t half, uint32_t addr);
    static Instr fmt12_load_address(uint16_t half, uint32_t addr);
    // Its row and that of format 14 must precede undefined_misc, which takes the rest of 0xB000 to
    // 0xBFFF.
    static Instr fmt13_add_sub_sp(uint16_t half, uint32_t addr);
    static Instr fmt14_pushpop(uint16_t half, uint32_t addr);
    static Instr fmt15_multi_ldst(uint16_t half, uint32_t addr);
    // The row of format 17 comes first, because 0xDFxx also fits this format's mask.
    static Instr fmt16_cond_branch(uint16_t half, uint32_t addr);
    static Instr fmt17_swi(uint16_t half, uint32_t addr);
    static Instr fmt18_uncond_branch(uint16_t half, uint32_t addr);
    static Instr fmt19_long_branch(uint16_t half, uint32_t addr);
    // Serves two table rows as well as the fallback in decode.
    static Instr undefined(uint16_t half, uint32_t addr);
};

// One Thumb format: a halfword belongs to the first row whose masked bits equal `match`.
struct ThumbEncoding {
    // Set bits are the ones that identify the format; operand bits stay clear.
    uint16_t mask;
    // Must have no bit outside mask, or the row can never be chosen.
    uint16_t match;
    const char* name;
    // Receives the whole halfword, not the masked bits.
    Instr (*decode)(uint16_t half, uint32_t addr);
};

// Order matters: later rows only see halfwords that no earlier row took.
inline constexpr ThumbEncoding kThumbEncodings[] = {
    {0xF800, 0x1800, "fmt2_add_sub", &ThumbDecoder::fmt2_add_sub},
    {0xE000, 0x0000, "fmt1_shift_imm", &ThumbDecoder::fmt1_shift_imm},
    {0xE000, 0x2000, "fmt3_alu_imm", &ThumbDecoder::fmt3_alu_imm},
    {0xFC00, 0x4000, "fmt4_alu_reg", &ThumbDecoder::fmt4_alu_reg},
    {0xFC00, 0x4400, "fmt5_hi_reg", &ThumbDecoder::fmt5_hi_reg},
    {0xF800, 0x4800, "fmt6_pc_rel_load", &ThumbDecoder::fmt6_pc_rel_load},
    {0xF200, 0x5200, "fmt8_ldst_sext_reg", &ThumbDecoder::fmt8_ldst_sext_reg},
    {0xF200, 0x5000, "fmt7_ldst_reg", &ThumbDecoder::fmt7_ldst_reg},
    {0xE000, 0x6000, "fmt9_ldst_imm", &ThumbDecoder::fmt9_ldst_imm},
    {0xF000, 0x9000, "fmt11_sp_rel", &ThumbDecoder::fmt11_sp_rel},
    {0xF000, 0x8000, "fmt10_ldst_halfword_imm", &ThumbDecoder::fmt10_ldst_halfword_imm},
    {0xF000, 0xA000, "fmt12_load_address", &ThumbDecoder::fmt12_load_address},
    {0xF600, 0xB400, "fmt14_pushpop", &ThumbDecoder::fmt14_pushpop},
    {0xFF00, 0xB000, "fmt13_add_sub_sp", &ThumbDecoder::fmt13_add_sub_sp},
    {0xF000, 0xB000, "undefined_misc", &ThumbDecoder::undefined},
    {0xF000, 0xC000, "fmt15_multi_ldst", &ThumbDecoder::fmt15_multi_ldst},
    {0xFF00, 0xDF00, "fmt17_swi", &ThumbDecoder::fmt17_swi},
    {0xF000, 0xD000, "fmt16_cond_branch", &ThumbDecoder::fmt16_cond_branch},
    {0xF800, 0xE000, "fmt18_uncond_branch", &ThumbDecoder::fmt18_uncond_branch},
    {0xF800, 0xE800, "undefined_blx_suffix", &ThumbDecoder::undefined},
    {0xF000, 0xF000, "fmt19_long_branch", &ThumbDecoder::fmt19_long_branch},
};

}  // namespace armv4t
