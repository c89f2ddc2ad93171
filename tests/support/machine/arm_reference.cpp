/*
 * Computes ARM results and flags in 64 bits, where carries and shifted-out bits can be read
 * directly. The arithmetic functions return flags already placed at their CPSR positions; the
 * shifts return a bare carry, which logical() can take to form its C flag.
 */
#include "support/machine/arm_reference.h"

#include <climits>

namespace kvtest::ref {

namespace {

uint32_t nz(uint32_t value) { return (value >> 31 ? kN : 0) | (value == 0 ? kZ : 0); }

uint32_t signed_overflow(int64_t wide) { return wide > INT32_MAX || wide < INT32_MIN ? kV : 0; }

}  // namespace

Alu add(uint32_t a, uint32_t b, uint32_t carry) {
    const uint64_t wide = uint64_t{a} + b + carry;
    // The same sum is taken unsigned for C and signed for V: 0x7FFFFFFF + 1 stays within 32
    // unsigned bits, so C is clear, but exceeds INT32_MAX, so V is set.
    const int64_t wide_signed = int64_t{static_cast<int32_t>(a)} + static_cast<int32_t>(b) + carry;
    const auto value = static_cast<uint32_t>(wide);
    return {value, nz(value) | (wide > 0xFFFFFFFFu ? kC : 0) | signed_overflow(wide_signed)};
}

Alu sub(uint32_t a, uint32_t b, uint32_t borrow) {
    const int64_t wide_signed = int64_t{static_cast<int32_t>(a)} - static_cast<int32_t>(b) - borrow;
    const auto value = static_cast<uint32_t>(uint64_t{a} - b - borrow);
    // C means no borrow: 5 - 5 sets it, while 5 - 5 with borrow 1 clears it and gives 0xFFFFFFFF.
    const bool no_borrow = uint64_t{a} >= uint64_t{b} + borrow;
    return {value, nz(value) | (no_borrow ? kC : 0) | signed_overflow(wide_signed)};
}

Alu logical(uint32_t value, bool carry, bool overflow) {
    return {value, nz(value) | (carry ? kC : 0) | (overflow ? kV : 0)};
}

// The value sits in the upper half of a 64-bit window; bits shifted past either end of the
// 32-bit result stay visible for the carry.
Shift lsl(uint32_t value, uint32_t amount, bool carry) {
    if (amount == 0) return {value, carry};
    // Exactly 32 still goes through the window: the result is 0 and the carry is bit 0 of the
    // value.
    if (amount > 32) return {0, false};
    const uint64_t window = uint64_t{value} << amount;
    return {static_cast<uint32_t>(window), ((window >> 32) & 1u) != 0};
}

Shift lsr(uint32_t value, uint32_t amount, bool carry) {
    if (amount == 0) return {value, carry};
    if (amount > 32) return {0, false};
    const uint64_t window = (uint64_t{value} << 32) >> amount;
    return {static_cast<uint32_t>(window >> 32), ((window >> 31) & 1u) != 0};
}

Shift asr(uint32_t value, uint32_t amount, bool carry) {
    if (amount == 0) return {value, carry};
    // From 32 up every result bit and the carry equal the sign, so larger amounts act as 32.
    if (amount > 32) amount = 32;
    // Fills the vacated top bits: 0x80000000 by 4 becomes 0x08000000, and the fill makes it
    // 0xF8000000. Amount 0 has returned already, so the shift by 64 - amount stays below 64.
    const uint64_t sign_fill = (value >> 31) ? ~uint64_t{0} << (64 - amount) : 0;
    const uint64_t window = ((uint64_t{value} << 32) >> amount) | sign_fill;
    return {static_cast<uint32_t>(window >> 32), ((window >> 31) & 1u) != 0};
}

Shift ror(uint32_t value, uint32_t amount, bool carry) {
    if (amount == 0) return {value, carry};
    const uint64_t doubled = (uint64_t{value} << 32) | value;
    // A nonzero multiple of 32 leaves the value as it is but still sets the carry from bit 31.
    const auto result = static_cast<uint32_t>(doubled >> (amount % 32));
    return {result, (result >> 31) != 0};
}

Shift rrx(uint32_t value, bool carry) {
    return {(value >> 1) | (carry ? 0x80000000u : 0u), (value & 1u) != 0};
}

}  // namespace kvtest::ref
