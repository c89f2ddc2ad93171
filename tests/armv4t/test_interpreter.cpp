// One decoded instruction at a time against a recording bus.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "armv4t/arm_decode.h"
#include "armv4t/interpreter.h"
#include "armv4t/thumb_decode.h"
#include "support/machine/arm_reference.h"
#include "support/machine/recording_bus.h"

namespace {

using armv4t::CPUState;
using armv4t::Instr;
using armv4t::Interpreter;
using kvtest::RecordingBus;

// Both addresses are word-aligned, so an odd offset added in a test is the whole misalignment.
constexpr uint32_t kCode = 0x08000100;
constexpr uint32_t kData = 0x03000100;

Instr arm(uint32_t word, uint32_t addr = kCode) { return armv4t::ArmDecoder::decode(word, addr); }
Instr thumb(uint16_t half, uint32_t addr = kCode) { return armv4t::ThumbDecoder::decode(half, addr); }

// Sets the mode bits directly, without exchanging any banks, so a test fills r13_bank, spsr and
// the like itself. The Thumb state is held in both cpsr.t and thumb, and the two must agree.
CPUState state_in(uint8_t mode, bool thumb_state = false) {
    CPUState s;
    s.cpsr.mode = mode;
    s.cpsr.t = s.thumb = thumb_state;
    return s;
}

// Puts R15 at the instruction's own address before each step. Consecutive steps in a test
// therefore don't follow the previous branch, and an unchanged R15 afterwards equals ins.addr.
int step(CPUState& s, armv4t::Bus& bus, const Instr& ins, uint32_t* cycles = nullptr) {
    s.r[15] = ins.addr;
    return Interpreter::step(s, bus, ins, cycles);
}

uint32_t flags(const CPUState& s) { return s.cpsr.pack() & 0xF0000000u; }

// These sit at the flags' places in the packed CPSR, so they can be compared with flags() and
// passed to CPSR::unpack.
constexpr uint32_t N = 1u << 31, Z = 1u << 30, C = 1u << 29, V = 1u << 28;

// --- shifter -------------------------------------------------------------------------------

struct ShiftCase {
    const char* what;
    uint32_t word;  // movs r0, r1, <shift> (amount register r2)
    // The value to shift, then the amount; r2 has no effect in the rows whose word encodes an
    // immediate shift.
    uint32_t r1, r2;
    bool carry_in;
    uint32_t result;
    bool carry_out;
};

// Register amounts use only the low byte of r2, so 0x100 acts as 0 and leaves value and C alone.
// At 32 the last bit out still reaches C, at 33 lsl and lsr give C clear. Rotating 0x12345678 by
// 36 is rotating by 4: the 8 moves to the top, giving 0x81234567, and C takes the new bit 31.
// Immediate amount 0 is a special encoding: 32 for lsr and asr, rrx for ror.
constexpr ShiftCase kShiftCases[] = {
    {"lsl by register 0x100 uses the low byte", 0xE1B00211, 0x80000001, 0x100, true, 0x80000001, true},
    {"lsl by register 0 keeps C clear", 0xE1B00211, 0xFFFFFFFF, 0, false, 0xFFFFFFFF, false},
    {"lsl by register 1", 0xE1B00211, 0x80000001, 1, false, 0x00000002, true},
    {"lsl by register 32", 0xE1B00211, 0x00000001, 32, false, 0, true},
    {"lsl by register 33", 0xE1B00211, 0xFFFFFFFF, 33, true, 0, false},
    {"lsr by register 32", 0xE1B00231, 0x80000000, 32, false, 0, true},
    {"lsr by register 33", 0xE1B00231, 0xFFFFFFFF, 33, true, 0, false},
    {"lsr by register 4", 0xE1B00231, 0x0000001F, 4, false, 0x00000001, true},
    {"asr by register 40 of a negative value", 0xE1B00251, 0x80000000, 40, false, 0xFFFFFFFF, true},
    {"asr by register 31", 0xE1B00251, 0x40000000, 31, true, 0, true},
    {"asr by register 4 of a negative value", 0xE1B00251, 0x80000008, 4, true, 0xF8000000, true},
    {"ror by register 32 keeps the value", 0xE1B00271, 0x80000001, 32, false, 0x80000001, true},
    {"ror by register 36 rotates by 4", 0xE1B00271, 0x12345678, 36, false, 0x81234567, true},
    {"lsr #0 means 32", 0xE1B00021, 0x80000000, 0, false, 0, true},
    {"asr #0 means 32", 0xE1B00041, 0x80000000, 0, false, 0xFFFFFFFF, true},
    {"rrx shifts C in", 0xE1B00061, 0x00000003, 0, true, 0x80000001, true},
    {"rrx with C clear", 0xE1B00061, 0x00000002, 0, true, 0x80000001, false},
};

TEST(Interpreter, ShifterTable) {
    for (const ShiftCase& c : kShiftCases) {
        // A fresh bus and state for each row keep the carry left by one shift out of the next.
        RecordingBus bus;
        CPUState s = state_in(armv4t::kModeSystem);
        s.r[1] = c.r1;
        s.r[2] = c.r2;
        s.cpsr.c = c.carry_in;
        ASSERT_EQ(step(s, bus, arm(c.word)), Interpreter::kExecuted) << c.what;
        EXPECT_EQ(s.r[0], c.result) << c.what;
        EXPECT_EQ(s.cpsr.c, c.carry_out) << c.what;
    }
}

TEST(Interpreter, RotatedImmediateSetsCarryOnlyWhenRotated) {
    RecordingBus bus;
    CPUState s = state_in(armv4t::kModeSystem);
    s.cpsr.c = false;
    // The immediate is 2 rotated right by 2, so C takes bit 31 of the result.
    step(s, bus, arm(0xE3B00102));  // movs r0, #0x80000000
    EXPECT_EQ(s.r[0], 0x80000000u);
    EXPECT_TRUE(s.cpsr.c);
    // Runs on the carry set by the step above. Bit 31 of 0xFF is clear, so C staying set shows
    // that it was kept and not taken from the result.
    step(s, bus, arm(0xE3B000FF));  // movs r0, #0xFF: rotation 0 keeps C
    EXPECT_EQ(s.r[0], 0xFFu);
    EXPECT_TRUE(s.cpsr.c);
}

// --- data processing, checked against the plain reference model ------------------------------

// op r0, r1, r2 with S set; r2 is an unshifted register, so the shifter carry is C itself.
kvtest::ref::Alu model(unsigned opcode, uint32_t a, uint32_t b, uint32_t flags_in) {
    using namespace kvtest::ref;
    // Brought down to 0 or 1, because it is added and subtracted as a number below.
    const uint32_t c = (flags_in & kC) ? 1 : 0;
    const bool v = (flags_in & kV) != 0;
    switch (opcode) {
    // The compare opcodes 8 to 11 share the formulas of and, eor, sub and add; they differ only in
    // not writing r0, which the caller checks. Logical results pass C and V through.
    case 0: case 8: return logical(a & b, c, v);
    case 1: case 9: return logical(a ^ b, c, v);
    case 2: case 10: return sub(a, b, 0);
    case 3: return sub(b, a, 0);
    case 4: case 11: return add(a, b, 0);
    case 5: return add(a, b, c);
    // The third argument is a borrow, the inverse of the carry: with C set, sbc subtracts nothing
    // more, with C clear it subtracts 1.
    case 6: return sub(a, b, 1 - c);
    case 7: return sub(b, a, 1 - c);
    case 12: return logical(a | b, c, v);
    case 13: return logical(b, c, v);
    case 14: return logical(a & ~b, c, v);
    default: return logical(~b, c, v);
    }
}

TEST(Interpreter, DataProcessingMatchesWideArithmetic) {
    // Edge values around zero, the sign change and the wrap at 32 bits, joined by 24 generated
    // ones. The 33 values in pairs, with 16 opcodes and 4 flag sets, make 69,696 steps.
    const uint32_t edges[] = {0, 1, 2, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF, 0x12345678};
    std::vector<uint32_t> values(std::begin(edges), std::end(edges));
    // A fixed seed and 32-bit wraparound give the same values on each run, so a failure can be
    // repeated.
    uint32_t seed = 0x2545F491;
    for (int i = 0; i < 24; ++i) {
        seed = seed * 1664525u + 1013904223u;
        values.push_back(seed);
    }
    RecordingBus bus;
    for (unsigned opcode = 0; opcode < 16; ++opcode) {
        // The opcode goes in bits 21-24 and Rn = 1 in bits 16-19, while the constant holds the S
        // bit and Rm = 2. Opcode 4 gives 0xE0910002, adds r0, r1, r2.
        const uint32_t word = 0xE0100002u | (opcode << 21) | (1u << 16);  // <op>s r0, r1, r2
        const bool test_op = opcode >= 8 && opcode <= 11;
        for (uint32_t a : values) {
            for (uint32_t b : values) {
                // Covers both carry values for adc, sbc and rsc, and starts with flags already
                // set, so that an operation failing to clear or keep one is caught.
                for (uint32_t flags_in : {0u, C | V, N | Z, C}) {
                    CPUState s = state_in(armv4t::kModeSystem);
                    s.cpsr = armv4t::CPSR::unpack(flags_in | armv4t::kModeSystem);
                    // A marker that the test and compare opcodes must leave in r0.
                    s.r[0] = 0xDEADBEEF;
                    s.r[1] = a;
                    s.r[2] = b;
                    ASSERT_EQ(step(s, bus, arm(word)), Interpreter::kExecuted);
                    const kvtest::ref::Alu want = model(opcode, a, b, flags_in);
                    EXPECT_EQ(s.r[0], test_op ? 0xDEADBEEF : want.value) << std::hex << word << " " << a << " " << b;
                    ASSERT_EQ(flags(s), want.flags) << std::hex << word << " " << a << " " << b << " " << flags_in;
                }
            }
        }
    }
}

TEST(Interpreter, PcOperandsOfDataProcessing) {
    RecordingBus bus;
    CPUState s = state_in(armv4t::kModeSystem);
    step(s, bus, arm(0xE1A0000F));  // mov r0, pc
    EXPECT_EQ(s.r[0], kCode + 8);
    // Both are zero so that the sum is the PC value alone.
    s.r[1] = 0;
    s.r[2] = 0;
    step(s, bus, arm(0xE08F0211));  // add r0, pc, r1, lsl r2: a register shift reads PC + 12
    EXPECT_EQ(s.r[0], kCode + 12);
    // Thumb ADD R0, PC, #4 uses the word-aligned PC.
    CPUState t = state_in(armv4t::kModeSystem, true);
    // PC reads as 0x08000006, is aligned down to 0x08000004, and the offset 4 makes 0x08000008.
    step(t, bus, thumb(0xA001, 0x08000002));
    EXPECT_EQ(t.r[0], 0x08000008u);
    // Adds to the 0x08000008 left in r0 by the step above, so the order of the two matters.
    step(t, bus, thumb(0x4478, 0x08000002));  // add r0, pc (hi-register form): unaligned
    EXPECT_EQ(t.r[0], 0x08000008u + 0x08000006u);
}

// TSTP/TEQP/CMPP/CMNP: outside User and System mode the SPSR replaces the CPSR, with the
// banks of the new mode; in User and System mode only the flags change.
TEST(Interpreter, CompareWithPcDestinationRestoresCpsrInPrivilegedModes) {
    struct Case {
        const char* what;
        uint8_t mode;
        uint32_t word;
        uint32_t cpsr_after;
    };
    const Case cases[] = {
        {"cmp pc, r0 in supervisor", armv4t::kModeSupervisor, 0xE15FF000, 0xF000001F},
        {"tst pc, r0 in fiq", armv4t::kModeFiq, 0xE11FF000, 0xF000001F},
        {"teq pc, r0 in irq", armv4t::kModeIrq, 0xE13FF000, 0xF000001F},
        {"cmn pc, r0 in undefined", armv4t::kModeUndefined, 0xE17FF000, 0xF000001F},
        {"cmp pc, r0 in system sets the flags", armv4t::kModeSystem, 0xE15FF000, C | armv4t::kModeSystem},
    };
    RecordingBus bus;
    for (const Case& c : cases) {
        CPUState s = state_in(c.mode);
        // Modes with an SPSR get it in their own slot. For System the index is 0, so the value
        // lies where a wrong restore would pick it up, and the row expects it to be ignored.
        s.spsr[armv4t::bank_index(c.mode)] = 0xF000001F;
        s.r[13] = 0x03007FA0;
        s.r13_bank[0] = 0x03007F00;
        // The current and the User copies of r8 differ, so the check below can tell whether they
        // were exchanged; only leaving FIQ may do that.
        s.r[8] = 0x88;
        s.user_r8_r12[0] = 0x8;
        s.r[0] = 0;  // cmp pc, r0: no borrow, C set
        ASSERT_EQ(step(s, bus, arm(c.word)), Interpreter::kExecuted) << c.what;
        EXPECT_EQ(s.cpsr.pack(), c.cpsr_after) << c.what;
        // R15 is named as destination, yet a compare writes no result there, so execution goes on
        // at the next instruction.
        EXPECT_EQ(s.r[15], kCode + 4) << c.what;
        const bool switched = c.mode != armv4t::kModeSystem;
        EXPECT_EQ(s.r[13], switched ? 0x03007F00u : 0x03007FA0u) << c.what;
        EXPECT_EQ(s.r[8], c.mode == armv4t::kModeFiq ? 0x8u : 0x88u) << c.what;
    }
    CPUState s = state_in(armv4t::kModeSupervisor);
    // Both registers are still zero, hence equal: Z is set, and C because there is no borrow.
    step(s, bus, arm(0xE1510002));  // cmp r1, r2 (Rd field 0) sets the flags in any mode
    EXPECT_EQ(flags(s), Z | C);
}

TEST(Interpreter, MovsPcLrReturnsFromIrqAndOnlyBranchesInUserMode) {
    RecordingBus bus;
    CPUState s = state_in(armv4t::kModeIrq);
    s.r[13] = 0x03007FA0;
    s.r[14] = 0x08000203;  // unaligned: an exception return writes it as it is
    s.r13_bank[0] = 0x03007F00;
    s.r14_bank[0] = 0x08001111;
    // Slot 2 belongs to IRQ. Bits 0x20 and 0x1F select Thumb and System, the top digit 6 sets Z
    // and C.
    s.spsr[2] = 0x6000003F;  // System, Thumb, Z and C
    // The separate result code tells the caller that the mode and state may have changed along
    // with R15.
    ASSERT_EQ(step(s, bus, arm(0xE1B0F00E)), Interpreter::kExceptionReturn);
    // The target comes from the IRQ link register, so it has to be read before the bank exchange
    // puts 0x08001111 into r14.
    EXPECT_EQ(s.r[15], 0x08000203u);
    EXPECT_EQ(s.cpsr.pack(), 0x6000003Fu);
    EXPECT_TRUE(s.thumb);
    EXPECT_EQ(s.r[13], 0x03007F00u);
    EXPECT_EQ(s.r[14], 0x08001111u);
    // The IRQ stack pointer and link register have to be saved in slot 2 on the way out, or the
    // next interrupt would start with the wrong stack.
    EXPECT_EQ(s.r13_bank[2], 0x03007FA0u);
    EXPECT_EQ(s.r14_bank[2], 0x08000203u);

    CPUState u = state_in(armv4t::kModeUser);
    u.r[14] = 0x08000203;
    // User mode has no SPSR to restore, so the S bit has no effect here and R15 is written as in a
    // plain ARM branch, with its low two bits cleared.
    ASSERT_EQ(step(u, bus, arm(0xE1B0F00E)), Interpreter::kPcWritten);
    EXPECT_EQ(u.r[15], 0x08000200u);
    EXPECT_EQ(u.cpsr.mode, armv4t::kModeUser);
}

// --- single and halfword transfers -----------------------------------------------------------

struct LoadCase {
    const char* what;
    uint32_t word;  // <load> r0, [r1]
    uint32_t offset;
    uint32_t expected;
    uint32_t bus_offset;  // of the one read the bus sees
    uint8_t bus_width;
};

// From offset 0 the bytes in memory are 11 22 33 44 99 88 77 66. A misaligned ldr reads the
// aligned word and rotates it: at +1, 0x44332211 turns right by 8 into 0x11443322. An odd ldrh
// rotates 0x2211 in the same way to 0x11000022, while an odd ldrsh becomes a byte read of 0x88
// with its sign extended.
constexpr LoadCase kLoadCases[] = {
    {"ldr aligned", 0xE5910000, 0, 0x44332211, 0, 4},
    {"ldr +1 rotates by 8", 0xE5910000, 1, 0x11443322, 0, 4},
    {"ldr +3 rotates by 24", 0xE5910000, 3, 0x33221144, 0, 4},
    {"ldrh even", 0xE1D100B0, 2, 0x00004433, 2, 2},
    {"ldrh odd rotates within 32 bits", 0xE1D100B0, 1, 0x11000022, 0, 2},
    {"ldrsh even", 0xE1D100F0, 4, 0xFFFF8899, 4, 2},
    {"ldrsh odd is the sign-extended byte", 0xE1D100F0, 5, 0xFFFFFF88, 5, 1},
    {"ldrsb", 0xE1D100D0, 6, 0x00000077, 6, 1},
    {"ldrsb negative", 0xE1D100D0, 4, 0xFFFFFF99, 4, 1},
    {"ldrb", 0xE5D10000, 7, 0x00000066, 7, 1},
};

TEST(Interpreter, LoadTable) {
    for (const LoadCase& c : kLoadCases) {
        RecordingBus bus;
        bus.poke32(kData, 0x44332211);
        bus.poke32(kData + 4, 0x66778899);
        CPUState s = state_in(armv4t::kModeSystem);
        s.r[1] = kData + c.offset;
        ASSERT_EQ(step(s, bus, arm(c.word)), Interpreter::kExecuted) << c.what;
        EXPECT_EQ(s.r[0], c.expected) << c.what;
        // Must hold before log[0] is read, and also rules out a second access for a misaligned
        // load.
        ASSERT_EQ(bus.log.size(), 1u) << c.what;
        EXPECT_EQ(bus.log[0].addr, kData + c.bus_offset) << c.what;
        EXPECT_EQ(bus.log[0].width, c.bus_width) << c.what;
    }
}

TEST(Interpreter, StoresAlignTheAddressAndStorePcPlus12) {
    RecordingBus bus;
    CPUState s = state_in(armv4t::kModeSystem);
    s.r[1] = kData + 2;
    step(s, bus, arm(0xE581F000));  // str pc, [r1]
    // The low two address bits are dropped for the access, so kData + 2 writes at kData. A stored
    // PC is one word further on than the PC + 8 that operands see.
    const std::vector<RecordingBus::Access> want = {{true, kData, 4, kCode + 12}};
    EXPECT_EQ(bus.log, want);
}

TEST(Interpreter, WriteBackRules) {
    RecordingBus bus;
    bus.poke32(kData, 0x11111111);
    CPUState s = state_in(armv4t::kModeSystem);
    s.r[0] = kData;
    // Base and destination are the same register, so the write-back of kData + 4 has to come
    // before the loaded value, or be skipped.
    step(s, bus, arm(0xE4900004));  // ldr r0, [r0], #4: the loaded value wins
    EXPECT_EQ(s.r[0], 0x11111111u);
    s.r[0] = kData;
    step(s, bus, arm(0xE4800004));  // str r0, [r0], #4
    EXPECT_EQ(s.r[0], kData + 4);
    // The word stored is r0 as it was before the write-back.
    EXPECT_EQ(bus.peek32(kData), kData);
    s.r[2] = kData;
    step(s, bus, arm(0xE5B21004));  // ldr r1, [r2, #4]!
    EXPECT_EQ(s.r[2], kData + 4);
}

TEST(Interpreter, LoadIntoPcBranchesAligned) {
    RecordingBus bus;
    bus.poke32(kData, 0x08000403);
    CPUState s = state_in(armv4t::kModeSystem);
    s.r[1] = kData;
    // In ARM state bit 0 of a value loaded by ldr does not select Thumb; the low two bits are
    // cleared, 0x08000403 becoming 0x08000400.
    EXPECT_EQ(step(s, bus, arm(0xE591F000)), Interpreter::kPcWritten);  // ldr pc, [r1]
    EXPECT_EQ(s.r[15], 0x08000400u);
    EXPECT_FALSE(s.thumb);
}

// The console branches to a store's write-back into R15, but after a load's it goes on one
// instruction past the written value.
TEST(Interpreter, WriteBackIntoPc) {
    RecordingBus bus;
    CPUState s = state_in(armv4t::kModeSystem);
    // PC reads as kCode + 8, and the offset 4 makes the written base kCode + 12.
    EXPECT_EQ(step(s, bus, arm(0xE5AF0004)), Interpreter::kPcWritten);  // str r0, [pc, #4]!
    EXPECT_EQ(s.r[15], kCode + 12);
    // The write-back gives kCode + 12 again, but the step reports kExecuted and the usual advance
    // of 4 comes on top.
    EXPECT_EQ(step(s, bus, arm(0xE1FF00B4)), Interpreter::kExecuted);  // ldrh r0, [pc, #4]!
    EXPECT_EQ(s.r[15], kCode + 12 + 4);
}

TEST(Interpreter, ThumbHighRegisterMoveToPcStaysInThumb) {
    RecordingBus bus;
    CPUState s = state_in(armv4t::kModeSystem, true);
    s.r[0] = 0x08000333;
    // Only bit 0 is cleared, as halfword alignment asks, and unlike bx the move leaves the state
    // alone even though bit 0 was set.
    EXPECT_EQ(step(s, bus, thumb(0x4687)), Interpreter::kPcWritten);  // mov pc, r0
    EXPECT_EQ(s.r[15], 0x08000332u);
    EXPECT_TRUE(s.thumb);
}

// --- block transfers ---------------------------------------------------------------------------

struct StoreBaseCase {
    const char* what;
    uint32_t word;
    uint8_t base;
    uint32_t stored_first, stored_second;
};

TEST(Interpreter, StmWithBaseInList) {
    // The base is updated after the first register has been stored. The old base therefore reaches
    // memory only when the base is the lowest register in the list; from any later place it is
    // stored as kData + 8, the base after two words.
    const StoreBaseCase cases[] = {
        {"stmia r1!, {r1, r2}: lowest register stores the old base", 0xE8A10006, 1, kData, 0x22222222},
        {"stmia r1!, {r0, r1}: the base stores the final base", 0xE8A10003, 1, 0x00000000, kData + 8},
        {"stmia r2!, {r1, r2}", 0xE8A20006, 2, 0x11111111, kData + 8},
    };
    for (const StoreBaseCase& c : cases) {
        RecordingBus bus;
        CPUState s = state_in(armv4t::kModeSystem);
        s.r[0] = 0;
        s.r[1] = 0x11111111;
        s.r[2] = 0x22222222;
        // Comes after the plain register values because it replaces one of them, r1 or r2
        // depending on the case.
        s.r[c.base] = kData;
        step(s, bus, arm(c.word));
        EXPECT_EQ(bus.peek32(kData), c.stored_first) << c.what;
        EXPECT_EQ(bus.peek32(kData + 4), c.stored_second) << c.what;
        EXPECT_EQ(s.r[c.base], kData + 8) << c.what;
    }
}

TEST(Interpreter, BlockTransferAddressing) {
    struct Case {
        const char* what;
        uint32_t word;  // r1 base, list {r0, r2}
        uint32_t first;
        uint32_t final_base;
    };
    // Whatever the direction, the lowest register goes to the lowest address and the bus sees
    // rising addresses. For stmda with two registers the block starts at kData - 4 and ends at
    // kData; for stmdb it starts at kData - 8, which is also the final base.
    const Case cases[] = {
        {"stmia r1!", 0xE8A10005, kData, kData + 8},
        {"stmib r1!", 0xE9A10005, kData + 4, kData + 8},
        {"stmda r1!", 0xE8210005, kData - 4, kData - 8},
        {"stmdb r1!", 0xE9210005, kData - 8, kData - 8},
    };
    for (const Case& c : cases) {
        RecordingBus bus;
        CPUState s = state_in(armv4t::kModeSystem);
        s.r[0] = 0xA0;
        s.r[2] = 0xA2;
        s.r[1] = kData;
        step(s, bus, arm(c.word));
        const std::vector<RecordingBus::Access> want = {{true, c.first, 4, 0xA0}, {true, c.first + 4, 4, 0xA2}};
        EXPECT_EQ(bus.log, want) << c.what;
        EXPECT_EQ(s.r[1], c.final_base) << c.what;
    }
}

TEST(Interpreter, EmptyListTransfersPcAndMovesBaseBy64) {
    RecordingBus bus;
    bus.poke32(kData, 0x08000777);
    CPUState s = state_in(armv4t::kModeSystem);
    s.r[1] = kData;
    EXPECT_EQ(step(s, bus, arm(0xE8B10000)), Interpreter::kPcWritten);  // ldmia r1!, {}
    // Only bit 0 is dropped, so bit 1 of 0x08000777 survives in the block load, where ldr would
    // clear both.
    EXPECT_EQ(s.r[15], 0x08000776u);
    // One word is transferred, yet the base moves by 0x40, as if all 16 registers had been listed.
    EXPECT_EQ(s.r[1], kData + 0x40);

    RecordingBus store_bus;
    s.r[1] = kData;
    EXPECT_EQ(step(s, store_bus, arm(0xE8A10000)), Interpreter::kExecuted);  // stmia r1!, {}
    // An empty store writes R15 as PC + 12 and does not branch, so the step returns kExecuted.
    const std::vector<RecordingBus::Access> want = {{true, kData, 4, kCode + 12}};
    EXPECT_EQ(store_bus.log, want);
    EXPECT_EQ(s.r[1], kData + 0x40);
}

TEST(Interpreter, UserBankTransfersFromPrivilegedModes) {
    RecordingBus bus;
    bus.poke32(kData, 0x5555AAAA);
    bus.poke32(kData + 4, 0x6666BBBB);
    CPUState s = state_in(armv4t::kModeIrq);
    s.r[0] = kData;
    s.r[13] = 0x03007FA0;
    s.r[14] = 0x0800AAAA;
    // With the S bit and no R15 in the list, the registers come from the User bank, so IRQ mode
    // must find the loaded words in slot 0.
    step(s, bus, arm(0xE8D06000));  // ldmia r0, {r13, r14}^
    EXPECT_EQ(s.r13_bank[0], 0x5555AAAAu);
    EXPECT_EQ(s.r14_bank[0], 0x6666BBBBu);
    EXPECT_EQ(s.r[13], 0x03007FA0u) << "IRQ registers untouched";

    CPUState f = state_in(armv4t::kModeFiq);
    // The base r0 is not banked, so the address is taken as usual even though the stored registers
    // come from the User bank.
    f.r[0] = kData + 0x10;
    // The FIQ copy of r8 must not be what reaches memory; the User copy on the next line must.
    f.r[8] = 0xF1F1F1F1;
    f.user_r8_r12[0] = 0x88888888;
    f.r13_bank[0] = 0x03007F00;
    f.r14_bank[0] = 0x08001234;
    step(f, bus, arm(0xE8C06100));  // stmia r0, {r8, r13, r14}^
    EXPECT_EQ(bus.peek32(kData + 0x10), 0x88888888u);
    EXPECT_EQ(bus.peek32(kData + 0x14), 0x03007F00u);
    EXPECT_EQ(bus.peek32(kData + 0x18), 0x08001234u);
}

TEST(Interpreter, LdmWithPcAndSBitIsAnExceptionReturn) {
    RecordingBus bus;
    bus.poke32(kData, 0x0000CAFE);
    bus.poke32(kData + 4, 0x08000301);
    CPUState s = state_in(armv4t::kModeSupervisor);
    s.r[0] = kData;
    s.r[13] = 0x03007FE0;
    s.r13_bank[0] = 0x03007F00;
    // Slot 3 is Supervisor's. The value holds N, Thumb state and System mode.
    s.spsr[3] = 0x8000003F;
    EXPECT_EQ(step(s, bus, arm(0xE8D08001)), Interpreter::kExceptionReturn);  // ldmia r0, {r0, pc}^
    EXPECT_EQ(s.r[0], 0x0000CAFEu) << "registers of the mode that executed the load";
    // Bit 0 is cleared for the target, but the state comes from the restored CPSR and not from
    // that bit.
    EXPECT_EQ(s.r[15], 0x08000300u);
    EXPECT_EQ(s.cpsr.pack(), 0x8000003Fu);
    EXPECT_TRUE(s.thumb);
    EXPECT_EQ(s.r[13], 0x03007F00u);
}

// --- branches ----------------------------------------------------------------------------------

TEST(Interpreter, BxSwitchesStateByBitZero) {
    RecordingBus bus;
    CPUState s = state_in(armv4t::kModeSystem);
    s.r[0] = 0x08000201;
    // Bit 0 picks the new state and is removed from the target.
    EXPECT_EQ(step(s, bus, arm(0xE12FFF10)), Interpreter::kPcWritten);
    EXPECT_EQ(s.r[15], 0x08000200u);
    EXPECT_TRUE(s.thumb);
    EXPECT_TRUE(s.cpsr.t);
    s.r[0] = 0x08000302;
    // Continues from the Thumb state left by the first bx, so this step covers the way back to
    // ARM.
    step(s, bus, thumb(0x4700));  // bx r0 from Thumb
    EXPECT_EQ(s.r[15], 0x08000302u) << "bit 1 survives the switch to ARM";
    EXPECT_FALSE(s.thumb);
    EXPECT_FALSE(s.cpsr.t);
}

TEST(Interpreter, BranchAndLink) {
    RecordingBus bus;
    CPUState s = state_in(armv4t::kModeSystem);
    // The offset field 0x3E counts words, 0xF8 bytes, and PC reads 8 ahead, which makes 0x100 in
    // all.
    EXPECT_EQ(step(s, bus, arm(0xEB00003E)), Interpreter::kPcWritten);  // bl .+0x100
    EXPECT_EQ(s.r[15], kCode + 0x100);
    EXPECT_EQ(s.r[14], kCode + 4);
}

TEST(Interpreter, ThumbBlPair) {
    RecordingBus bus;
    CPUState s = state_in(armv4t::kModeSystem, true);
    // bl with the upper offset 1 (0x1000 bytes) and the lower offset 2 halfwords.
    EXPECT_EQ(step(s, bus, thumb(0xF001, kCode)), Interpreter::kExecuted);
    // The first half only parks PC + 4 plus the upper offset in r14; no branch happens until the
    // second half.
    EXPECT_EQ(s.r[14], kCode + 4 + 0x1000);
    EXPECT_EQ(s.r[15], kCode + 2);
    // Relies on the r14 of the first half and adds 2 halfwords, 4 bytes, to it.
    EXPECT_EQ(step(s, bus, thumb(0xF802, kCode + 2)), Interpreter::kPcWritten);
    EXPECT_EQ(s.r[15], kCode + 4 + 0x1000 + 4);
    // The return address is the instruction after the pair, with bit 0 set so that a bx to it
    // comes back in Thumb state.
    EXPECT_EQ(s.r[14], (kCode + 4) | 1u);
}

// --- PSR transfers ----------------------------------------------------------------------------

TEST(Interpreter, MsrInUserModeChangesOnlyTheFlags) {
    RecordingBus bus;
    CPUState s = state_in(armv4t::kModeUser);
    s.r[0] = 0xF00000DF;
    step(s, bus, arm(0xE121F000));  // msr cpsr_c, r0
    // The control field is the only one selected here, so in User mode the CPSR stays as it was.
    EXPECT_EQ(s.cpsr.pack(), 0x00000010u);
    step(s, bus, arm(0xE129F000));  // msr cpsr_fc, r0
    EXPECT_EQ(s.cpsr.pack(), 0xF0000010u);
}

TEST(Interpreter, MsrModeSwitchExchangesBanks) {
    RecordingBus bus;
    CPUState s = state_in(armv4t::kModeSupervisor);
    s.r[13] = 0x03007FE0;
    s.r[14] = 0x0800AAAA;
    // Slot 2 holds the IRQ registers that the switch has to bring in.
    s.r13_bank[2] = 0x03007FA0;
    s.r14_bank[2] = 0x0800BBBB;
    s.r[0] = 0x00000092;  // IRQ, I set
    step(s, bus, arm(0xE129F000));  // msr cpsr_fc, r0
    EXPECT_EQ(s.cpsr.mode, armv4t::kModeIrq);
    EXPECT_EQ(s.r[13], 0x03007FA0u);
    EXPECT_EQ(s.r[14], 0x0800BBBBu);
    // The Supervisor pair must go back to its own slot, 3, before the IRQ pair overwrites r13 and
    // r14.
    EXPECT_EQ(s.r13_bank[3], 0x03007FE0u);
    EXPECT_EQ(s.r14_bank[3], 0x0800AAAAu);

    // Into FIQ and out again: R8-R12 swap with their FIQ copies.
    for (int i = 0; i < 5; ++i) {
        s.r[8 + i] = 0x100u + i;
        s.fiq_r8_r12[i] = 0xF00u + i;
    }
    s.r[0] = 0x000000D1;
    step(s, bus, arm(0xE121F000));  // msr cpsr_c, r0 -> FIQ
    EXPECT_EQ(s.r[8], 0xF00u);
    EXPECT_EQ(s.r[12], 0xF04u);
    EXPECT_EQ(s.user_r8_r12[0], 0x100u);
    // Changed while in FIQ, so that leaving has to save the live value and not rely on the copy
    // made earlier.
    s.r[8] = 0xF88;
    s.r[0] = 0x00000092;
    step(s, bus, arm(0xE121F000));  // -> IRQ
    EXPECT_EQ(s.r[8], 0x100u);
    EXPECT_EQ(s.fiq_r8_r12[0], 0xF88u);

    // User <-> System share bank 0: nothing moves.
    CPUState u = state_in(armv4t::kModeSystem);
    u.r[13] = 0x1234;
    // Differs from the live r13, so a needless reload from bank 0 would show as 0x5678.
    u.r13_bank[0] = 0x5678;
    u.r[0] = 0x10;
    step(u, bus, arm(0xE121F000));
    EXPECT_EQ(u.r[13], 0x1234u);
}

// Modes without an SPSR of their own read slot 0 and cannot write it.
TEST(Interpreter, SpsrAccessWithoutAnSpsrReadsSlotZeroAndWritesNothing) {
    RecordingBus bus;
    // 0x15 is not a defined processor mode; it has to behave like User and System here.
    for (const uint8_t mode : {armv4t::kModeUser, armv4t::kModeSystem, uint8_t{0x15}}) {
        CPUState s = state_in(mode);
        // Each slot gets its own value, 0x11111110 up to 0x66666660, so a write to any of them
        // shows and the read below reveals which slot it came from.
        for (uint32_t i = 0; i < 6; ++i) s.spsr[i] = 0x11111110u * (i + 1);
        s.r[0] = 0x9000001F;
        step(s, bus, arm(0xE169F000));  // msr spsr_fc, r0
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(s.spsr[i], 0x11111110u * (i + 1)) << int{mode} << " slot " << i;
        step(s, bus, arm(0xE14F0000));  // mrs r0, spsr
        EXPECT_EQ(s.r[0], 0x11111110u) << int{mode};
    }
}

// --- swap and multiplies -----------------------------------------------------------------------

TEST(Interpreter, SwapRotatesAndSwapByteDoesNot) {
    RecordingBus bus;
    bus.poke32(kData, 0x44332211);
    CPUState s = state_in(armv4t::kModeSystem);
    // The address is misaligned by one: the word swap must rotate what it reads by 8, yet write r2
    // unrotated to the aligned word.
    s.r[1] = kData + 1;
    s.r[2] = 0xAABBCCDD;
    step(s, bus, arm(0xE1010092));  // swp r0, r2, [r1]
    EXPECT_EQ(s.r[0], 0x11443322u);
    EXPECT_EQ(bus.peek32(kData), 0xAABBCCDDu);
    // The read comes before the write, and both use the aligned address.
    const std::vector<RecordingBus::Access> want = {{false, kData, 4, 0x44332211}, {true, kData, 4, 0xAABBCCDD}};
    EXPECT_EQ(bus.log, want);
    // Works on the word just written, whose bytes are DD CC BB AA: byte 1, 0xCC, is loaded and
    // replaced by the low byte of r2.
    step(s, bus, arm(0xE1410092));  // swpb r0, r2, [r1]
    EXPECT_EQ(s.r[0], 0xCCu);
    EXPECT_EQ(bus.peek32(kData), 0xAABBDDDDu);
}

TEST(Interpreter, Multiplies) {
    struct Case {
        const char* what;
        uint32_t word;
        uint32_t r0, r1, r2, r3;
        uint32_t lo, hi;  // r0 and r1 afterwards
    };
    // The long forms multiply r2 by r3 into r1:r0, and the accumulating ones add the old r1:r0.
    // For umlal, 0x80000000 * 4 is 2:00000000, and adding 1:FFFFFFFF gives 3:FFFFFFFF. For smlal,
    // -3 * 7 + 5 is -16. The short forms multiply r1 by r2, so the hi column only checks that r1
    // is unchanged.
    const Case cases[] = {
        {"mul", 0xE0000291, 0, 0x12345678, 0x9ABCDEF0, 0, 0x12345678u * 0x9ABCDEF0u, 0x12345678},
        {"mla", 0xE0203291, 0, 7, 6, 100, 142, 7},
        {"umull", 0xE0810392, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000001, 0xFFFFFFFE},
        {"smull", 0xE0C10392, 0, 0, 0xFFFFFFFE, 0x40000000, 0x80000000, 0xFFFFFFFF},
        {"umlal", 0xE0A10392, 0xFFFFFFFF, 1, 0x80000000, 4, 0xFFFFFFFF, 3},
        {"smlal", 0xE0E10392, 5, 0, 0xFFFFFFFD, 7, 0xFFFFFFF0, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        RecordingBus bus;
        CPUState s = state_in(armv4t::kModeSystem);
        s.r[0] = c.r0;
        s.r[1] = c.r1;
        s.r[2] = c.r2;
        s.r[3] = c.r3;
        step(s, bus, arm(c.word));
        EXPECT_EQ(s.r[0], c.lo) << c.what;
        EXPECT_EQ(s.r[1], c.hi) << c.what;
    }
}

TEST(Interpreter, MultiplyFlagsAndPcDestination) {
    RecordingBus bus;
    CPUState s = state_in(armv4t::kModeSystem);
    s.cpsr.c = s.cpsr.v = true;
    // The product is 2^32, whose low word is zero, so Z must follow the 32-bit result.
    s.r[1] = 0x10000;
    s.r[2] = 0x10000;
    step(s, bus, arm(0xE0100291));  // muls r0, r1, r2
    EXPECT_EQ(s.r[0], 0u);
    EXPECT_EQ(flags(s), Z | C | V) << "C and V are kept";
    // The console drops a product aimed at R15.
    EXPECT_EQ(step(s, bus, arm(0xE00F0291)), Interpreter::kExecuted);
    EXPECT_EQ(s.r[15], kCode + 4);
}

// --- result codes, exception entry ----------------------------------------------------------

TEST(Interpreter, FailedConditionAdvances) {
    RecordingBus bus;
    CPUState s = state_in(armv4t::kModeSystem);
    s.cpsr.z = false;
    uint32_t cycles = 0;
    // A skipped instruction still advances R15 by its own size and costs one cycle.
    EXPECT_EQ(step(s, bus, arm(0x03A00001), &cycles), Interpreter::kExecuted);  // moveq r0, #1
    EXPECT_EQ(s.r[0], 0u);
    EXPECT_EQ(s.r[15], kCode + 4);
    EXPECT_EQ(cycles, 1u);
    CPUState t = state_in(armv4t::kModeSystem, true);
    step(t, bus, thumb(0xD0FE), &cycles);  // beq . with Z clear
    EXPECT_EQ(t.r[15], kCode + 2);
}

TEST(Interpreter, SwiLeavesTheStateForTheCaller) {
    RecordingBus bus;
    CPUState s = state_in(armv4t::kModeSystem);
    uint32_t cycles = 0;
    EXPECT_EQ(step(s, bus, arm(0xEF060000), &cycles), Interpreter::kSwi);
    // R15 stays on the swi itself, and mode and banks are untouched, so the caller can handle the
    // call itself or go through enter_swi.
    EXPECT_EQ(s.r[15], kCode);
    EXPECT_EQ(cycles, 3u);
    EXPECT_EQ(s.cpsr.mode, armv4t::kModeSystem);
}

TEST(Interpreter, UndefinedAndUnsupportedChangeNothing) {
    RecordingBus bus;
    Instr undefined = arm(0xE7F000F0);
    ASSERT_TRUE(undefined.is_undefined);
    // A valid mov whose op is then overwritten; the other hand-made records below follow the same
    // pattern. Op 0 without is_undefined must give kUnsupported, not kUndefined.
    Instr blx = arm(0xE1A00000);
    blx.op = static_cast<uint16_t>(armv4t::IrOp::Blx);
    Instr und_without_flag = arm(0xE1A00000);
    und_without_flag.op = 0;
    Instr beyond = arm(0xE1A00000);
    beyond.op = 44;
    const std::pair<Instr, int> cases[] = {{undefined, Interpreter::kUndefined},
                                           {blx, Interpreter::kUnsupported},
                                           {und_without_flag, Interpreter::kUnsupported},
                                           {beyond, Interpreter::kUnsupported}};
    for (const auto& [ins, code] : cases) {
        CPUState s = state_in(armv4t::kModeSystem);
        s.r[0] = 0x1234;
        uint32_t cycles = 0;
        EXPECT_EQ(step(s, bus, ins, &cycles), code);
        EXPECT_EQ(s.r[15], kCode);
        EXPECT_EQ(s.r[0], 0x1234u);
        EXPECT_EQ(cycles, 1u);
    }
    // One bus serves all four cases, so this shows that none of them touched memory.
    EXPECT_TRUE(bus.log.empty());
}

TEST(Interpreter, EnterIrqFromThumb) {
    CPUState s = state_in(armv4t::kModeSystem, true);
    s.cpsr.n = s.cpsr.f = true;
    s.r[13] = 0x03007F00;
    s.r[14] = 0x08000999;
    s.r13_bank[2] = 0x03007FA0;
    s.r[8] = 0x88;
    Interpreter::enter_irq(s, 0x08000124);
    // The saved CPSR holds N, F and the Thumb bit with System mode, as they were before entry.
    EXPECT_EQ(s.spsr[2], 0x8000007Fu);
    EXPECT_EQ(s.r13_bank[0], 0x03007F00u);
    EXPECT_EQ(s.r14_bank[0], 0x08000999u);
    EXPECT_EQ(s.r[13], 0x03007FA0u);
    // The link register is the given address plus 4 from Thumb too, so the customary return, subs
    // pc, lr, #4, lands on 0x08000124.
    EXPECT_EQ(s.r[14], 0x08000128u);
    // Entry sets I, clears the Thumb bit and selects mode 0x12, while N and the F bit that was
    // already set carry over.
    EXPECT_EQ(s.cpsr.pack(), 0x800000D2u);
    EXPECT_FALSE(s.thumb);
    EXPECT_EQ(s.r[15], 0x18u);
    EXPECT_EQ(s.r[8], 0x88u);
}

TEST(Interpreter, EnterSwi) {
    CPUState s = state_in(armv4t::kModeSystem);
    s.cpsr.z = true;
    s.r[13] = 0x03007F00;
    s.r13_bank[3] = 0x03007FE0;
    Interpreter::enter_swi(s, 0x08000104);
    EXPECT_EQ(s.spsr[3], 0x4000001Fu);
    EXPECT_EQ(s.r[13], 0x03007FE0u);
    // Here the argument is stored as given, without the 4 that enter_irq adds, so it must already
    // be the return address.
    EXPECT_EQ(s.r[14], 0x08000104u);
    EXPECT_EQ(s.cpsr.pack(), 0x40000093u);
    EXPECT_EQ(s.r[15], 0x08u);
}

TEST(Interpreter, EnterUndefinedFromThumb) {
    CPUState s = state_in(armv4t::kModeSystem, true);
    s.cpsr.c = true;
    s.r[13] = 0x03007F00;
    s.r13_bank[5] = 0x03007FF0;
    Interpreter::enter_undefined(s, 0x08000106);
    EXPECT_EQ(s.spsr[5], 0x2000003Fu);
    EXPECT_EQ(s.r13_bank[0], 0x03007F00u);
    EXPECT_EQ(s.r[13], 0x03007FF0u);
    // As with enter_swi, the argument goes into r14 unchanged; only Supervisor's slot 3 gives way
    // to slot 5.
    EXPECT_EQ(s.r[14], 0x08000106u);
    EXPECT_EQ(s.cpsr.pack(), 0x2000009Bu);
    EXPECT_FALSE(s.thumb);
    EXPECT_EQ(s.r[15], 0x04u);
}

TEST(Interpreter, ReadRegAndStmPcValue) {
    CPUState s;
    s.r[3] = 33;
    EXPECT_EQ(Interpreter::read_reg(s, 3, arm(0xE1A00000)), 33u);
    EXPECT_EQ(Interpreter::read_reg(s, 15, arm(0xE1A00000)), kCode + 8);
    EXPECT_EQ(Interpreter::read_reg(s, 15, thumb(0x46C0)), kCode + 4);
    EXPECT_EQ(armv4t::stm_pc_store_value(s, arm(0xE8A10000)), kCode + 12);
    // Both Thumb halfwords of one aligned word store the same value, 0x08000108, so a fixed
    // distance from the instruction would fail one of these two lines.
    EXPECT_EQ(armv4t::stm_pc_store_value(s, thumb(0xC100, 0x08000102)), 0x08000108u);
    EXPECT_EQ(armv4t::stm_pc_store_value(s, thumb(0xC100, 0x08000100)), 0x08000108u);
}

TEST(Interpreter, CpsrPackingDropsReservedBits) {
    EXPECT_EQ(armv4t::CPSR::unpack(0x6000001F).pack(), 0x6000001Fu);
    // Bits 8 to 27 are dropped; the flags, I, F, the Thumb bit and the five mode bits survive a
    // round trip.
    EXPECT_EQ(armv4t::CPSR::unpack(0x0FFFFF00 | 0xFF).pack(), 0x000000FFu);
    EXPECT_EQ(armv4t::bank_index(0x11), 1);
    EXPECT_EQ(armv4t::bank_index(0x1B), 5);
    EXPECT_EQ(armv4t::bank_index(0x1F), 0);
    // A mode number that matches no bank falls back to slot 0, which keeps the index within the
    // bank arrays.
    EXPECT_EQ(armv4t::bank_index(0x00), 0);
}

TEST(Interpreter, ConditionTable) {
    using armv4t::Cond;
    struct Case {
        Cond cond;
        uint32_t flags;
        bool passes;
    };
    // The signed rows compare N with V: N and V together pass ge, N alone does not. Hi needs C set
    // and Z clear, and ls is its opposite. Nv must fail even with all four flags set.
    const Case cases[] = {
        {Cond::Eq, Z, true}, {Cond::Ne, Z, false}, {Cond::Cs, C, true}, {Cond::Cc, C, false},
        {Cond::Mi, N, true}, {Cond::Pl, N, false}, {Cond::Vs, V, true}, {Cond::Vc, V, false},
        {Cond::Hi, C, true}, {Cond::Hi, C | Z, false}, {Cond::Ls, Z, true}, {Cond::Ls, C, false},
        {Cond::Ge, N | V, true}, {Cond::Ge, N, false}, {Cond::Lt, V, true}, {Cond::Lt, 0, false},
        {Cond::Gt, 0, true}, {Cond::Gt, Z, false}, {Cond::Le, Z, true}, {Cond::Le, 0, false},
        {Cond::Al, 0, true}, {Cond::Nv, 0, false}, {Cond::Nv, N | Z | C | V, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Interpreter::cond_passes(c.cond, armv4t::CPSR::unpack(c.flags)), c.passes)
            << static_cast<int>(c.cond) << " " << std::hex << c.flags;
    }
}

}  // namespace
