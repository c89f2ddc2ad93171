/*
 * Checks the text that format_ir gives for decoded instructions, and the small lookups that go by
 * operation, condition or multiplier operand. The line tests run a decoder and then the formatter,
 * so a wrong line can come from either stage; one test fills the record by hand to reach values
 * outside the decoders. Several tables and ranges write operations as plain integers, so they
 * depend on the numeric order of IrOp.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "armv4t/arm_decode.h"
#include "armv4t/arm_ir.h"
#include "armv4t/thumb_decode.h"

namespace {

using armv4t::ArmDecoder;
using armv4t::IrOp;
using armv4t::ThumbDecoder;

std::string arm_line(uint32_t word, uint32_t addr = 0x08000000) {
    return armv4t::format_ir(ArmDecoder::decode(word, addr));
}

std::string thumb_line(uint16_t half, uint32_t addr = 0x08000000) {
    return armv4t::format_ir(ThumbDecoder::decode(half, addr));
}

// One encoding with its expected line. The address matters twice: it is printed first and it is
// the base of branch targets. Thumb cases are narrowed to 16 bits before decoding.
struct LineCase {
    uint32_t bits;
    uint32_t addr;
    const char* line;
};

TEST(Disasm, ArmLines) {
    // Some rows turn on arithmetic. The branch 0xEA000000 has offset 0 and still lands 8 bytes on,
    // because PC reads two words ahead; 0xFBFFFFFE has offset -2 words, which cancels those 8. The
    // msr immediate is 0xFF rotated right by twice the field 4, giving 0xff000000. A zero amount
    // prints as rrx for the rotate type but as #0 for lsr.
    static const LineCase cases[] = {
        {0xE3A00001, 0x08000000, "08000000 A mov r0,#0x1"},
        {0x11A0F00E, 0x08000004, "08000004 A movne r15,r14"},
        {0xE1A00061, 0x08000008, "08000008 A mov r0,r1,rrx"},
        {0xE1A00251, 0x08000008, "08000008 A mov r0,r1,asr r2"},
        {0xE1A00021, 0x08000008, "08000008 A mov r0,r1,lsr #0"},
        {0xE0910182, 0x08000000, "08000000 A adds r0,r1,r2,lsl #3"},
        {0xE3550000, 0x08000000, "08000000 A cmps r5,#0x0"},
        {0xE5310004, 0x08000000, "08000000 A ldr r0,[r1,#-0x4]!"},
        {0xE6910002, 0x08000000, "08000000 A ldr r0,[r1],+r2"},
        {0xE5910000, 0x08000000, "08000000 A ldr r0,[r1]"},
        {0xE4910004, 0x08000000, "08000000 A ldr r0,[r1],#0x4"},
        {0xE7110102, 0x08000000, "08000000 A ldr r0,[r1,-r2]"},
        {0x01D100B2, 0x08000000, "08000000 A ldrheq r0,[r1,#0x2]"},
        {0xE92D4010, 0x08000000, "08000000 A stm r13!,{r4,r14}"},
        {0xE8D08003, 0x08000000, "08000000 A ldm r0^,{r0,r1,r15}"},
        {0xE129F000, 0x08000000, "08000000 A msr cpsr_cf,r0"},
        {0xE368F4FF, 0x08000000, "08000000 A msr spsr_f,#0xff000000"},
        {0xE14F1000, 0x08000000, "08000000 A mrs r1,spsr"},
        {0xE10F0000, 0x08000000, "08000000 A mrs r0,cpsr"},
        {0xEA000000, 0x08000000, "08000000 A b 0x08000008"},
        {0xFBFFFFFE, 0x08000000, "08000000 A blnv 0x08000000"},
        {0xE12FFF1E, 0x08000000, "08000000 A bx r14"},
        {0xEF0000AB, 0x08000000, "08000000 A swi #0xab"},
        {0xE0000291, 0x08000000, "08000000 A mul r0,r1,r2"},
        {0xE0334291, 0x08000000, "08000000 A mlas r3,r1,r2,r4"},
        {0xE0854392, 0x08000000, "08000000 A umull raw=0xe0854392"},
        {0xE0F54392, 0x08000000, "08000000 A smlals raw=0xe0f54392"},
        {0xE1012093, 0x08000000, "08000000 A swp raw=0xe1012093"},
        {0xE1412093, 0x08000000, "08000000 A swpb raw=0xe1412093"},
        {0xEE000000, 0x08000000, "08000000 A UND raw=0xee000000"},
    };
    // The left side is a std::string, so the texts are compared by content, not by pointer.
    for (const LineCase& c : cases) EXPECT_EQ(arm_line(c.bits, c.addr), c.line);
}

TEST(Disasm, ThumbLines) {
    // Thumb forms print as their ARM equivalents: a negate is rsbs with #0, a register shift is
    // movs. For bl.hi the offset 0x7FF sign-extends to -1, times 0x1000, so 0x0800002c + 4 -
    // 0x1000 gives 0x07fff030. The bl.lo half alone has no target to print.
    static const LineCase cases[] = {
        {0x2001, 0x08000274, "08000274 T movs r0,#0x1"},
        {0xE800, 0x08000010, "08000010 T UND raw=0x0000e800"},
        {0xF7FF, 0x0800002C, "0800002c T bl.hi 0x07fff030"},
        {0xFFFE, 0x0800002E, "0800002e T bl.lo 0x00000000"},
        {0xD0FE, 0x08000036, "08000036 T beq 0x08000036"},
        {0xBD01, 0x08000000, "08000000 T ldm r13!,{r0,r15}"},
        {0xB501, 0x08000000, "08000000 T stm r13!,{r0,r14}"},
        {0x4770, 0x08000000, "08000000 T bx r14"},
        {0x425A, 0x08000000, "08000000 T rsbs r2,r3,#0x0"},
        {0x409A, 0x08000000, "08000000 T movs r2,r2,lsl r3"},
        {0x435A, 0x08000000, "08000000 T muls r2,r2,r3"},
        {0x5E88, 0x08000000, "08000000 T ldrsh r0,[r1,+r2]"},
        {0xDF05, 0x08000000, "08000000 T swi #0x5"},
    };
    for (const LineCase& c : cases) EXPECT_EQ(thumb_line(static_cast<uint16_t>(c.bits), c.addr), c.line);
}

TEST(Disasm, RecordsOutsideTheDecoders) {
    armv4t::Instr in;
    in.addr = 0x100;
    in.raw = 0x1234;
    in.op = 99;
    in.cond = 20;
    EXPECT_EQ(armv4t::format_ir(in), "00000100 A ??? raw=0x00001234");
    in.op = static_cast<uint16_t>(IrOp::Und);
    in.cond = 14;
    EXPECT_EQ(armv4t::format_ir(in), "00000100 A UND raw=0x00001234");
    in.op = static_cast<uint16_t>(IrOp::Blx);
    in.rm = 3;
    EXPECT_EQ(armv4t::format_ir(in), "00000100 A blx r3");
    // The record is reused, so address, raw bits and condition 14 carry over from the steps above;
    // shift type 7 must print as "?" and not index past the shift names.
    in.op = static_cast<uint16_t>(IrOp::Mov);
    in.op2.is_reg = 1;
    in.op2.rm = 1;
    in.op2.shift = 7;
    in.op2.shift_amount = 2;
    EXPECT_EQ(armv4t::format_ir(in), "00000100 A mov r0,r1,? #2");
}

TEST(Disasm, ConditionTexts) {
    // Indexed by the condition field. Entry 14 is empty so that unconditional instructions print
    // without a suffix, while 15 still shows as nv.
    static const char* texts[16] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc",
                                    "hi", "ls", "ge", "lt", "gt", "le", "", "nv"};
    for (int c = 0; c < 16; ++c) EXPECT_STREQ(armv4t::cond_text(static_cast<armv4t::Cond>(c)), texts[c]);
    EXPECT_STREQ(armv4t::cond_text(static_cast<armv4t::Cond>(16)), "??");
    EXPECT_STREQ(armv4t::cond_text(static_cast<armv4t::Cond>(255)), "??");
}

TEST(Disasm, OperationNames) {
    // The position is the numeric value of the IrOp, so an operation inserted in the middle shifts
    // the names after it. Values 0 to 43 have names; 44 is the first without one.
    static const char* names[44] = {
        "UND", "and", "eor", "sub", "rsb", "add", "adc", "sbc", "rsc", "tst", "teq",
        "cmp", "cmn", "orr", "mov", "bic", "mvn", "b", "bl", "bx", "blx", "bl.hi",
        "bl.lo", "ldr", "str", "ldrb", "strb", "ldrh", "strh", "ldrsb", "ldrsh", "ldm", "stm",
        "swp", "swpb", "mul", "mla", "umull", "umlal", "smull", "smlal", "swi", "mrs", "msr"};
    for (uint16_t op = 0; op < 44; ++op) EXPECT_STREQ(armv4t::ir_op_name(static_cast<IrOp>(op)), names[op]);
    EXPECT_STREQ(armv4t::ir_op_name(static_cast<IrOp>(44)), "?");
    EXPECT_STREQ(armv4t::ir_op_name(static_cast<IrOp>(0xFFFF)), "?");
}

TEST(Disasm, CycleBases) {
    // Runs past the last operation, 43, so that values without a name must also give the default
    // of one cycle and a sequential fetch.
    for (uint16_t op = 0; op < 50; ++op) {
        const IrOp o = static_cast<IrOp>(op);
        int expected = 1;
        switch (o) {
            case IrOp::B: case IrOp::Bl: case IrOp::Bx: case IrOp::Blx: case IrOp::BlLo: case IrOp::Swi:
                expected = 3;
                break;
            case IrOp::Ldr: case IrOp::Ldrb: case IrOp::Ldrh: case IrOp::Ldrsb: case IrOp::Ldrsh:
            case IrOp::Ldm: case IrOp::Swp: case IrOp::Swpb:
                expected = 2;
                break;
            default:
                break;
        }
        EXPECT_EQ(armv4t::instr_cycle_base(o), expected) << armv4t::ir_op_name(o);
        // By number, 23 to 32 are the single, halfword and block transfers and 35 to 40 the
        // multiplies. The swaps, 33 and 34, lie between and are expected to be false.
        const bool nonseq = (op >= 23 && op <= 32) || (op >= 35 && op <= 40);
        EXPECT_EQ(armv4t::next_fetch_nonsequential(o), nonseq) << armv4t::ir_op_name(o);
    }
}

TEST(Disasm, MultiplierCycles) {
    struct Case {
        uint32_t operand;
        bool is_signed;
        uint32_t extra;
        int cycles;
    };
    // The count falls with the top bytes that are all zero or, for signed operands only, all one:
    // 0xFFFFFF00 takes 1 signed but 4 unsigned. Only the upper bits count, so signed 0x80 still
    // takes 1. The extra is added last: 0x7FFFFFFF takes 4 + 1 = 5.
    static const Case cases[] = {
        {0xFFFFFF00, true, 0, 1},  {0xFFFFFF00, false, 0, 4}, {0x00012345, false, 1, 4},
        {0x000000FF, false, 0, 1}, {0x00000100, false, 0, 2}, {0x0000FFFF, false, 0, 2},
        {0x00010000, false, 0, 3}, {0x00FFFFFF, false, 0, 3}, {0x01000000, false, 0, 4},
        {0x00000000, true, 2, 3},  {0xFFFFFFFF, true, 0, 1},  {0xFFFF8000, true, 0, 2},
        {0xFF800000, true, 0, 3},  {0x80000000, true, 0, 4},  {0x7FFFFFFF, true, 1, 5},
        {0x00000080, true, 0, 1},  {0xFFFF00FF, true, 0, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(armv4t::mul_wait_cycles(c.operand, c.is_signed, c.extra), c.cycles)
            << std::hex << c.operand << " signed=" << c.is_signed << " extra=" << c.extra;
    }
}

}  // namespace
