/*
 * Checks the flag setters, condition tests and shift routines by calling them directly and reading
 * back the CPSR they share in g_cpu. Apart from the border cases, the tests load the CPSR with a
 * known pattern before a call, because the setters change it in place. The outcome is then
 * compared with a second source: the interpreter for conditions, 64-bit arithmetic for sums and
 * shifts, or fixed expected values. Where kLowBits is loaded, it shows whether a setter wrote
 * outside its flags.
 */
#include "armv4t/interpreter.h"
#include "runtime/arm_alu_inline.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "support/machine/runtime_state.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace kelvarune;

namespace {

// Values next to zero, the sign bit and the wrap at 2^32, where carry and overflow change; the
// arithmetic test takes them in all pairs.
constexpr uint32_t kEdges[] = {0x00000000, 0x00000001, 0x00000002, 0x0000FFFF, 0x12345678, 0x3FFFFFFF,
                               0x40000000, 0x7FFFFFFE, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xC0000000,
                               0xEDCBA987, 0xFFFFFFFE, 0xFFFFFFFF};
// Bits 0-27 that every flag setter must leave alone.
constexpr uint32_t kLowBits = 0x0ABCDEF3;

class ArmAlu : public ::testing::Test {
protected:
    void SetUp() override { kvtest::reset_runtime_state(); }
};

struct Flags {
    bool n, z, c, v;
};

Flags flags() {
    const uint32_t p = g_cpu.cpsr;
    return {(p & kCpsrN) != 0, (p & kCpsrZ) != 0, (p & kCpsrC) != 0, (p & kCpsrV) != 0};
}

// Reference flags of a + b + carry and a - b - !carry, from 64-bit arithmetic.
Flags add_reference(uint32_t a, uint32_t b, uint32_t carry) {
    // A sum above 32 bits is the carry and a signed sum outside the int32 range is the overflow:
    // 0x7FFFFFFF + 1 gives C 0 and V 1.
    const uint64_t u = uint64_t{a} + b + carry;
    const int64_t s = int64_t{static_cast<int32_t>(a)} + static_cast<int32_t>(b) + carry;
    const auto r = static_cast<uint32_t>(u);
    return {(r >> 31) != 0, r == 0, u > 0xFFFFFFFFu, s > INT32_MAX || s < INT32_MIN};
}

// C means no borrow on ARM, so it is set when the difference is not negative: 0 - 1 with carry 1
// gives u = -1, so C is 0 and N is 1.
Flags sub_reference(uint32_t a, uint32_t b, uint32_t carry) {
    const int64_t borrow = carry ? 0 : 1;
    const int64_t u = int64_t{a} - int64_t{b} - borrow;
    const int64_t s = int64_t{static_cast<int32_t>(a)} - static_cast<int32_t>(b) - borrow;
    const auto r = static_cast<uint32_t>(static_cast<uint64_t>(u));
    return {(r >> 31) != 0, r == 0, u >= 0, s > INT32_MAX || s < INT32_MIN};
}

void expect_flags(const Flags& want, const char* op, uint32_t a, uint32_t b, uint32_t carry) {
    const Flags got = flags();
    EXPECT_TRUE(got.n == want.n && got.z == want.z && got.c == want.c && got.v == want.v)
        << op << " a=0x" << std::hex << a << " b=0x" << b << " carry=" << carry << " got NZCV " << got.n << got.z
        << got.c << got.v << " want " << want.n << want.z << want.c << want.v;
    EXPECT_EQ(g_cpu.cpsr & 0x0FFFFFFFu, kLowBits);
}

}  // namespace

TEST_F(ArmAlu, ConditionsAgreeWithTheInterpreterForEveryFlagCombination) {
    for (uint32_t nzcv = 0; nzcv < 16; ++nzcv) {
        g_cpu.cpsr = (nzcv << 28) | kModeSystem;
        const armv4t::CPSR decoded = armv4t::CPSR::unpack(g_cpu.cpsr);
        for (uint32_t cond = 0; cond < 16; ++cond) {
            const bool want = armv4t::Interpreter::cond_passes(static_cast<armv4t::Cond>(cond), decoded);
            EXPECT_EQ(arm_cond_passes(cond) != 0, want) << "cond " << cond << " nzcv " << nzcv;
            EXPECT_EQ(arm_cond_passes(cond | 0xF0), arm_cond_passes(cond)) << "only the low nibble counts";
            // The form that translated code compiles a fixed condition to reads the same bits.
            EXPECT_EQ(alu::cond_passes_fixed(cond) != 0, want) << "fixed cond " << cond << " nzcv " << nzcv;
            EXPECT_EQ(alu::cond_passes_fixed(cond | 0xF0) != 0, want) << "fixed cond " << cond << " nzcv " << nzcv;
        }
        EXPECT_EQ(arm_cond_passes(14), 1);
        EXPECT_EQ(arm_cond_passes(15), 0);
    }
}

TEST_F(ArmAlu, ArithmeticFlagsMatchA64BitReference) {
    for (uint32_t a : kEdges) {
        for (uint32_t b : kEdges) {
            g_cpu.cpsr = kLowBits;
            arm_set_nzcv_add(a, b, a + b);
            expect_flags(add_reference(a, b, 0), "add", a, b, 0);
            // C and V start set here, so the setter must clear them as well as set them. Plain
            // subtraction takes no borrow, which the reference expresses as carry 1.
            g_cpu.cpsr = kLowBits | kCpsrC | kCpsrV;
            arm_set_nzcv_sub(a, b, a - b);
            expect_flags(sub_reference(a, b, 1), "sub", a, b, 1);
            for (uint32_t carry : {0u, 1u}) {
                g_cpu.cpsr = kLowBits;
                arm_set_nzcv_adc(a, b, carry, a + b + carry);
                expect_flags(add_reference(a, b, carry), "adc", a, b, carry);
                g_cpu.cpsr = kLowBits;
                arm_set_nzcv_sbc(a, b, carry, a - b - (1 - carry));
                expect_flags(sub_reference(a, b, carry), "sbc", a, b, carry);
            }
        }
    }
}

// -1 + 1 carries out without signed overflow; 0 - 1 borrows, so C is clear; the lowest signed
// value minus 1 overflows to 0x7FFFFFFF with no borrow, so both V and C are set.
TEST_F(ArmAlu, CarryAndOverflowAtTheBorders) {
    arm_set_nzcv_add(0xFFFFFFFF, 1, 0);
    EXPECT_TRUE(flags().z && flags().c && !flags().v && !flags().n);
    arm_set_nzcv_sub(0, 1, 0xFFFFFFFF);
    EXPECT_TRUE(flags().n && !flags().c);
    arm_set_nzcv_sub(0x80000000, 1, 0x7FFFFFFF);
    EXPECT_TRUE(flags().v && flags().c);
}

TEST_F(ArmAlu, LogicalSettersKeepWhatTheyDoNotSet) {
    for (uint32_t result : kEdges) {
        for (uint32_t cv : {0u, kCpsrC, kCpsrV, kCpsrC | kCpsrV}) {
            // N and Z start set so that stale flags show up. The expected N is simply result &
            // kCpsrN, because N sits in bit 31 like the sign bit.
            g_cpu.cpsr = kLowBits | cv | kCpsrN | kCpsrZ;
            arm_set_nz(result);
            EXPECT_EQ(g_cpu.cpsr, kLowBits | cv | (result & kCpsrN) | (result == 0 ? kCpsrZ : 0));
            g_cpu.cpsr = kLowBits | cv;
            arm_set_nzc_logic(result, 2);  // any non-zero carry sets C
            EXPECT_EQ(g_cpu.cpsr, kLowBits | (cv & kCpsrV) | kCpsrC | (result & kCpsrN) | (result == 0 ? kCpsrZ : 0));
            arm_set_nzc_logic(result, 0);
            EXPECT_EQ(g_cpu.cpsr & kCpsrC, 0u);
        }
    }
}

namespace {

struct ShiftCase {
    uint32_t (*fn)(uint32_t, uint32_t, int);
    const char* name;
    uint32_t value, amount, result;
    int carry;  // -1 = unchanged
};

}  // namespace

TEST_F(ArmAlu, ShifterTable) {
    // Amount 0 leaves C alone, 32 still shifts a last bit into C, and larger lsl and lsr amounts
    // clear both value and C. asr fills with the sign, and ror wraps: 0xF0 by 36 turns by 4 and
    // gives 0x0F with C 0.
    const ShiftCase cases[] = {
        {arm_shift_lsl, "lsl", 0x80000001, 0, 0x80000001, -1}, {arm_shift_lsl, "lsl", 0x80000001, 1, 0x00000002, 1},
        {arm_shift_lsl, "lsl", 0x40000000, 1, 0x80000000, 0},  {arm_shift_lsl, "lsl", 0x00000003, 31, 0x80000000, 1},
        {arm_shift_lsl, "lsl", 0x00000001, 32, 0, 1},          {arm_shift_lsl, "lsl", 0x00000002, 32, 0, 0},
        {arm_shift_lsl, "lsl", 0xFFFFFFFF, 33, 0, 0},          {arm_shift_lsl, "lsl", 0xFFFFFFFF, 255, 0, 0},
        {arm_shift_lsr, "lsr", 0x80000001, 0, 0x80000001, -1}, {arm_shift_lsr, "lsr", 0x80000001, 1, 0x40000000, 1},
        {arm_shift_lsr, "lsr", 0x80000000, 31, 1, 0},          {arm_shift_lsr, "lsr", 0x80000000, 32, 0, 1},
        {arm_shift_lsr, "lsr", 0x7FFFFFFF, 32, 0, 0},          {arm_shift_lsr, "lsr", 0xFFFFFFFF, 40, 0, 0},
        {arm_shift_asr, "asr", 0x80000000, 0, 0x80000000, -1}, {arm_shift_asr, "asr", 0x80000001, 1, 0xC0000000, 1},
        {arm_shift_asr, "asr", 0x80000000, 31, 0xFFFFFFFF, 0}, {arm_shift_asr, "asr", 0x80000000, 32, 0xFFFFFFFF, 1},
        {arm_shift_asr, "asr", 0x7FFFFFFF, 32, 0, 0},          {arm_shift_asr, "asr", 0x80000000, 100, 0xFFFFFFFF, 1},
        {arm_shift_ror, "ror", 0x80000001, 0, 0x80000001, -1}, {arm_shift_ror, "ror", 0x80000001, 1, 0xC0000000, 1},
        {arm_shift_ror, "ror", 0x00000002, 1, 0x00000001, 0},  {arm_shift_ror, "ror", 0x80000001, 32, 0x80000001, 1},
        {arm_shift_ror, "ror", 0x00000001, 64, 0x00000001, 0}, {arm_shift_ror, "ror", 0x000000F0, 36, 0x0000000F, 0},
    };
    for (const ShiftCase& c : cases) {
        // Trying both starting values of C tells a flag left alone from one written with the same
        // value.
        for (uint32_t c_before : {0u, kCpsrC}) {
            g_cpu.cpsr = kLowBits | c_before;
            EXPECT_EQ(c.fn(c.value, c.amount, 1), c.result) << c.name << " " << std::hex << c.value << " " << c.amount;
            const uint32_t want_c = c.carry < 0 ? c_before : (c.carry ? kCpsrC : 0);
            EXPECT_EQ(g_cpu.cpsr, kLowBits | want_c) << c.name << " " << std::hex << c.value << " " << c.amount;
            g_cpu.cpsr = kLowBits | c_before;
            EXPECT_EQ(c.fn(c.value, c.amount, 0), c.result);
            EXPECT_EQ(g_cpu.cpsr, kLowBits | c_before) << "without set_carry C stays";
        }
    }
}

// A rotate by a register amount of 0 is no rotate at all: RRX exists only as the immediate
// encoding ROR #0, which the translated code lowers itself.
TEST_F(ArmAlu, RegisterRotateByZeroIsNotRrx) {
    // With C set, RRX would turn 3 into 0x80000001, so an unchanged 3 rules it out.
    g_cpu.cpsr = kCpsrC;
    EXPECT_EQ(arm_shift_ror(0x00000003, 0, 1), 0x00000003u);
    EXPECT_EQ(g_cpu.cpsr, kCpsrC);
}

namespace {

// Reference shifts through 64-bit intermediates; the carry is the last bit shifted out.
struct Shifted {
    uint32_t value;
    uint32_t carry;
};

Shifted lsl_ref(uint32_t v, uint32_t n) {
    // A 64-bit shift by 64 or more is undefined, hence the early return. Bit 32 is the last bit
    // out: 0x80000001 by 1 gives 0x100000002, so the value is 2 and the carry 1.
    if (n >= 64) return {0, 0};
    const uint64_t wide = n ? uint64_t{v} << n : v;
    return {static_cast<uint32_t>(wide), static_cast<uint32_t>(wide >> 32) & 1};
}

Shifted lsr_ref(uint32_t v, uint32_t n) {
    if (n >= 64) return {0, 0};
    // The value starts in the upper half, so the last bit out lands in bit 31: 1 shifted by 1
    // gives value 0 and carry 1.
    const uint64_t wide = (uint64_t{v} << 32) >> n;
    return {static_cast<uint32_t>(wide >> 32), static_cast<uint32_t>(wide >> 31) & 1};
}

Shifted asr_ref(uint32_t v, uint32_t n) {
    const int64_t wide = static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))) << 32);
    // Stopping at 63 avoids an undefined shift, and by then both halves hold only sign bits.
    const int64_t shifted = wide >> (n < 63 ? n : 63);
    return {static_cast<uint32_t>(static_cast<uint64_t>(shifted) >> 32), static_cast<uint32_t>(static_cast<uint64_t>(shifted) >> 31) & 1};
}

Shifted ror_ref(uint32_t v, uint32_t n) {
    // Turning one bit at a time makes any amount valid, and the last bit moved ends in bit 31,
    // which is the carry.
    for (uint32_t i = 0; i < n; ++i) v = (v >> 1) | ((v & 1) << 31);
    return {v, v >> 31};
}

}  // namespace

TEST_F(ArmAlu, ShiftsMatchWideReferenceForEveryAmount) {
    for (uint32_t v : kEdges) {
        // Starts at 1 because the references cannot say that C is unchanged, and runs past 32 and
        // 64, where shifts run out and rotations repeat.
        for (uint32_t n = 1; n <= 70; ++n) {
            const struct {
                uint32_t (*fn)(uint32_t, uint32_t, int);
                Shifted want;
                const char* name;
            } ops[] = {{arm_shift_lsl, lsl_ref(v, n), "lsl"},
                       {arm_shift_lsr, lsr_ref(v, n), "lsr"},
                       {arm_shift_asr, asr_ref(v, n), "asr"},
                       {arm_shift_ror, ror_ref(v, n), "ror"}};
            for (const auto& op : ops) {
                // C starts opposite to the expected value, so a shift that never writes it fails.
                g_cpu.cpsr = op.want.carry ? 0 : kCpsrC;
                ASSERT_EQ(op.fn(v, n, 1), op.want.value) << op.name << " 0x" << std::hex << v << " by " << std::dec << n;
                ASSERT_EQ((g_cpu.cpsr & kCpsrC) != 0, op.want.carry != 0) << op.name << " 0x" << std::hex << v << " by " << std::dec << n;
            }
        }
    }
}
