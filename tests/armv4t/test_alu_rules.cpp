// The shared ARM rules (armv4t/alu_rules.h) and instruction predicates (armv4t/instr_shapes.h)
// checked directly: every condition against every flag combination, the shifter at its edge
// amounts for each type from an immediate and from a register, and the carry and overflow of
// additions and subtractions at their borders, each against values written out by hand and
// against wide reference arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <ios>

#include "armv4t/alu_rules.h"
#include "armv4t/arm_decode.h"
#include "armv4t/instr_shapes.h"
#include "armv4t/interpreter.h"
#include "armv4t/ir_ops.h"

namespace {

namespace rules = armv4t::rules;
namespace shapes = armv4t::shapes;
using armv4t::IrOp;
using armv4t::ShiftType;

// Short names for the flag bits as they sit in a status word. N is bit 31, Z bit 30, C bit 29 and
// V bit 28, so the nibble 0xA stands for N and C together. The tables below OR these names into
// one expected word.
constexpr uint32_t N = rules::kFlagN, Z = rules::kFlagZ, C = rules::kFlagC, V = rules::kFlagV;

// The rules are usable at compile time, where the code generator may fold them.
static_assert(rules::condition_holds(0, Z) && !rules::condition_holds(0, 0));
// LSR with an immediate of 0 means a shift by 32, so the last bit out is bit 31 of the operand. It
// is set here although the carry in is clear.
static_assert(rules::shift_by_immediate(ShiftType::Lsr, 0x80000000u, 0, false).carry);
// The sum needs 33 bits: 0xFFFFFFFF + 1 leaves 0 in the low word and a carry out.
static_assert(rules::add_with_carry(0xFFFFFFFFu, 1, false).c());

// Operands next to the points where the sign, the carry or the overflow changes, with two mixed
// patterns that are complements of each other. The reference tests use them as shifter operands
// and, in all pairs, as addends, so each new value lengthens the arithmetic test quadratically.
constexpr uint32_t kEdges[] = {0x00000000, 0x00000001, 0x00000002, 0x0000FFFF, 0x12345678, 0x3FFFFFFF,
                               0x40000000, 0x7FFFFFFE, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xC0000000,
                               0xEDCBA987, 0xFFFFFFFE, 0xFFFFFFFF};

// ---- Conditions

// Bit f is the outcome for N Z C V = f (N is bit 3), from the ARM condition table.
struct ConditionRow {
    // Used only in failure messages; the row is found by its position, which is the condition
    // number.
    const char* name;
    // To look up a case, form f from the four flags and test that bit. With only Z set f is 4, and
    // bit 4 of 0xF0F0 is 1, so eq passes; with no flag set f is 0 and bit 0 is 0, so it fails.
    uint16_t passes;
};

// Rows must stay in the order of the condition encoding, because the test indexes them by number.
// As an example, gt needs Z clear and N equal to V, which holds for f = 0, 2, 9 and 11: 0x0001 +
// 0x0004 + 0x0200 + 0x0800 = 0x0A05.
constexpr ConditionRow kConditions[16] = {
    {"eq", 0xF0F0}, {"ne", 0x0F0F}, {"cs", 0xCCCC}, {"cc", 0x3333}, {"mi", 0xFF00}, {"pl", 0x00FF},
    {"vs", 0xAAAA}, {"vc", 0x5555}, {"hi", 0x0C0C}, {"ls", 0xF3F3}, {"ge", 0xAA55}, {"lt", 0x55AA},
    {"gt", 0x0A05}, {"le", 0xF5FA}, {"al", 0xFFFF}, {"nv", 0x0000},
};

// Runs all 16 conditions against all 16 flag nibbles, first through the shared rule on a packed
// word and then through the interpreter on an unpacked CPSR. Both must give the hand-written
// answer, so the two ways of evaluating a condition cannot drift apart unnoticed.
TEST(AluRules, EveryConditionAgainstEveryFlagCombination) {
    for (uint32_t cond = 0; cond < 16; ++cond) {
        const ConditionRow& row = kConditions[cond];
        // The shared table is compared as data too, so a wrong row is named once, apart from the
        // lookups that read it.
        EXPECT_EQ(rules::kConditionRows[cond], row.passes) << row.name;
        for (uint32_t nzcv = 0; nzcv < 16; ++nzcv) {
            const bool want = (row.passes >> nzcv) & 1u;
            // Only the flag bits of the word count, and only the low nibble of the condition.
            for (uint32_t low : {0u, 0x0FFFFFFFu, 0x0000001Fu}) {
                // Moves the nibble to bits 31 to 28 and fills the rest with zeros, ones or a small
                // pattern, so a lookup that let lower bits into its index would give a different
                // answer for one of them.
                const uint32_t cpsr = (nzcv << 28) | low;
                EXPECT_EQ(rules::condition_holds(cond, cpsr), want) << row.name << " nzcv " << nzcv;
                EXPECT_EQ(rules::condition_holds(cond | 0xF0u, cpsr), want) << row.name << " nzcv " << nzcv;
            }
            // The interpreter takes the decoded form, so the word passes through unpack first and
            // a misplaced flag there fails here as well.
            const armv4t::CPSR decoded = armv4t::CPSR::unpack(nzcv << 28);
            EXPECT_EQ(armv4t::Interpreter::cond_passes(static_cast<armv4t::Cond>(cond), decoded), want)
                << row.name << " nzcv " << nzcv;
        }
        // Only 14 counts as unconditional. Condition 15 is the opposite, matching its all-zero
        // row, and must not be folded together with it.
        EXPECT_EQ(rules::condition_always(cond), cond == 14) << row.name;
        EXPECT_EQ(rules::condition_never(cond), cond == 15) << row.name;
    }
}

// ---- The barrel shifter

constexpr int kKeep = -1;  // C is the carry in

// One shifter case with its expected outcome for both states of C. The same layout serves register
// and immediate amounts, because the two differ in what an amount of 0 means.
struct ShiftRow {
    ShiftType type;
    bool by_register;
    uint32_t value;
    uint32_t amount;
    // This and the next field differ only where C itself is rotated into bit 31, which is the RRX
    // case. Every other row repeats the same value in both.
    uint32_t result;       // with C clear before
    uint32_t result_c;     // with C set before
    // The expected carry out does not depend on the carry in unless it is kKeep, which marks the
    // shifts by zero that leave C alone.
    int carry;             // 0, 1 or kKeep
};

// Since the two are complements, a given shift pushes opposite bits into the carry: LSL by 1 gives
// carry 1 for A and 0 for B. A carry taken from the wrong end or held constant therefore fails on
// one of them.
constexpr uint32_t A = 0x80000001u, B = 0x7FFFFFFEu;  // bits 31 and 0, and their complement
// Unqualified names keep the table rows short enough to read in pairs.
constexpr ShiftType Lsl = ShiftType::Lsl, Lsr = ShiftType::Lsr, Asr = ShiftType::Asr, Ror = ShiftType::Ror,
                    Rrx = ShiftType::Rrx;

// An amount from a register can reach 255 and is not reduced to five bits for LSL, LSR and ASR. At
// 32 the carry is still the last operand bit shifted out, and beyond 32 LSL and LSR give 0 with
// carry 0, while ASR goes on giving copies of the sign. ROR does wrap: 33 acts as 1 and 255 as 31,
// but 32 returns the value unchanged with bit 31 as carry, unlike 0, which keeps C.
constexpr ShiftRow kRegisterShifts[] = {
    {Lsl, true, A, 0, A, A, kKeep},                       {Lsl, true, B, 0, B, B, kKeep},
    {Lsl, true, A, 1, 0x00000002, 0x00000002, 1},         {Lsl, true, B, 1, 0xFFFFFFFC, 0xFFFFFFFC, 0},
    {Lsl, true, A, 31, 0x80000000, 0x80000000, 0},        {Lsl, true, B, 31, 0, 0, 1},
    {Lsl, true, A, 32, 0, 0, 1},                          {Lsl, true, B, 32, 0, 0, 0},
    {Lsl, true, A, 33, 0, 0, 0},                          {Lsl, true, 0xFFFFFFFF, 33, 0, 0, 0},
    {Lsl, true, A, 255, 0, 0, 0},                         {Lsl, true, 0xFFFFFFFF, 255, 0, 0, 0},
    {Lsr, true, A, 0, A, A, kKeep},                       {Lsr, true, B, 0, B, B, kKeep},
    {Lsr, true, A, 1, 0x40000000, 0x40000000, 1},         {Lsr, true, B, 1, 0x3FFFFFFF, 0x3FFFFFFF, 0},
    {Lsr, true, A, 31, 1, 1, 0},                          {Lsr, true, B, 31, 0, 0, 1},
    {Lsr, true, A, 32, 0, 0, 1},                          {Lsr, true, B, 32, 0, 0, 0},
    {Lsr, true, A, 33, 0, 0, 0},                          {Lsr, true, 0xFFFFFFFF, 33, 0, 0, 0},
    {Lsr, true, A, 255, 0, 0, 0},                         {Lsr, true, 0xFFFFFFFF, 255, 0, 0, 0},
    {Asr, true, A, 0, A, A, kKeep},                       {Asr, true, B, 0, B, B, kKeep},
    {Asr, true, A, 1, 0xC0000000, 0xC0000000, 1},         {Asr, true, B, 1, 0x3FFFFFFF, 0x3FFFFFFF, 0},
    {Asr, true, A, 31, 0xFFFFFFFF, 0xFFFFFFFF, 0},        {Asr, true, B, 31, 0, 0, 1},
    {Asr, true, A, 32, 0xFFFFFFFF, 0xFFFFFFFF, 1},        {Asr, true, B, 32, 0, 0, 0},
    {Asr, true, A, 33, 0xFFFFFFFF, 0xFFFFFFFF, 1},        {Asr, true, B, 33, 0, 0, 0},
    {Asr, true, A, 255, 0xFFFFFFFF, 0xFFFFFFFF, 1},       {Asr, true, B, 255, 0, 0, 0},
    {Ror, true, A, 0, A, A, kKeep},                       {Ror, true, B, 0, B, B, kKeep},
    {Ror, true, A, 1, 0xC0000000, 0xC0000000, 1},         {Ror, true, B, 1, 0x3FFFFFFF, 0x3FFFFFFF, 0},
    {Ror, true, A, 31, 0x00000003, 0x00000003, 0},        {Ror, true, B, 31, 0xFFFFFFFC, 0xFFFFFFFC, 1},
    {Ror, true, A, 32, A, A, 1},                          {Ror, true, B, 32, B, B, 0},
    {Ror, true, A, 33, 0xC0000000, 0xC0000000, 1},        {Ror, true, B, 33, 0x3FFFFFFF, 0x3FFFFFFF, 0},
    {Ror, true, A, 255, 0x00000003, 0x00000003, 0},       {Ror, true, B, 255, 0xFFFFFFFC, 0xFFFFFFFC, 1},
};

// The 5-bit immediate: LSR #0 and ASR #0 shift by 32, ROR #0 (decoded as RRX) rotates through C.
constexpr ShiftRow kImmediateShifts[] = {
    {Lsl, false, A, 0, A, A, kKeep},                      {Lsl, false, B, 0, B, B, kKeep},
    {Lsl, false, A, 1, 0x00000002, 0x00000002, 1},        {Lsl, false, B, 31, 0, 0, 1},
    {Lsr, false, A, 0, 0, 0, 1},                          {Lsr, false, B, 0, 0, 0, 0},
    {Lsr, false, A, 1, 0x40000000, 0x40000000, 1},        {Lsr, false, A, 31, 1, 1, 0},
    {Asr, false, A, 0, 0xFFFFFFFF, 0xFFFFFFFF, 1},        {Asr, false, B, 0, 0, 0, 0},
    {Asr, false, A, 1, 0xC0000000, 0xC0000000, 1},        {Asr, false, B, 31, 0, 0, 1},
    {Ror, false, A, 0, 0x40000000, 0xC0000000, 1},        {Ror, false, B, 0, 0x3FFFFFFF, 0xBFFFFFFF, 0},
    {Ror, false, A, 1, 0xC0000000, 0xC0000000, 1},        {Ror, false, A, 31, 0x00000003, 0x00000003, 0},
    {Rrx, false, A, 0, 0x40000000, 0xC0000000, 1},        {Rrx, false, B, 0, 0x3FFFFFFF, 0xBFFFFFFF, 0},
};

// Indexes by the numeric value of the enum, so the names must follow its order, with RRX last as
// 4. A new shift type needs an entry here before it appears in a message.
const char* type_name(ShiftType t) {
    static constexpr const char* names[5] = {"lsl", "lsr", "asr", "ror", "rrx"};
    return names[static_cast<int>(t)];
}

// Sends a row to the rule that matches its source of the amount. The choice matters at 0: LSR by a
// register holding 0 leaves the value alone, while LSR #0 clears it.
rules::ShiftOut shift(const ShiftRow& r, bool carry_in) {
    return r.by_register ? rules::shift_by_register(r.type, r.value, r.amount, carry_in)
                         : rules::shift_by_immediate(r.type, r.value, r.amount, carry_in);
}

// Checks a row twice, with C clear and with C set. For ROR #0 of 0x80000001 the first pass expects
// 0x40000000 and the second 0xC0000000, both with carry 1 from bit 0.
void expect_row(const ShiftRow& r) {
    for (bool carry_in : {false, true}) {
        const rules::ShiftOut out = shift(r, carry_in);
        // kKeep has to be tested first: it is -1, so the plain comparison with 0 would read it as
        // a set carry.
        const bool want_c = r.carry == kKeep ? carry_in : r.carry != 0;
        EXPECT_EQ(out.value, carry_in ? r.result_c : r.result)
            << type_name(r.type) << (r.by_register ? " by register " : " #") << r.amount << " of 0x" << std::hex
            << r.value << " with C " << carry_in;
        EXPECT_EQ(out.carry, want_c) << type_name(r.type) << (r.by_register ? " by register " : " #") << r.amount
                                     << " of 0x" << std::hex << r.value << " with C " << carry_in;
    }
}

TEST(AluRules, ShifterByRegisterAtTheEdgeAmounts) {
    for (const ShiftRow& r : kRegisterShifts) expect_row(r);
}

TEST(AluRules, ShifterByImmediateAtTheEdgeAmounts) {
    for (const ShiftRow& r : kImmediateShifts) expect_row(r);
}

// Checks the step that turns an encoded amount into the shift it stands for. The encoding has five
// bits and so cannot hold 32, which LSR and ASR write as 0; LSL #0 really is no shift, and ROR #0
// becomes RRX by 1. The last row feeds in RRX itself, the form the decoder already produces, and
// it must come out the same.
TEST(AluRules, ImmediateAmountsAreResolvedOnce) {
    struct Case {
        ShiftType type;
        uint32_t amount;
        ShiftType means;
        uint32_t by;
    };
    const Case cases[] = {{Lsl, 0, Lsl, 0}, {Lsl, 5, Lsl, 5}, {Lsr, 0, Lsr, 32}, {Lsr, 31, Lsr, 31},
                          {Asr, 0, Asr, 32}, {Asr, 7, Asr, 7}, {Ror, 0, Rrx, 1},  {Ror, 9, Ror, 9},
                          {Rrx, 0, Rrx, 1}};
    for (const Case& c : cases) {
        const rules::ImmediateShift s = rules::immediate_shift(c.type, c.amount);
        EXPECT_EQ(s.type, c.means) << type_name(c.type) << " #" << c.amount;
        EXPECT_EQ(s.amount, c.by) << type_name(c.type) << " #" << c.amount;
    }
}

// Reference shifts through 64-bit intermediates; the carry is the last bit shifted out.
rules::ShiftOut reference(ShiftType type, uint32_t v, uint32_t n, bool carry_in) {
    // A shift by zero has no last bit shifted out, so the carry passes through. Without this early
    // return the LSL branch would read bit 32 of an unshifted value and always report 0.
    if (n == 0) return {v, carry_in};
    switch (type) {
    case ShiftType::Lsl: {
        // The operand starts in the low half, so the last bit pushed out lands in bit 32: for n =
        // 1 that is old bit 31, for n = 32 old bit 0. The guard is needed because C++ does not
        // define shifting a 64-bit value by 64 or more.
        const uint64_t wide = n < 64 ? uint64_t{v} << n : 0;
        return {static_cast<uint32_t>(wide), ((wide >> 32) & 1u) != 0};
    }
    case ShiftType::Lsr: {
        // Here the operand starts in the high half and the last bit out lands in bit 31, just
        // below the result. With n = 33 that bit is already 0, which gives the cleared carry
        // beyond 32.
        const uint64_t wide = n < 64 ? (uint64_t{v} << 32) >> n : 0;
        return {static_cast<uint32_t>(wide >> 32), ((wide >> 31) & 1u) != 0};
    }
    case ShiftType::Asr: {
        // Places the operand in the high half so that its sign becomes the sign of the 64-bit
        // value. The left shift is done on an unsigned type to avoid shifting a negative number.
        const auto high = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))) << 32;
        // Capped at 63, the largest defined shift. By then every bit is a copy of the sign, so
        // larger amounts would change nothing, and both the result and the carry are the sign.
        const auto shifted = static_cast<uint64_t>(static_cast<int64_t>(high) >> (n < 63 ? n : 63));
        return {static_cast<uint32_t>(shifted >> 32), ((shifted >> 31) & 1u) != 0};
    }
    // Rotates one bit at a time, so amounts above 31 need no special case. The bit that leaves at
    // the bottom enters at the top, which is why the carry is bit 31 of the result.
    default: {
        for (uint32_t i = 0; i < n; ++i) v = (v >> 1) | ((v & 1u) << 31);
        return {v, (v >> 31) != 0};
    }
    }
}

// Sweeps every amount between the hand-picked ones of the tables. The four types are run for each
// edge value and both carries, and RRX is checked apart because it takes no amount.
TEST(AluRules, ShifterMatchesWideReferenceForEveryAmount) {
    for (uint32_t v : kEdges) {
        for (bool carry_in : {false, true}) {
            for (ShiftType type : {Lsl, Lsr, Asr, Ror}) {
                // Covers the whole range of a register amount, which is the low byte of the
                // register.
                for (uint32_t n = 0; n < 256; ++n) {
                    const rules::ShiftOut want = reference(type, v, n, carry_in);
                    const rules::ShiftOut got = rules::shift_by_register(type, v, n, carry_in);
                    // ASSERT ends the test at the first mismatch, since one wrong rule would
                    // otherwise print thousands of lines.
                    ASSERT_TRUE(got.value == want.value && got.carry == want.carry)
                        << type_name(type) << " 0x" << std::hex << v << " by register " << std::dec << n;
                }
                // Starts at 1 because an immediate 0 is an encoding with its own meaning, while
                // the reference treats 0 as no shift.
                for (uint32_t n = 1; n < 32; ++n) {
                    const rules::ShiftOut want = reference(type, v, n, carry_in);
                    const rules::ShiftOut got = rules::shift_by_immediate(type, v, n, carry_in);
                    ASSERT_TRUE(got.value == want.value && got.carry == want.carry)
                        << type_name(type) << " 0x" << std::hex << v << " #" << std::dec << n;
                }
            }
            const rules::ShiftOut rrx = rules::shift_rrx(v, carry_in);
            EXPECT_EQ(rrx.value, (v >> 1) | (carry_in ? 0x80000000u : 0u));
            EXPECT_EQ(rrx.carry, (v & 1u) != 0);
        }
    }
}

// Amounts of 0 and 32 must return the value itself, and 40 must act as 8. Rotating 0xFF right by
// 30 equals rotating it left by 2, hence 0x3FC.
TEST(AluRules, RotateRightTakesTheAmountModulo32) {
    EXPECT_EQ(rules::rotate_right(0x12345678u, 0), 0x12345678u);
    EXPECT_EQ(rules::rotate_right(0x12345678u, 8), 0x78123456u);
    EXPECT_EQ(rules::rotate_right(0x12345678u, 32), 0x12345678u);
    EXPECT_EQ(rules::rotate_right(0x12345678u, 40), 0x78123456u);
    EXPECT_EQ(rules::rotate_right(0x000000FFu, 30), 0x000003FCu);
}

// ---- Flags of additions and subtractions

enum class Kind { Add, Adc, Sub, Sbc };

// One addition or subtraction with the result and the full NZCV word it must produce. For
// subtractions b is written as the plain operand, not inverted.
struct ArithRow {
    Kind kind;
    uint32_t a, b;
    // For a subtraction C means "no borrow", so Sub rows set it and Sbc rows with it clear take
    // away one more: 5 - 3 gives 2 as Sub and 1 as Sbc.
    bool carry_in;
    uint32_t result;
    uint32_t flags;
};

// The rows separate C from V: 0xFFFFFFFF + 0xFFFFFFFF carries without signed overflow, 0x7FFFFFFF
// + 1 overflows without a carry, and 0x80000000 + 0x80000000 does both and is zero as well.
constexpr ArithRow kArithmetic[] = {
    {Kind::Add, 0, 0, false, 0, Z},
    {Kind::Add, 1, 0xFFFFFFFF, false, 0, Z | C},
    {Kind::Add, 0x7FFFFFFF, 1, false, 0x80000000, N | V},
    {Kind::Add, 0x80000000, 0x80000000, false, 0, Z | C | V},
    {Kind::Add, 0xFFFFFFFF, 0xFFFFFFFF, false, 0xFFFFFFFE, N | C},
    {Kind::Add, 0x7FFFFFFF, 0x7FFFFFFF, false, 0xFFFFFFFE, N | V},
    {Kind::Add, 0x80000000, 0xFFFFFFFF, false, 0x7FFFFFFF, C | V},
    {Kind::Adc, 0xFFFFFFFF, 0, true, 0, Z | C},
    {Kind::Adc, 0xFFFFFFFF, 0, false, 0xFFFFFFFF, N},
    {Kind::Adc, 0x7FFFFFFF, 0, true, 0x80000000, N | V},
    {Kind::Adc, 0xFFFFFFFF, 0xFFFFFFFF, true, 0xFFFFFFFF, N | C},
    {Kind::Adc, 0, 0, true, 1, 0},
    {Kind::Adc, 0x80000000, 0x7FFFFFFF, true, 0, Z | C},
    {Kind::Adc, 0x3FFFFFFF, 0x40000000, true, 0x80000000, N | V},
    {Kind::Sub, 0, 0, true, 0, Z | C},
    {Kind::Sub, 0, 1, true, 0xFFFFFFFF, N},
    {Kind::Sub, 1, 1, true, 0, Z | C},
    {Kind::Sub, 5, 3, true, 2, C},
    {Kind::Sub, 3, 5, true, 0xFFFFFFFE, N},
    {Kind::Sub, 0x80000000, 1, true, 0x7FFFFFFF, C | V},
    {Kind::Sub, 0x7FFFFFFF, 0xFFFFFFFF, true, 0x80000000, N | V},
    {Kind::Sub, 0xFFFFFFFF, 0x7FFFFFFF, true, 0x80000000, N | C},
    {Kind::Sbc, 5, 3, false, 1, C},
    {Kind::Sbc, 0, 0, false, 0xFFFFFFFF, N},
    {Kind::Sbc, 1, 0, false, 0, Z | C},
    {Kind::Sbc, 0, 0, true, 0, Z | C},
    {Kind::Sbc, 0x80000000, 0, false, 0x7FFFFFFF, C | V},
    {Kind::Sbc, 0x7FFFFFFF, 0xFFFFFFFF, false, 0x7FFFFFFF, 0},
};

// The flags that an interpreted operation sets from its output.
uint32_t flags_of(const rules::AluOut& out) { return out.flags; }

// Relies on the enum order add, adc, sub, sbc.
const char* kind_name(Kind k) {
    static constexpr const char* names[4] = {"add", "adc", "sub", "sbc"};
    return names[static_cast<int>(k)];
}

bool subtracts(Kind k) { return k == Kind::Sub || k == Kind::Sbc; }

// Each row is computed in two ways that must agree: the adder, which returns value and flags
// together, and the flag functions, which derive the word from the operands and a result already
// known.
TEST(AluRules, CarryAndOverflowAtTheBorders) {
    for (const ArithRow& r : kArithmetic) {
        // Subtraction runs through the adder as a + ~b + C. For 3 - 5 that is 3 + 0xFFFFFFFA + 1 =
        // 0xFFFFFFFE with no carry out, so C is clear and signals the borrow.
        const rules::AluOut out = subtracts(r.kind) ? rules::add_with_carry(r.a, ~r.b, r.carry_in)
                                                    : rules::add_with_carry(r.a, r.b, r.carry_in);
        // Unlike the adder, sub_flags takes b as it is; inverting it here too would check a
        // different operation.
        const uint32_t word = subtracts(r.kind) ? rules::sub_flags(r.a, r.b, r.carry_in, r.result)
                                                : rules::add_flags(r.a, r.b, r.carry_in, r.result);
        EXPECT_EQ(out.value, r.result) << kind_name(r.kind) << " 0x" << std::hex << r.a << ", 0x" << r.b;
        EXPECT_EQ(flags_of(out), r.flags) << kind_name(r.kind) << " 0x" << std::hex << r.a << ", 0x" << r.b;
        EXPECT_EQ(word, r.flags) << kind_name(r.kind) << " 0x" << std::hex << r.a << ", 0x" << r.b;
    }
}

TEST(AluRules, ArithmeticMatchesA64BitReference) {
    for (uint32_t a : kEdges) {
        for (uint32_t b : kEdges) {
            for (bool carry : {false, true}) {
                // The unsigned sum is at most 0x1FFFFFFFF, so everything above bit 31 is the
                // carry, 0 or 1.
                const uint64_t u = uint64_t{a} + b + carry;
                // The same sum with signed operands cannot overflow in 64 bits; V is set exactly
                // when it does not fit in 32.
                const int64_t s = int64_t{static_cast<int32_t>(a)} + static_cast<int32_t>(b) + carry;
                const auto sum = static_cast<uint32_t>(u);
                const uint32_t add = rules::flag_bits(sum >> 31, sum == 0, u >> 32, s > INT32_MAX || s < INT32_MIN);
                EXPECT_EQ(flags_of(rules::add_with_carry(a, b, carry)), add);
                EXPECT_EQ(rules::add_flags(a, b, carry, sum), add);
                // The operands are zero-extended, so a negative difference means a borrow and C is
                // the test for wide >= 0. With a = b = 0 and the carry clear the result is -1,
                // giving 0xFFFFFFFF and C clear.
                const int64_t wide = int64_t{a} - int64_t{b} - (carry ? 0 : 1);
                const int64_t sw = int64_t{static_cast<int32_t>(a)} - static_cast<int32_t>(b) - (carry ? 0 : 1);
                const auto diff = static_cast<uint32_t>(static_cast<uint64_t>(wide));
                const bool sub_v = sw > INT32_MAX || sw < INT32_MIN;
                const uint32_t sub = rules::flag_bits(diff >> 31, diff == 0, wide >= 0, sub_v);
                EXPECT_EQ(rules::sub_flags(a, b, carry, diff), sub) << std::hex << a << " - " << b << " c " << carry;
                EXPECT_EQ(flags_of(rules::add_with_carry(a, ~b, carry)), sub);
            }
        }
    }
}

TEST(AluRules, FlagWords) {
    for (uint32_t r : kEdges) {
        EXPECT_EQ(rules::nz_flags(r), ((r >> 31) ? N : 0) | (r == 0 ? Z : 0));
        EXPECT_EQ(rules::logic_flags(r, true), rules::nz_flags(r) | C);
        EXPECT_EQ(rules::logic_flags(r, false), rules::nz_flags(r));
    }
    EXPECT_EQ(rules::nz_flags64(0), Z);
    // The low word is zero here, yet the 64-bit value is neither zero nor negative, so a test of
    // one half alone would set Z wrongly.
    EXPECT_EQ(rules::nz_flags64(uint64_t{1} << 32), 0u);
    EXPECT_EQ(rules::nz_flags64(uint64_t{1} << 63), N);
    EXPECT_EQ(rules::flag_bits(true, false, true, false), N | C);
    // Only the bits under the mask change.
    EXPECT_EQ(rules::with_flags(0x6000001Fu, N, rules::kFlagsNz), 0xA000001Fu);
    // V is outside this mask and survives: the top nibble goes from 0xF to 0x1, and the mode bits
    // below stay as they were.
    EXPECT_EQ(rules::with_flags(0xF00000D3u, 0, rules::kFlagsNzc), 0x100000D3u);
    EXPECT_EQ(rules::with_flags(0x000000D3u, N | Z | C | V, rules::kFlagsNzcv), 0xF00000D3u);
}

// Every operation once: the value, and C and V before they become flags.
TEST(AluRules, DataProcessingOfEveryOperation) {
    // The inputs carry two separate carries, the one from the shifter and the C flag, and most
    // rows give them different values so that using the wrong one shows up.
    struct Case {
        IrOp op;
        uint32_t a, b;
        bool shifter_carry, c, v;
        uint32_t value;
        bool out_c, out_v;
    };
    // Logical operations hand on the shifter carry and leave V as it came in, while arithmetic
    // ones compute both. Mov and Mvn get 0xDEADBEEF as first operand to show that it is ignored,
    // and Rsc with 1, 0 and C clear is 0 - 1 - 1 = 0xFFFFFFFE. Compares report the value they
    // computed, even though it goes to no register.
    const Case cases[] = {
        {IrOp::And, 0xF0F0F0F0, 0xFF00FF00, true, false, true, 0xF000F000, true, true},
        {IrOp::Eor, 0xF0F0F0F0, 0xFF00FF00, false, true, false, 0x0FF00FF0, false, false},
        {IrOp::Sub, 5, 7, true, false, true, 0xFFFFFFFE, false, false},
        {IrOp::Rsb, 5, 7, false, false, true, 2, true, false},
        {IrOp::Add, 0x7FFFFFFF, 1, false, true, false, 0x80000000, false, true},
        {IrOp::Adc, 0xFFFFFFFF, 0, false, true, false, 0, true, false},
        {IrOp::Sbc, 0x80000000, 0, false, false, false, 0x7FFFFFFF, true, true},
        {IrOp::Rsc, 1, 0, false, false, false, 0xFFFFFFFE, false, false},
        {IrOp::Tst, 0x0000000F, 0x000000F0, true, false, false, 0, true, false},
        {IrOp::Teq, 0x12345678, 0x12345678, false, true, true, 0, false, true},
        {IrOp::Cmp, 0x80000000, 1, false, false, false, 0x7FFFFFFF, true, true},
        {IrOp::Cmn, 0xFFFFFFFF, 1, false, false, true, 0, true, false},
        {IrOp::Orr, 0xF0000000, 0x0000000F, true, false, false, 0xF000000F, true, false},
        {IrOp::Mov, 0xDEADBEEF, 0x00000042, false, true, true, 0x42, false, true},
        {IrOp::Bic, 0xFFFFFFFF, 0x0000FFFF, true, false, false, 0xFFFF0000, true, false},
        {IrOp::Mvn, 0xDEADBEEF, 0x0000FFFF, false, false, false, 0xFFFF0000, false, false},
    };
    for (const Case& c : cases) {
        const rules::AluOut out = rules::data_processing(c.op, c.a, {c.b, c.shifter_carry}, c.c, c.v);
        const char* name = armv4t::ir_op_name(c.op);
        EXPECT_EQ(out.value, c.value) << name;
        EXPECT_EQ(out.c(), c.out_c) << name;
        EXPECT_EQ(out.v(), c.out_v) << name;
        // N and Z come from the value alone for every operation, compares included.
        EXPECT_EQ(out.flags & rules::kFlagsNz, rules::nz_flags(c.value)) << name;
    }
}

// ---- Instruction predicates

TEST(InstrShapes, EveryOperationHasOneClass) {
    for (uint16_t op = 0; op < armv4t::kOpCount; ++op) {
        // The predicates are added up as 0 or 1, so an operation claimed by two classes gives 2
        // and one that no class claims gives 0.
        const int classes = shapes::is_alu(op) + shapes::is_branch_op(op) + shapes::is_single_transfer(op) +
                            shapes::is_block_transfer(op) + shapes::is_swap(op) + shapes::is_multiply(op);
        // Undefined, software interrupt and status register moves belong to none of the six
        // classes.
        const bool other = op == shapes::op_code(IrOp::Und) || op == shapes::op_code(IrOp::Swi) ||
                           op == shapes::op_code(IrOp::Mrs) || op == shapes::op_code(IrOp::Msr);
        const char* name = armv4t::kOpInfo[op].name;
        EXPECT_EQ(classes, other ? 0 : 1) << name;
        // This and the next check state subsets: compares and arithmetic lie within data
        // processing, long multiplies within multiplies.
        EXPECT_TRUE(shapes::is_alu(op) || !(shapes::is_compare(op) || shapes::is_arithmetic(op))) << name;
        EXPECT_TRUE(shapes::is_multiply(op) || !shapes::is_long_multiply(op)) << name;
        if (shapes::is_single_transfer(op)) {
            // Unequal booleans mean exactly one holds, so a single transfer is either a load or a
            // store. Block transfers and swaps must answer no to both.
            EXPECT_NE(shapes::is_load(op), shapes::is_store(op)) << name;
        } else {
            EXPECT_FALSE(shapes::is_load(op) || shapes::is_store(op)) << name;
        }
        // Every data-processing result goes to Rd except a compare's, which it drops.
        if (shapes::is_alu(op)) {
            EXPECT_NE(shapes::writes_rd(op), shapes::is_compare(op)) << name;
        }
    }
    EXPECT_EQ(shapes::access_width(shapes::op_code(IrOp::Ldr)), 4u);
    EXPECT_EQ(shapes::access_width(shapes::op_code(IrOp::Strh)), 2u);
    // The width counts bytes in memory, so sign extension to a full register does not change it.
    EXPECT_EQ(shapes::access_width(shapes::op_code(IrOp::Ldrsh)), 2u);
    EXPECT_EQ(shapes::access_width(shapes::op_code(IrOp::Ldrsb)), 1u);
    // Bits 15 and 0 are set, so both ends of the register list are counted.
    EXPECT_EQ(shapes::count_registers(0x8001), 2u);
    EXPECT_EQ(shapes::count_registers(0xFFFF), 16u);
}

// MOV Rd, Rm is plain only as LSL #0: LSR #0 and ASR #0 shift by 32 and ROR #0 is RRX.
TEST(InstrShapes, PlainRegisterIsLslByZeroOnly) {
    const auto arm = [](uint32_t word) { return armv4t::ArmDecoder::decode(word, 0x08000000); };
    EXPECT_TRUE(shapes::is_plain_move(arm(0xE1A00001)));   // mov r0, r1
    // The amount field of this word is 0, as in the plain move, so the predicate has to look at
    // the shift type too.
    EXPECT_FALSE(shapes::is_plain_move(arm(0xE1A00021)));  // mov r0, r1, lsr #32
    EXPECT_FALSE(shapes::is_plain_move(arm(0xE1A00041)));  // mov r0, r1, asr #32
    EXPECT_FALSE(shapes::is_plain_move(arm(0xE1A00061)));  // mov r0, r1, rrx
    EXPECT_FALSE(shapes::is_plain_move(arm(0xE1A00081)));  // mov r0, r1, lsl #1
    // The amount is in r2 and unknown when decoding, so this cannot count as a plain move even
    // though the shift is LSL.
    EXPECT_FALSE(shapes::is_plain_move(arm(0xE1A00211)));  // mov r0, r1, lsl r2
    EXPECT_FALSE(shapes::is_plain_move(arm(0xE2800001)));  // add r0, r0, #1
}

}  // namespace
