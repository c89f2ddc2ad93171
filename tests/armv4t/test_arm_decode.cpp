/*
 * Feeds ARM instruction words to the decoder and compares the decoded fields with expected text,
 * group by group: branches, data processing, transfers, swaps, multiplies and status register
 * moves. Each table row holds the word, its address, a label for messages and the fields written
 * as name=value, and one shared helper runs the whole table. Fields that are zero are left out of
 * the text, so a row also fails when the decoder sets something it should not. A loop over the
 * opcodes and a run over random words then check rules that hold beyond the listed encodings.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "armv4t/arm_decode.h"
#include "decode_cases.h"

namespace {

using armv4t::ArmDecoder;

using ArmCase = kvtest::DecodeCase;

// Takes the table by reference so that N is deduced from the array and the row count cannot fall
// out of step when rows are added.
template <size_t N>
void expect_cases(const ArmCase (&cases)[N]) {
    kvtest::expect_decoded(cases, N, &ArmDecoder::decode, 0);
}

// A branch target is the address plus 8 plus the signed 24-bit offset times 4. The offset 0xFFFFFE
// is -2, so -8 cancels the 8 and bl lands on itself; 0x800000 is the most negative offset and
// wraps from address 0 to 0xFE000008. BX counts as a return only through lr in these rows, and
// condition 15 does not change which instruction is decoded.
TEST(ArmDecode, Branches) {
    static const ArmCase cases[] = {
        {0xE12FFF1E, 0, "bx lr", "cond=14 op=19 rm=14 exchange=1 is_branch=1 is_return=1 is_indirect=1"},
        {0xE12FFF10, 0, "bx r0", "cond=14 op=19 exchange=1 is_branch=1 is_indirect=1"},
        {0x012FFF13, 0, "bxeq r3", "op=19 rm=3 exchange=1 is_branch=1 is_indirect=1"},
        {0xEA000000, 0x08000000, "b", "cond=14 op=17 target=0x8000008 is_branch=1"},
        {0xEBFFFFFE, 0x08000000, "bl to itself",
         "cond=14 op=18 target=0x8000000 link=1 is_branch=1 is_call=1"},
        {0xFA000010, 0x08000000, "condition 15 still a branch", "cond=15 op=17 target=0x8000048 is_branch=1"},
        {0xEA800000, 0, "target wraps", "cond=14 op=17 target=0xfe000008 is_branch=1"},
        {0xEF123456, 0, "swi", "cond=14 op=41 imm=0x123456"},
        {0xFF000001, 0, "swi with condition 15", "cond=15 op=41 imm=0x1"},
    };
    expect_cases(cases);
}

// op2.imm holds the constant after rotation, and op2.imm_carry is 2 when no rotation takes place,
// meaning C is kept; otherwise it is bit 31 of the constant. The field 0x4FF rotates 0xFF right by
// 8 to 0xFF000000 with carry 1, while 0xC01 gives 0x100 with carry 0. LSR #0 and ASR #0 keep the
// raw amount, so whoever uses them must read 0 as 32. Writing to r15 marks an indirect branch, but
// a compare with 15 in its rd field does not.
TEST(ArmDecode, DataProcessing) {
    static const ArmCase cases[] = {
        {0xE3A00001, 0, "mov r0,#1", "cond=14 op=14 op2.imm=0x1 op2.imm_carry=2"},
        {0xE3E004FF, 0, "mvn rotated, carry 1", "cond=14 op=16 op2.imm=0xff000000 op2.imm_carry=1"},
        {0xE3A00C01, 0, "rotated, carry 0", "cond=14 op=14 op2.imm=0x100"},
        {0x11A0F00E, 0, "movne pc,lr",
         "cond=1 op=14 rd=15 op2.is_reg=1 op2.rm=14 is_branch=1 is_indirect=1 pc_is_dest=1"},
        {0xE1A00061, 0, "rrx", "cond=14 op=14 op2.is_reg=1 op2.rm=1 op2.shift=4"},
        {0xE1A000E1, 0, "ror #1", "cond=14 op=14 op2.is_reg=1 op2.rm=1 op2.shift=3 op2.shift_amount=1"},
        {0xE1A00021, 0, "lsr #0 keeps 0", "cond=14 op=14 op2.is_reg=1 op2.rm=1 op2.shift=1"},
        {0xE1A00041, 0, "asr #0 keeps 0", "cond=14 op=14 op2.is_reg=1 op2.rm=1 op2.shift=2"},
        {0xE1A00251, 0, "asr r2",
         "cond=14 op=14 op2.is_reg=1 op2.rm=1 op2.shift=2 op2.shift_by_reg=1 op2.shift_amount=2"},
        {0xE1A00071, 0, "ror r0 is not rrx",
         "cond=14 op=14 op2.is_reg=1 op2.rm=1 op2.shift=3 op2.shift_by_reg=1"},
        {0xE0910002, 0, "adds", "cond=14 op=5 set_flags=1 rn=1 op2.is_reg=1 op2.rm=2"},
        {0xE15FF00E, 0, "cmp with rd field 15", "cond=14 op=11 set_flags=1 rd=15 rn=15 op2.is_reg=1 op2.rm=14"},
        {0xE13FF00E, 0, "teq with rd field 15", "cond=14 op=10 set_flags=1 rd=15 rn=15 op2.is_reg=1 op2.rm=14"},
        {0xE08FF001, 0, "add pc,pc,r1",
         "cond=14 op=5 rd=15 rn=15 op2.is_reg=1 op2.rm=1 is_branch=1 is_indirect=1 pc_is_dest=1"},
        {0xF3A00001, 0, "condition 15 decodes normally", "cond=15 op=14 op2.imm=0x1 op2.imm_carry=2"},
        {0xE3100001, 0, "tst immediate", "cond=14 op=9 set_flags=1 op2.imm=0x1 op2.imm_carry=2"},
    };
    expect_cases(cases);
}

// The operation numbers follow the 4-bit opcode field with an offset of one, because 0 is taken by
// undefined instructions.
TEST(ArmDecode, DataProcessingOpcodeOrder) {
    // S set so that the compare opcodes stay out of the PSR-transfer space.
    for (uint32_t opcode = 0; opcode < 16; ++opcode) {
        // The constant sets condition 14 and the S bit, and the opcode goes into bits 24 to 21.
        // Without S, opcodes 8 to 11 would decode as status register moves, as the last row of the
        // swap and multiply table shows for tst.
        const armv4t::Instr in = ArmDecoder::decode(0xE0100000u | (opcode << 21), 0);
        EXPECT_EQ(in.op, opcode + 1) << "opcode " << opcode;
    }
}

// mem.imm is a magnitude and mem.up its sign, so an offset of -4 reads as 0x4 with mem.up absent.
// Post-indexed forms lack mem.pre and report writeback even where the W bit is clear. Loading r15
// is an indirect branch for words and bytes alike, but storing it is not. A register offset with
// bit 4 set and the coprocessor encodings come out as undefined.
TEST(ArmDecode, SingleTransfers) {
    static const ArmCase cases[] = {
        {0xE5310004, 0, "ldr r0,[r1,#-4]!", "cond=14 op=23 mem.rn=1 mem.pre=1 mem.writeback=1 mem.imm=0x4"},
        {0xE6910002, 0, "ldr r0,[r1],r2",
         "cond=14 op=23 mem.rn=1 mem.up=1 mem.writeback=1 mem.reg_offset=1 mem.rm=2"},
        {0xE6B10002, 0, "user-mode form reads as post-indexed",
         "cond=14 op=23 mem.rn=1 mem.up=1 mem.writeback=1 mem.reg_offset=1 mem.rm=2"},
        {0xE5910000, 0, "ldr r0,[r1]", "cond=14 op=23 mem.rn=1 mem.pre=1 mem.up=1"},
        {0xE7D10102, 0, "ldrb r0,[r1,r2,lsl #2]",
         "cond=14 op=25 mem.rn=1 mem.pre=1 mem.up=1 mem.byte=1 mem.reg_offset=1 mem.rm=2 "
         "mem.shift_amount=2"},
        {0xE7810062, 0, "str r0,[r1,r2,rrx]",
         "cond=14 op=24 mem.rn=1 mem.pre=1 mem.up=1 mem.reg_offset=1 mem.rm=2 mem.shift=4"},
        {0xE7810022, 0, "str r0,[r1,r2,lsr #32]",
         "cond=14 op=24 mem.rn=1 mem.pre=1 mem.up=1 mem.reg_offset=1 mem.rm=2 mem.shift=1"},
        {0xE4C12001, 0, "strb r2,[r1],#1",
         "cond=14 op=26 rd=2 mem.rn=1 mem.up=1 mem.writeback=1 mem.byte=1 mem.imm=0x1"},
        {0xE59FF004, 0, "ldr pc,[pc,#4]",
         "cond=14 op=23 rd=15 mem.rn=15 mem.pre=1 mem.up=1 mem.imm=0x4 is_branch=1 is_indirect=1 pc_is_dest=1"},
        {0xE5DFF004, 0, "ldrb pc",
         "cond=14 op=25 rd=15 mem.rn=15 mem.pre=1 mem.up=1 mem.byte=1 mem.imm=0x4 is_branch=1 is_indirect=1 "
         "pc_is_dest=1"},
        {0xE58FF004, 0, "str pc sets no flag", "cond=14 op=24 rd=15 mem.rn=15 mem.pre=1 mem.up=1 mem.imm=0x4"},
        {0xE6100010, 0, "register offset with bit 4", "cond=14 is_undefined=1"},
        {0xE7F000F0, 0, "permanently undefined", "cond=14 is_undefined=1"},
        {0xEE000000, 0, "coprocessor data", "cond=14 is_undefined=1"},
        {0xEC000000, 0, "coprocessor transfer", "cond=14 is_undefined=1"},
        {0x3D900000, 0, "coprocessor load", "cond=3 is_undefined=1"},
    };
    expect_cases(cases);
}

// The 8-bit offset is split into bits 11 to 8 and 3 to 0, so F and 2 join to 0xF2. Unlike ldr and
// ldrb, a halfword load into r15 sets no branch fields, and code that looks for block ends must
// not expect them. SH values without a transfer in this instruction set, including stores with SH
// 2 or 3, decode as undefined.
TEST(ArmDecode, HalfwordTransfers) {
    static const ArmCase cases[] = {
        {0xE1D000B0, 0, "ldrh r0,[r0]", "cond=14 op=27 mem.pre=1 mem.up=1"},
        {0xE1D10FB2, 0, "ldrh r0,[r1,#0xf2]", "cond=14 op=27 mem.rn=1 mem.pre=1 mem.up=1 mem.imm=0xf2"},
        {0xE19100F2, 0, "ldrsh r0,[r1,r2]", "cond=14 op=30 mem.rn=1 mem.pre=1 mem.up=1 mem.reg_offset=1 mem.rm=2"},
        {0xE05100D2, 0, "ldrsb r0,[r1],#-2", "cond=14 op=29 mem.rn=1 mem.writeback=1 mem.imm=0x2"},
        {0xE1E120B2, 0, "strh r2,[r1,#2]!",
         "cond=14 op=28 rd=2 mem.rn=1 mem.pre=1 mem.up=1 mem.writeback=1 mem.imm=0x2"},
        {0xE1D0F0B0, 0, "ldrh pc sets no flag", "cond=14 op=27 rd=15 mem.pre=1 mem.up=1"},
        {0xE1D0F0F0, 0, "ldrsh pc sets no flag", "cond=14 op=30 rd=15 mem.pre=1 mem.up=1"},
        {0xE1C000D0, 0, "store SH=2 (doubleword)", "cond=14 is_undefined=1"},
        {0xE1C000F0, 0, "store SH=3 (doubleword)", "cond=14 is_undefined=1"},
        {0xE1D00090, 0, "load SH=0", "cond=14 is_undefined=1"},
        {0xE1C00090, 0, "store SH=0", "cond=14 is_undefined=1"},
        {0xE1500090, 0, "load SH=0 beside the swap space", "cond=14 is_undefined=1"},
    };
    expect_cases(cases);
}

// A load whose list includes r15 is marked as a return whatever its base register, as the ldmib
// from r0 shows. An empty list on a load is treated as loading r15, so it gets the same branch
// fields although block.rlist is 0 and missing from the text; an empty store gets none.
TEST(ArmDecode, BlockTransfers) {
    static const ArmCase cases[] = {
        {0xE92D4010, 0, "stmdb sp!,{r4,lr}",
         "cond=14 op=32 block.rn=13 block.pre=1 block.writeback=1 block.rlist=0x4010"},
        {0xE8BD8010, 0, "ldmia sp!,{r4,pc}",
         "cond=14 op=31 block.rn=13 block.up=1 block.writeback=1 block.load=1 block.rlist=0x8010 is_branch=1 "
         "is_return=1 is_indirect=1 pc_is_dest=1"},
        {0xE8900000, 0, "ldm with empty list loads r15",
         "cond=14 op=31 block.up=1 block.load=1 is_branch=1 is_return=1 is_indirect=1 pc_is_dest=1"},
        {0xE8800000, 0, "stm with empty list", "cond=14 op=32 block.up=1"},
        {0xE9D08000, 0, "ldmib r0,{pc}^",
         "cond=14 op=31 block.pre=1 block.up=1 block.psr=1 block.load=1 block.rlist=0x8000 is_branch=1 "
         "is_return=1 is_indirect=1 pc_is_dest=1"},
        {0xE8BD000F, 0, "pop without pc",
         "cond=14 op=31 block.rn=13 block.up=1 block.writeback=1 block.load=1 block.rlist=0xf"},
    };
    expect_cases(cases);
}

// Long multiplies put the high half of the result in rd and the low half in rn, so umull r4,r5
// reads as rd=5 rn=4. psr_mask is the field mask of MSR, where 8 selects the flags and 1 the
// control byte, giving 9 for cpsr_fc.
TEST(ArmDecode, SwapsMultipliesAndPsr) {
    static const ArmCase cases[] = {
        {0xE1012093, 0, "swp r2,r3,[r1]", "cond=14 op=33 rd=2 rn=1 rm=3"},
        {0xE1412093, 0, "swpb r2,r3,[r1]", "cond=14 op=34 rd=2 rn=1 rm=3"},
        {0xE0000291, 0, "mul r0,r1,r2", "cond=14 op=35 rs=2 rm=1"},
        {0xE0334291, 0, "mlas r3,r1,r2,r4", "cond=14 op=36 set_flags=1 rd=3 rn=4 rs=2 rm=1"},
        {0xE0854392, 0, "umull r4,r5,r2,r3", "cond=14 op=37 rd=5 rn=4 rs=3 rm=2"},
        {0xE0A54392, 0, "umlal", "cond=14 op=38 rd=5 rn=4 rs=3 rm=2"},
        {0xE0C54392, 0, "smull", "cond=14 op=39 rd=5 rn=4 rs=3 rm=2"},
        {0xE0F54392, 0, "smlals", "cond=14 op=40 set_flags=1 rd=5 rn=4 rs=3 rm=2"},
        {0xE10F0000, 0, "mrs r0,cpsr", "cond=14 op=42"},
        {0xE14F1000, 0, "mrs r1,spsr", "cond=14 op=42 rd=1 use_spsr=1"},
        {0xE129F003, 0, "msr cpsr_fc,r3", "cond=14 op=43 op2.is_reg=1 op2.rm=3 psr_mask=9"},
        {0xE328F20F, 0, "msr cpsr_f,#0xf0000000",
         "cond=14 op=43 op2.imm=0xf0000000 op2.imm_carry=1 psr_mask=8"},
        {0xE368F4FF, 0, "msr spsr_f,#0xff000000",
         "cond=14 op=43 op2.imm=0xff000000 op2.imm_carry=1 psr_mask=8 use_spsr=1"},
        {0xE1000001, 0, "tst without S is PSR space", "cond=14 op=42"},
    };
    expect_cases(cases);
}

// Checks what must hold for any word, valid or not, on 20000 random samples.
TEST(ArmDecode, CommonFieldsOnRandomWords) {
    // The seed is fixed and the generator's output is set by the C++ standard, so a failing word
    // comes up again on every run.
    std::mt19937 rng(1234);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t word = rng();
        // ARM instructions are word aligned, so the low two bits are cleared.
        const uint32_t addr = rng() & ~3u;
        const armv4t::Instr in = ArmDecoder::decode(word, addr);
        ASSERT_EQ(in.addr, addr);
        ASSERT_EQ(in.raw, word);
        ASSERT_EQ(in.thumb, 0);
        ASSERT_EQ(in.cond, word >> 28);
        // Operation 0 and the undefined mark must always go together, so either can be tested
        // alone.
        ASSERT_EQ(in.op == 0, in.is_undefined == 1) << std::hex << word;
        // 43 is the MSR operation, the highest number this decoder may return.
        ASSERT_LE(in.op, 43) << std::hex << word;
        ASSERT_NE(in.op, 20) << "blx is never decoded";
        // An undefined word may report its condition and nothing else. This catches a decoder path
        // that fills in registers or an offset before it finds that the encoding is invalid.
        if (in.is_undefined) {
            // Condition 0 is left out like every zero field, so the expected text then starts
            // directly with is_undefined.
            const std::string cond = word >> 28 ? "cond=" + std::to_string(word >> 28) + " " : "";
            ASSERT_EQ(kvtest::instr_fields(in), cond + "is_undefined=1") << std::hex << word;
        }
    }
}

}  // namespace
