// Condition evaluator, flag setters and barrel shifter of translated code, on the rules of
// armv4t/alu_rules.h that the interpreter follows too. They run for nearly every guest
// instruction, so each is a few integer operations on CPSR and nothing more.
#include "armv4t/alu_rules.h"
#include "runtime/core/cpu/arm_cpu_state.h"

using namespace kelvarune;
namespace rules = armv4t::rules;

namespace {

bool carry() { return (g_cpu.cpsr & kCpsrC) != 0; }

void set_flags(uint32_t flags, uint32_t mask) { g_cpu.cpsr = rules::with_flags(g_cpu.cpsr, flags, mask); }

uint32_t shifted(rules::ShiftOut out, int set_c) {
    if (set_c) set_flags(out.carry ? kCpsrC : 0, kCpsrC);
    return out.value;
}

}  // namespace

extern "C" {

int arm_cond_passes(uint32_t cond) { return rules::condition_holds(cond, g_cpu.cpsr); }

void arm_set_nz(uint32_t result) { set_flags(rules::nz_flags(result), rules::kFlagsNz); }

void arm_set_nzc_logic(uint32_t result, uint32_t carry) {
    set_flags(rules::logic_flags(result, carry != 0), rules::kFlagsNzc);
}

// The result is the operation's own, a + b (+ carry_in) or a - b (- !carry_in).
void arm_set_nzcv_add(uint32_t a, uint32_t b, uint32_t result) {
    set_flags(rules::add_flags(a, b, false, result), rules::kFlagsNzcv);
}

void arm_set_nzcv_adc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    set_flags(rules::add_flags(a, b, carry_in != 0, result), rules::kFlagsNzcv);
}

void arm_set_nzcv_sub(uint32_t a, uint32_t b, uint32_t result) {
    set_flags(rules::sub_flags(a, b, true, result), rules::kFlagsNzcv);
}

void arm_set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    set_flags(rules::sub_flags(a, b, carry_in != 0, result), rules::kFlagsNzcv);
}

// Register-specified amounts: 0 leaves value and carry alone. The immediate forms LSR #0,
// ASR #0 and ROR #0 (RRX) mean something else and are resolved by the caller.
uint32_t arm_shift_lsl(uint32_t value, uint32_t amount, int set_c) {
    return shifted(rules::shift_lsl(value, amount, carry()), set_c);
}

uint32_t arm_shift_lsr(uint32_t value, uint32_t amount, int set_c) {
    return shifted(rules::shift_lsr(value, amount, carry()), set_c);
}

uint32_t arm_shift_asr(uint32_t value, uint32_t amount, int set_c) {
    return shifted(rules::shift_asr(value, amount, carry()), set_c);
}

uint32_t arm_shift_ror(uint32_t value, uint32_t amount, int set_c) {
    return shifted(rules::shift_ror(value, amount, carry()), set_c);
}

}  // extern "C"
