#pragma once
// The ARM7TDMI's condition test, barrel shifter and flag rules, and the mode and field rules of
// its status registers, over plain values and the CPSR word. The interpreter, the execution
// core with the helpers that translated code calls (runtime_arm.h) and the code generator's
// choices at generation time all take them from here.
#include <cstdint>

#include "armv4t/arm_ir.h"

namespace armv4t::rules {

inline constexpr uint32_t kFlagN = 1u << 31;
inline constexpr uint32_t kFlagZ = 1u << 30;
inline constexpr uint32_t kFlagC = 1u << 29;
inline constexpr uint32_t kFlagV = 1u << 28;
inline constexpr uint32_t kFlagsNz = kFlagN | kFlagZ;
inline constexpr uint32_t kFlagsNzc = kFlagN | kFlagZ | kFlagC;
inline constexpr uint32_t kFlagsNzcv = kFlagN | kFlagZ | kFlagC | kFlagV;

// ---- Conditions

// Whether condition `cond` holds for the flags N Z C V.
constexpr bool condition_on_flags(uint32_t cond, bool n, bool z, bool c, bool v) {
    switch (cond & 15) {
    case 0: return z;
    case 1: return !z;
    case 2: return c;
    case 3: return !c;
    case 4: return n;
    case 5: return !n;
    case 6: return v;
    case 7: return !v;
    case 8: return c && !z;
    case 9: return !c || z;
    case 10: return n == v;
    case 11: return n != v;
    case 12: return !z && n == v;
    case 13: return z || n != v;
    case 14: return true;
    default: return false;  // NV: never on the ARMv4T
    }
}

// Bit f of row `cond` tells whether the condition holds for the flags N Z C V = f (N is bit 3).
constexpr uint16_t condition_row(uint32_t cond) {
    uint16_t row = 0;
    for (int f = 0; f < 16; ++f) {
        if (condition_on_flags(cond, f & 8, f & 4, f & 2, f & 1)) row |= static_cast<uint16_t>(1u << f);
    }
    return row;
}

inline constexpr uint16_t kConditionRows[16] = {
    condition_row(0),  condition_row(1),  condition_row(2),  condition_row(3),
    condition_row(4),  condition_row(5),  condition_row(6),  condition_row(7),
    condition_row(8),  condition_row(9),  condition_row(10), condition_row(11),
    condition_row(12), condition_row(13), condition_row(14), condition_row(15)};

// Only the low four bits of `cond` count, and of `nzcv` (N Z C V from bit 3 down).
constexpr bool condition_holds_nzcv(uint32_t cond, uint32_t nzcv) {
    return ((kConditionRows[cond & 15] >> (nzcv & 15)) & 1u) != 0;
}

// Only the flag bits of `cpsr` count.
constexpr bool condition_holds(uint32_t cond, uint32_t cpsr) { return condition_holds_nzcv(cond, cpsr >> 28); }

// Conditions decided without the flags, which the code generator leaves out or drops.
constexpr bool condition_always(uint32_t cond) { return kConditionRows[cond & 15] == 0xFFFFu; }
constexpr bool condition_never(uint32_t cond) { return kConditionRows[cond & 15] == 0; }

// ---- The barrel shifter

struct ShiftOut {
    uint32_t value;
    bool carry;
};

constexpr uint32_t rotate_right(uint32_t value, uint32_t amount) {
    amount &= 31;
    return amount == 0 ? value : (value >> amount) | (value << (32 - amount));
}

// The immediate operand of ARM data processing and MSR: bits 0-7 rotated right by twice bits 8-11.
constexpr uint32_t arm_immediate(uint32_t word) {
    return rotate_right(word & 0xFFu, 2 * ((word >> 8) & 0xFu));
}

// Shifts by an amount from a register (the low byte of Rs, or any wider amount a helper is
// handed): 0 leaves the value and C alone, and amounts of 32 and more shift everything out.
constexpr ShiftOut shift_lsl(uint32_t value, uint32_t amount, bool carry_in) {
    if (amount == 0) return {value, carry_in};
    if (amount < 32) return {value << amount, ((value >> (32 - amount)) & 1u) != 0};
    if (amount == 32) return {0, (value & 1u) != 0};
    return {0, false};
}

constexpr ShiftOut shift_lsr(uint32_t value, uint32_t amount, bool carry_in) {
    if (amount == 0) return {value, carry_in};
    if (amount < 32) return {value >> amount, ((value >> (amount - 1)) & 1u) != 0};
    if (amount == 32) return {0, (value >> 31) != 0};
    return {0, false};
}

constexpr ShiftOut shift_asr(uint32_t value, uint32_t amount, bool carry_in) {
    if (amount == 0) return {value, carry_in};
    const uint32_t fill = 0u - (value >> 31);  // all ones for a negative value
    if (amount >= 32) return {fill, fill != 0};
    return {(value >> amount) | (fill << (31 - amount) << 1), ((value >> (amount - 1)) & 1u) != 0};
}

// A rotation by a non-zero multiple of 32 leaves the value and moves bit 31 into C.
constexpr ShiftOut shift_ror(uint32_t value, uint32_t amount, bool carry_in) {
    if (amount == 0) return {value, carry_in};
    const uint32_t result = rotate_right(value, amount);
    return {result, (result >> 31) != 0};
}

constexpr ShiftOut shift_rrx(uint32_t value, bool carry_in) {
    return {(carry_in ? 0x80000000u : 0u) | (value >> 1), (value & 1u) != 0};
}

struct ImmediateShift {
    ShiftType type;
    uint32_t amount;  // 0 only for LSL #0, which shifts nothing
};

// What an immediate amount (0-31) means: LSR #0 and ASR #0 encode a shift by 32, ROR #0 is RRX.
constexpr ImmediateShift immediate_shift(ShiftType type, uint32_t amount) {
    if (type == ShiftType::Rrx) return {ShiftType::Rrx, 1};
    if (amount != 0 || type == ShiftType::Lsl) return {type, amount};
    return type == ShiftType::Ror ? ImmediateShift{ShiftType::Rrx, 1} : ImmediateShift{type, 32};
}

// One shift type by an amount from a register. ARM has no register-specified RRX; the decoded
// form is taken as the rotate through C anyway.
template <ShiftType T> constexpr ShiftOut shift_as(uint32_t value, uint32_t amount, bool carry_in) {
    if constexpr (T == ShiftType::Lsl) return shift_lsl(value, amount, carry_in);
    if constexpr (T == ShiftType::Lsr) return shift_lsr(value, amount, carry_in);
    if constexpr (T == ShiftType::Asr) return shift_asr(value, amount, carry_in);
    if constexpr (T == ShiftType::Ror) return shift_ror(value, amount, carry_in);
    if constexpr (T == ShiftType::Rrx) return shift_rrx(value, carry_in);
}

// One shift type by an amount from the instruction.
template <ShiftType T> constexpr ShiftOut shift_as_immediate(uint32_t value, uint32_t amount, bool carry_in) {
    if (amount == 0) {  // every other immediate amount means itself
        constexpr ImmediateShift s = immediate_shift(T, 0);
        return shift_as<s.type>(value, s.amount, carry_in);
    }
    return shift_as<T>(value, amount, carry_in);
}

// The barrel shifter for a type known only at run time, with the amount from the instruction
// (`immediate`) or from a register.
constexpr ShiftOut shift(ShiftType type, uint32_t value, uint32_t amount, bool immediate, bool carry_in) {
    if (amount == 0 && immediate) {  // every other immediate amount means itself
        const ImmediateShift s = immediate_shift(type, 0);
        type = s.type;
        amount = s.amount;
    }
    switch (type) {
    case ShiftType::Lsl: return shift_as<ShiftType::Lsl>(value, amount, carry_in);
    case ShiftType::Lsr: return shift_as<ShiftType::Lsr>(value, amount, carry_in);
    case ShiftType::Asr: return shift_as<ShiftType::Asr>(value, amount, carry_in);
    case ShiftType::Ror: return shift_as<ShiftType::Ror>(value, amount, carry_in);
    default: return shift_as<ShiftType::Rrx>(value, amount, carry_in);
    }
}

constexpr ShiftOut shift_by_register(ShiftType type, uint32_t value, uint32_t amount, bool carry_in) {
    return shift(type, value, amount, false, carry_in);
}

constexpr ShiftOut shift_by_immediate(ShiftType type, uint32_t value, uint32_t amount, bool carry_in) {
    return shift(type, value, amount, true, carry_in);
}

// ---- Flags, as truth values and as words with each flag in its CPSR bit

constexpr uint32_t flag_bits(bool n, bool z, bool c, bool v) {
    return (n ? kFlagN : 0u) | (z ? kFlagZ : 0u) | (c ? kFlagC : 0u) | (v ? kFlagV : 0u);
}

// N is bit 31 of the result, where the flag sits in the CPSR; Z is set for a zero result. The
// long multiplies take N from bit 63 and Z from all 64 bits.
constexpr uint32_t nz_flags(uint32_t result) { return (result & kFlagN) | (result == 0 ? kFlagZ : 0u); }
constexpr uint32_t nz_flags64(uint64_t result) {
    return (static_cast<uint32_t>(result >> 32) & kFlagN) | (result == 0 ? kFlagZ : 0u);
}
constexpr bool negative(uint32_t result) { return (nz_flags(result) & kFlagN) != 0; }
constexpr bool negative64(uint64_t result) { return (nz_flags64(result) & kFlagN) != 0; }

// `cpsr` with the flags under `mask` replaced by those of `flags`.
constexpr uint32_t with_flags(uint32_t cpsr, uint32_t flags, uint32_t mask) {
    return (cpsr & ~mask) | (flags & mask);
}

// Whether result = a + b + carry_in carried out of bit 31: the sum wrapped around to below a, or
// to a itself with a carry in. A subtraction adds ~b with the carry as not-borrow, so a - b
// carries when a >= b.
constexpr bool add_carried(uint32_t a, uint32_t result, bool carry_in) {
    return (result < a) | (carry_in & (result == a));
}

// Whether the sum `result` of a and b (and a carry) overflows as a signed value: the operands
// agree in sign and the result does not.
constexpr bool add_overflows(uint32_t a, uint32_t b, uint32_t result) {
    return ((~(a ^ b) & (a ^ result)) >> 31) != 0;
}

// The flags of result = a + b + carry_in, and of result = a - b - !carry_in.
constexpr uint32_t add_flags(uint32_t a, uint32_t b, bool carry_in, uint32_t result) {
    return nz_flags(result) | (add_carried(a, result, carry_in) ? kFlagC : 0u) |
           (add_overflows(a, b, result) ? kFlagV : 0u);
}
constexpr uint32_t sub_flags(uint32_t a, uint32_t b, bool carry_in, uint32_t result) {
    return add_flags(a, ~b, carry_in, result);
}

// A logical operation sets N and Z from its result and C from the shifter; V stays.
constexpr uint32_t logic_flags(uint32_t result, bool shifter_carry) {
    return nz_flags(result) | (shifter_carry ? kFlagC : 0u);
}

// ---- Data processing

// The result with the flags it leaves, N Z C V each in its CPSR bit: one word, so that setting
// them is a mask and an or, with no truth values to gather again.
struct AluOut {
    uint32_t value;
    uint32_t flags;

    constexpr bool c() const { return (flags & kFlagC) != 0; }
    constexpr bool v() const { return (flags & kFlagV) != 0; }
};

constexpr AluOut add_with_carry(uint32_t a, uint32_t b, bool carry_in) {
    const uint32_t value = a + b + (carry_in ? 1u : 0u);
    return {value, add_flags(a, b, carry_in, value)};
}

constexpr AluOut logical(uint32_t value, bool shifter_carry, bool v) {
    return {value, logic_flags(value, shifter_carry) | (v ? kFlagV : 0u)};
}

// The result and the flags that follow from operation `op` on operand 1 `a` and the shifter
// output `b`, with the flags C and V before it.
constexpr AluOut data_processing(IrOp op, uint32_t a, ShiftOut b, bool c, bool v) {
    switch (op) {
    case IrOp::And: case IrOp::Tst: return logical(a & b.value, b.carry, v);
    case IrOp::Eor: case IrOp::Teq: return logical(a ^ b.value, b.carry, v);
    case IrOp::Sub: case IrOp::Cmp: return add_with_carry(a, ~b.value, true);
    case IrOp::Rsb: return add_with_carry(b.value, ~a, true);
    case IrOp::Add: case IrOp::Cmn: return add_with_carry(a, b.value, false);
    case IrOp::Adc: return add_with_carry(a, b.value, c);
    case IrOp::Sbc: return add_with_carry(a, ~b.value, c);
    case IrOp::Rsc: return add_with_carry(b.value, ~a, c);
    case IrOp::Orr: return logical(a | b.value, b.carry, v);
    case IrOp::Mov: return logical(b.value, b.carry, v);
    case IrOp::Bic: return logical(a & ~b.value, b.carry, v);
    default: return logical(~b.value, b.carry, v);  // mvn
    }
}

// ---- Modes and status register fields

// The register bank of a mode (the low five bits of `mode` count): FIQ 1, IRQ 2, Supervisor 3,
// Abort 4, Undefined 5, every other mode 0.
constexpr uint32_t mode_bank(uint32_t mode) {
    constexpr uint8_t kBankOfMode[11] = {1, 2, 3, 0, 0, 0, 4, 0, 0, 0, 5};  // by mode - 0x11
    const uint32_t slot = (mode & 0x1Fu) - 0x11u;
    return slot < 11 ? kBankOfMode[slot] : 0;
}

// User and System mode share the User registers and have no SPSR.
constexpr bool user_or_system(uint32_t mode) {
    mode &= 0x1Fu;
    return mode == 0x10u || mode == 0x1Fu;
}

// The CPSR bits the ARM7TDMI holds: the flags and the control byte. Bits 8-27 read as zero
// however they are written, by MSR or from an SPSR.
inline constexpr uint32_t kPsrKept = 0xF00000FFu;

// The byte lanes an MSR field mask selects: control, extension, status, flags.
constexpr uint32_t psr_field_mask(uint32_t fields) {
    uint32_t mask = 0;
    for (uint32_t lane = 0; lane < 4; ++lane) {
        if (fields & (1u << lane)) mask |= 0xFFu << (8 * lane);
    }
    return mask;
}

}  // namespace armv4t::rules
