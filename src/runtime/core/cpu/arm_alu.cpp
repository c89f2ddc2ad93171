// Condition evaluator, flag setters and barrel shifter of translated code. They run for nearly
// every guest instruction, so each is a few integer operations on CPSR and nothing more.
#include "runtime/core/cpu/arm_cpu_state.h"

using namespace kelvarune;

namespace {

constexpr uint32_t kFlagMask = kCpsrN | kCpsrZ | kCpsrC | kCpsrV;

constexpr uint32_t nz_of(uint32_t result) { return (result & kCpsrN) | (result == 0 ? kCpsrZ : 0); }

void set_flags(uint32_t nzcv) { g_cpu.cpsr = (g_cpu.cpsr & ~kFlagMask) | nzcv; }

void set_carry(uint32_t carry) { g_cpu.cpsr = (g_cpu.cpsr & ~kCpsrC) | (carry ? kCpsrC : 0); }

constexpr uint32_t add_overflow(uint32_t a, uint32_t b, uint32_t result) {
    return (~(a ^ b) & (a ^ result)) & 0x80000000u ? kCpsrV : 0;
}

constexpr uint32_t sub_overflow(uint32_t a, uint32_t b, uint32_t result) {
    return ((a ^ b) & (a ^ result)) & 0x80000000u ? kCpsrV : 0;
}

constexpr uint32_t carry_out_of(uint64_t sum) { return (sum >> 32) ? kCpsrC : 0; }

}  // namespace

extern "C" {

int arm_cond_passes(uint32_t cond) {
    const uint32_t cpsr = g_cpu.cpsr;
    const bool n = cpsr & kCpsrN, z = cpsr & kCpsrZ, c = cpsr & kCpsrC, v = cpsr & kCpsrV;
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
        case 14: return 1;
        default: return 0;
    }
}

void arm_set_nz(uint32_t result) { set_flags(nz_of(result) | (g_cpu.cpsr & (kCpsrC | kCpsrV))); }

void arm_set_nzc_logic(uint32_t result, uint32_t carry) {
    set_flags(nz_of(result) | (carry ? kCpsrC : 0) | (g_cpu.cpsr & kCpsrV));
}

void arm_set_nzcv_add(uint32_t a, uint32_t b, uint32_t result) {
    set_flags(nz_of(result) | (result < a ? kCpsrC : 0) | add_overflow(a, b, result));
}

void arm_set_nzcv_adc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    const uint64_t sum = uint64_t{a} + b + carry_in;
    set_flags(nz_of(result) | carry_out_of(sum) | add_overflow(a, b, result));
}

void arm_set_nzcv_sub(uint32_t a, uint32_t b, uint32_t result) {
    set_flags(nz_of(result) | (a >= b ? kCpsrC : 0) | sub_overflow(a, b, result));
}

void arm_set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    const uint64_t sum = uint64_t{a} + uint32_t{~b} + carry_in;
    set_flags(nz_of(result) | carry_out_of(sum) | sub_overflow(a, b, result));
}

// Register-specified amounts: 0 leaves value and carry alone. The immediate forms LSR #0,
// ASR #0 and ROR #0 (RRX) mean something else and are resolved by the caller.
uint32_t arm_shift_lsl(uint32_t value, uint32_t amount, int set_c) {
    if (amount == 0) return value;
    const uint32_t result = amount < 32 ? value << amount : 0;
    if (set_c) set_carry(amount < 32 ? (value >> (32 - amount)) & 1 : amount == 32 ? value & 1 : 0);
    return result;
}

uint32_t arm_shift_lsr(uint32_t value, uint32_t amount, int set_c) {
    if (amount == 0) return value;
    const uint32_t result = amount < 32 ? value >> amount : 0;
    if (set_c) set_carry(amount < 32 ? (value >> (amount - 1)) & 1 : amount == 32 ? value >> 31 : 0);
    return result;
}

uint32_t arm_shift_asr(uint32_t value, uint32_t amount, int set_c) {
    if (amount == 0) return value;
    const uint32_t sign_fill = (value & 0x80000000u) ? 0xFFFFFFFFu : 0;
    const uint32_t result =
        amount < 32 ? (value >> amount) | (sign_fill << (31 - amount) << 1) : sign_fill;
    if (set_c) set_carry(amount < 32 ? (value >> (amount - 1)) & 1 : value >> 31);
    return result;
}

uint32_t arm_shift_ror(uint32_t value, uint32_t amount, int set_c) {
    if (amount == 0) return value;
    const uint32_t r = amount & 31;
    const uint32_t result = r ? (value >> r) | (value << (32 - r)) : value;
    if (set_c) set_carry(result >> 31);
    return result;
}

}  // extern "C"
