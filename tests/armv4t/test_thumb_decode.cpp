/*
 * Checks the Thumb decoder one halfword at a time, comparing the instruction record it returns
 * with a text of field values. The tables hold an encoding, its address, a label and the expected
 * text; they go through a shared checker, which calls the decoder by way of a small adapter. A
 * field that is zero is left out of the text, so a missing "rd" means r0 and a missing "cond"
 * means EQ. Loops then cover what tables cannot: the ALU opcode map, the undefined ranges and
 * rules that hold for all 65,536 halfwords. Decoding keeps no state between calls, so the cases
 * can stand in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "armv4t/thumb_decode.h"
#include "decode_cases.h"

namespace {

using armv4t::ThumbDecoder;

using ThumbCase = kvtest::DecodeCase;

// Gives the decoder the 32-bit signature under which it is handed to the shared checker. The cast
// drops the upper half, so table entries must fit in 16 bits.
armv4t::Instr decode_thumb(uint32_t half, uint32_t addr) {
    return ThumbDecoder::decode(static_cast<uint16_t>(half), addr);
}

// N is deduced from the array, so a case added to a table is run without a count to update.
template <size_t N>
void expect_cases(const ThumbCase (&cases)[N]) {
    kvtest::expect_decoded(cases, N, &decode_thumb, 1);
}

TEST(ThumbDecode, ShiftsAddSubAndImmediates) {
    // LSR and ASR with an amount field of 0 mean a shift by 32 in the architecture. The decoder
    // passes the 0 on unchanged, so whoever evaluates the operand has to give it that meaning.
    // Plain shifts become MOV (op 14) with a shifted operand: 0x0148 has 5 in bits 6-10 and 1 in
    // bits 3-5, hence shift_amount=5 and rm=1.
    static const ThumbCase cases[] = {
        {0x0008, 0, "lsls r0,r1,#0 is a plain move", "cond=14 op=14 set_flags=1 op2.is_reg=1 op2.rm=1"},
        {0x0808, 0, "lsrs #0 keeps 0", "cond=14 op=14 set_flags=1 op2.is_reg=1 op2.rm=1 op2.shift=1"},
        {0x1008, 0, "asrs #0 keeps 0", "cond=14 op=14 set_flags=1 op2.is_reg=1 op2.rm=1 op2.shift=2"},
        {0x0148, 0, "lsls r0,r1,#5", "cond=14 op=14 set_flags=1 op2.is_reg=1 op2.rm=1 op2.shift_amount=5"},
        {0x1888, 0, "adds r0,r1,r2", "cond=14 op=5 set_flags=1 rn=1 op2.is_reg=1 op2.rm=2"},
        {0x1E48, 0, "subs r0,r1,#1", "cond=14 op=3 set_flags=1 rn=1 op2.imm=0x1 op2.imm_carry=2"},
        {0x2001, 0, "movs r0,#1", "cond=14 op=14 set_flags=1 op2.imm=0x1 op2.imm_carry=2"},
        {0x29FF, 0, "cmp r1,#255", "cond=14 op=11 set_flags=1 rd=1 rn=1 op2.imm=0xff op2.imm_carry=2"},
        {0x3201, 0, "adds r2,#1", "cond=14 op=5 set_flags=1 rd=2 rn=2 op2.imm=0x1 op2.imm_carry=2"},
        {0x3B01, 0, "subs r3,#1", "cond=14 op=3 set_flags=1 rd=3 rn=3 op2.imm=0x1 op2.imm_carry=2"},
    };
    expect_cases(cases);
}

TEST(ThumbDecode, AluRegister) {
    // In the shifts by register, op2.shift_amount holds a register number, not a count: "lsls
    // r2,r3" shifts rm=2 by the value in r3. NEG has no operation of its own and becomes RSB from
    // an immediate 0, which is why its source is in rn and no op2.rm appears.
    static const ThumbCase cases[] = {
        {0x405A, 0, "eors r2,r3", "cond=14 op=2 set_flags=1 rd=2 rn=2 op2.is_reg=1 op2.rm=3"},
        {0x409A, 0, "lsls r2,r3",
         "cond=14 op=14 set_flags=1 rd=2 rn=2 op2.is_reg=1 op2.rm=2 op2.shift_by_reg=1 op2.shift_amount=3"},
        {0x40DA, 0, "lsrs r2,r3",
         "cond=14 op=14 set_flags=1 rd=2 rn=2 op2.is_reg=1 op2.rm=2 op2.shift=1 op2.shift_by_reg=1 "
         "op2.shift_amount=3"},
        {0x411A, 0, "asrs r2,r3",
         "cond=14 op=14 set_flags=1 rd=2 rn=2 op2.is_reg=1 op2.rm=2 op2.shift=2 op2.shift_by_reg=1 "
         "op2.shift_amount=3"},
        {0x41DA, 0, "rors r2,r3",
         "cond=14 op=14 set_flags=1 rd=2 rn=2 op2.is_reg=1 op2.rm=2 op2.shift=3 op2.shift_by_reg=1 "
         "op2.shift_amount=3"},
        {0x425A, 0, "negs r2,r3 as rsb #0", "cond=14 op=4 set_flags=1 rd=2 rn=3 op2.imm_carry=2"},
        {0x435A, 0, "muls r2,r3", "cond=14 op=35 set_flags=1 rd=2 rn=2 rs=3 rm=2"},
        {0x421A, 0, "tst r2,r3", "cond=14 op=9 set_flags=1 rd=2 rn=2 op2.is_reg=1 op2.rm=3"},
    };
    expect_cases(cases);
}

TEST(ThumbDecode, AluRegisterOpcodeMap) {
    // Values 1 to 16 are the sixteen ARM data-processing opcodes plus one, so AND is 1 and MVN is
    // 16. The Thumb order differs: indexes 2, 3, 4 and 7 are shifts and share MOV (14), index 9 is
    // NEG as RSB (4), and index 13 is MUL (35), outside that range.
    static const uint16_t ops[16] = {1, 2, 14, 14, 14, 6, 7, 14, 9, 4, 11, 12, 13, 35, 15, 16};
    for (uint16_t index = 0; index < 16; ++index) {
        // 0x1A puts r3 in the source field and r2 in the destination. Index 13 gives 0x4000 |
        // 0x340 | 0x1A = 0x435A, the MULS of the table above.
        const armv4t::Instr in = ThumbDecoder::decode(static_cast<uint16_t>(0x4000 | (index << 6) | 0x1A), 0);
        EXPECT_EQ(in.op, ops[index]) << "index " << index;
        EXPECT_EQ(in.set_flags, 1) << "index " << index;
        // Holds for TST, CMP and CMN too, which write no register: rd alone does not show that a
        // result is stored.
        EXPECT_EQ(in.rd, 2) << "index " << index;
    }
}

TEST(ThumbDecode, HiRegisterAndBx) {
    // Bit 7 supplies the top bit of rd and bit 6 that of rm: 0x4487 has bit 7 set and 7 in its low
    // bits, so rd is 15. ADD and MOV into R15 count as indirect branches, while CMP with R15 does
    // not, as it writes nothing. Of these forms only CMP sets the condition flags, and only BX
    // through LR is marked as a return.
    static const ThumbCase cases[] = {
        {0x4770, 0, "bx lr", "cond=14 op=19 rm=14 exchange=1 is_branch=1 is_return=1 is_indirect=1"},
        {0x4778, 0, "bx pc", "cond=14 op=19 rm=15 exchange=1 is_branch=1 is_indirect=1"},
        {0x47F0, 0, "bit 7 of bx ignored", "cond=14 op=19 rm=14 exchange=1 is_branch=1 is_return=1 is_indirect=1"},
        {0x4487, 0, "add pc,r0",
         "cond=14 op=5 rd=15 rn=15 op2.is_reg=1 is_branch=1 is_indirect=1 pc_is_dest=1"},
        {0x45F0, 0, "cmp r8,lr", "cond=14 op=11 set_flags=1 rd=8 rn=8 op2.is_reg=1 op2.rm=14"},
        {0x4587, 0, "cmp pc,r0 sets no flag", "cond=14 op=11 set_flags=1 rd=15 rn=15 op2.is_reg=1"},
        {0x4687, 0, "mov pc,r0",
         "cond=14 op=14 rd=15 rn=15 op2.is_reg=1 is_branch=1 is_indirect=1 pc_is_dest=1"},
        {0x4640, 0, "mov r0,r8", "cond=14 op=14 op2.is_reg=1 op2.rm=8"},
    };
    expect_cases(cases);
}

TEST(ThumbDecode, LoadsAndStores) {
    // Immediate offsets are stored in bytes, already scaled by the access size: a field of 31
    // gives 31 for LDRB and 62 for LDRH, and 255 gives 1020 for the SP form. mem.byte is set in
    // the register-offset byte forms but not in the immediate ones, so op (25 and 26) is what
    // identifies a byte transfer in both.
    static const ThumbCase cases[] = {
        {0x4801, 0, "ldr r0,[pc,#4]", "cond=14 op=23 mem.rn=15 mem.pre=1 mem.up=1 mem.imm=0x4"},
        {0x5888, 0, "ldr r0,[r1,r2]", "cond=14 op=23 mem.rn=1 mem.pre=1 mem.up=1 mem.reg_offset=1 mem.rm=2"},
        {0x5C88, 0, "ldrb r0,[r1,r2]",
         "cond=14 op=25 mem.rn=1 mem.pre=1 mem.up=1 mem.byte=1 mem.reg_offset=1 mem.rm=2"},
        {0x5088, 0, "str r0,[r1,r2]", "cond=14 op=24 mem.rn=1 mem.pre=1 mem.up=1 mem.reg_offset=1 mem.rm=2"},
        {0x5488, 0, "strb r0,[r1,r2]",
         "cond=14 op=26 mem.rn=1 mem.pre=1 mem.up=1 mem.byte=1 mem.reg_offset=1 mem.rm=2"},
        {0x5288, 0, "strh r0,[r1,r2]", "cond=14 op=28 mem.rn=1 mem.pre=1 mem.up=1 mem.reg_offset=1 mem.rm=2"},
        {0x5A88, 0, "ldrh r0,[r1,r2]", "cond=14 op=27 mem.rn=1 mem.pre=1 mem.up=1 mem.reg_offset=1 mem.rm=2"},
        {0x5688, 0, "ldrsb r0,[r1,r2]", "cond=14 op=29 mem.rn=1 mem.pre=1 mem.up=1 mem.reg_offset=1 mem.rm=2"},
        {0x5E88, 0, "ldrsh r0,[r1,r2]", "cond=14 op=30 mem.rn=1 mem.pre=1 mem.up=1 mem.reg_offset=1 mem.rm=2"},
        {0x6848, 0, "ldr r0,[r1,#4]", "cond=14 op=23 mem.rn=1 mem.pre=1 mem.up=1 mem.imm=0x4"},
        {0x6048, 0, "str r0,[r1,#4]", "cond=14 op=24 mem.rn=1 mem.pre=1 mem.up=1 mem.imm=0x4"},
        {0x7FC8, 0, "ldrb r0,[r1,#31]", "cond=14 op=25 mem.rn=1 mem.pre=1 mem.up=1 mem.imm=0x1f"},
        {0x7048, 0, "strb r0,[r1,#1]", "cond=14 op=26 mem.rn=1 mem.pre=1 mem.up=1 mem.imm=0x1"},
        {0x8FC8, 0, "ldrh r0,[r1,#62]", "cond=14 op=27 mem.rn=1 mem.pre=1 mem.up=1 mem.imm=0x3e"},
        {0x8048, 0, "strh r0,[r1,#2]", "cond=14 op=28 mem.rn=1 mem.pre=1 mem.up=1 mem.imm=0x2"},
        {0x9DFF, 0, "ldr r5,[sp,#1020]", "cond=14 op=23 rd=5 mem.rn=13 mem.pre=1 mem.up=1 mem.imm=0x3fc"},
        {0x9001, 0, "str r0,[sp,#4]", "cond=14 op=24 mem.rn=13 mem.pre=1 mem.up=1 mem.imm=0x4"},
    };
    expect_cases(cases);
}

TEST(ThumbDecode, AddressesStackAndBlocks) {
    // PUSH and POP become block transfers on R13 with write-back: POP counts up after each access,
    // PUSH down before it. Bit 8 adds a register outside the low eight, PC for POP (0x8001) and LR
    // for PUSH (0x4001). An empty list stays an ordinary transfer with rlist 0 and is not marked
    // undefined.
    static const ThumbCase cases[] = {
        {0xA001, 0, "add r0,pc,#4", "cond=14 op=5 rn=15 op2.imm=0x4 op2.imm_carry=2"},
        {0xA8FF, 0, "add r0,sp,#1020", "cond=14 op=5 rn=13 op2.imm=0x3fc op2.imm_carry=2"},
        {0xB081, 0, "sub sp,#4", "cond=14 op=3 rd=13 rn=13 op2.imm=0x4 op2.imm_carry=2"},
        {0xB07F, 0, "add sp,#508", "cond=14 op=5 rd=13 rn=13 op2.imm=0x1fc op2.imm_carry=2"},
        {0xBD01, 0, "pop {r0,pc}",
         "cond=14 op=31 block.rn=13 block.up=1 block.writeback=1 block.load=1 block.rlist=0x8001 is_branch=1 "
         "is_return=1 is_indirect=1 pc_is_dest=1"},
        {0xB501, 0, "push {r0,lr}", "cond=14 op=32 block.rn=13 block.pre=1 block.writeback=1 block.rlist=0x4001"},
        {0xBC0F, 0, "pop {r0-r3}",
         "cond=14 op=31 block.rn=13 block.up=1 block.writeback=1 block.load=1 block.rlist=0xf"},
        {0xC903, 0, "ldmia r1!,{r0,r1}",
         "cond=14 op=31 block.rn=1 block.up=1 block.writeback=1 block.load=1 block.rlist=0x3"},
        {0xC003, 0, "stmia r0!,{r0,r1}", "cond=14 op=32 block.up=1 block.writeback=1 block.rlist=0x3"},
        {0xC800, 0, "ldmia with empty list", "cond=14 op=31 block.up=1 block.writeback=1 block.load=1"},
    };
    expect_cases(cases);
}

TEST(ThumbDecode, BranchesAndSwi) {
    // Targets are absolute and count from the instruction's address + 4. 0xD0FE holds -2
    // halfwords, so -4 + 4 leads back to itself; 0xD17F gives 0x08000000 + 4 + 254 = 0x08000102.
    // Sums wrap at 32 bits, as the last case shows.
    static const ThumbCase cases[] = {
        {0xD0FE, 0x08000036, "beq to itself", "op=17 target=0x8000036 is_branch=1"},
        {0xD17F, 0x08000000, "bne forward", "cond=1 op=17 target=0x8000102 is_branch=1"},
        {0xDE00, 0x08000000, "condition 14 is always", "cond=14 op=17 target=0x8000004 is_branch=1"},
        {0xDF05, 0, "swi 5", "cond=14 op=41 imm=0x5"},
        {0xDFFF, 0, "swi 255", "cond=14 op=41 imm=0xff"},
        {0xE7FE, 0x08000038, "b to itself", "cond=14 op=17 target=0x8000038 is_branch=1"},
        {0xE400, 0x08000000, "b backward", "cond=14 op=17 target=0x7fff804 is_branch=1"},
        {0xF7FF, 0x0800002C, "bl first half", "cond=14 op=21 target=0x7fff030 link=1 is_branch=1 is_call=1"},
        {0xFFFE, 0x0800002E, "bl second half", "cond=14 op=22 link=1 imm=0xffc is_branch=1 is_call=1"},
        {0xF400, 0, "bl first half wraps", "cond=14 op=21 target=0xffc00004 link=1 is_branch=1 is_call=1"},
    };
    expect_cases(cases);
}

// The first half's target is not a place to jump to but the upper part of the sum: 0x0800002C + 4
// - 0x1000 = 0x07FFF030. The second half carries only its offset, 0x7FE x 2 = 0xFFC, and adding
// the two gives 0x0800002C, a call to itself.
TEST(ThumbDecode, BlPairReachesItsTarget) {
    const armv4t::Instr hi = ThumbDecoder::decode(0xF7FF, 0x0800002C);
    const armv4t::Instr lo = ThumbDecoder::decode(0xFFFE, 0x0800002E);
    EXPECT_EQ(hi.target + lo.imm, 0x0800002Cu);
}

TEST(ThumbDecode, UndefinedForms) {
    // Both ends of each range are included.
    static const uint16_t ranges[][2] = {
        {0xE800, 0xEFFF}, {0xB100, 0xB3FF}, {0xB600, 0xBBFF}, {0xBE00, 0xBFFF}};
    for (const auto& range : ranges) {
        for (uint32_t half = range[0]; half <= range[1]; ++half) {
            const armv4t::Instr in = ThumbDecoder::decode(static_cast<uint16_t>(half), 0x08000010);
            // Comparing the whole text also catches operand fields left behind by a partial
            // decode. The address passed in is not zero and yet does not appear, so the text
            // leaves it out; the next test checks it directly.
            ASSERT_EQ(kvtest::instr_fields(in), "cond=14 is_undefined=1") << std::hex << half;
        }
    }
}

TEST(ThumbDecode, EveryHalfwordCarriesCommonFields) {
    // The counter must be wider than 16 bits, or it would wrap to 0 and never reach the limit.
    for (uint32_t half = 0; half < 0x10000; ++half) {
        const armv4t::Instr in = ThumbDecoder::decode(static_cast<uint16_t>(half), 0x08001000);
        ASSERT_EQ(in.addr, 0x08001000u);
        ASSERT_EQ(in.raw, half);
        ASSERT_EQ(in.thumb, 1);
        // Only 0xD000-0xDEFF carry a condition, in bits 8-11. 0xDFxx is SWI, which like everything
        // else is unconditional (14).
        const bool cond_branch = (half & 0xF000) == 0xD000 && (half & 0x0F00) != 0x0F00;
        ASSERT_EQ(in.cond, cond_branch ? (half >> 8) & 15 : 14) << std::hex << half;
        // Operation 0 and the undefined mark must go together, so a caller may test either one.
        ASSERT_EQ(in.op == 0, in.is_undefined == 1) << std::hex << half;
        ASSERT_LE(in.op, 43);
        ASSERT_NE(in.op, 20) << "blx is never decoded";
        ASSERT_NE(in.op2.imm_carry, 1) << "Thumb immediates leave the carry alone";
        // Operations 1 to 16 are the data-processing ones; with an immediate operand they must say
        // 2, not merely avoid 1.
        if (!in.op2.is_reg && in.op >= 1 && in.op <= 16) {
            ASSERT_EQ(in.op2.imm_carry, 2) << std::hex << half;
        }
    }
}

}  // namespace
