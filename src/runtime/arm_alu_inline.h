#pragma once
// The condition evaluator, flag setters and barrel shifter of translated code on g_cpu, in the
// rules of armv4t/alu_rules.h that the interpreter follows too. The runtime exports them as
// functions (the overlay table holds their addresses); code compiled into the program as C++
// runs them inline (overlay_runtime_arm.h). Each is a few integer operations on the CPSR.
#include <cstdint>

#include "../armv4t/alu_rules.h"
#include "runtime_arm.h"

namespace kelvarune::alu {

namespace rules = armv4t::rules;

inline bool carry() { return (g_cpu.cpsr & rules::kFlagC) != 0; }

inline void set_flags(uint32_t flags, uint32_t mask) { g_cpu.cpsr = rules::with_flags(g_cpu.cpsr, flags, mask); }

inline uint32_t shifted(rules::ShiftOut out, int set_c) {
    if (set_c) set_flags(out.carry ? rules::kFlagC : 0, rules::kFlagC);
    return out.value;
}

inline int cond_passes(uint32_t cond) { return rules::condition_holds(cond, g_cpu.cpsr); }

// The same test for a condition fixed where it is compiled, as translated code has it: it reads
// the flag bits it names, so the compiler can follow them from the flags that an instruction just
// set, where a row of the table would hide them.
__attribute__((always_inline)) inline int cond_passes_fixed(uint32_t cond) {
    const uint32_t cpsr = g_cpu.cpsr;
    return rules::condition_on_flags(cond, (cpsr & rules::kFlagN) != 0, (cpsr & rules::kFlagZ) != 0,
                                     (cpsr & rules::kFlagC) != 0, (cpsr & rules::kFlagV) != 0);
}

inline void set_nz(uint32_t result) { set_flags(rules::nz_flags(result), rules::kFlagsNz); }

inline void set_nzc_logic(uint32_t result, uint32_t carry_out) {
    set_flags(rules::logic_flags(result, carry_out != 0), rules::kFlagsNzc);
}

// The result is the operation's own, a + b (+ carry_in) or a - b (- !carry_in).
inline void set_nzcv_add(uint32_t a, uint32_t b, uint32_t result) {
    set_flags(rules::add_flags(a, b, false, result), rules::kFlagsNzcv);
}

inline void set_nzcv_adc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    set_flags(rules::add_flags(a, b, carry_in != 0, result), rules::kFlagsNzcv);
}

inline void set_nzcv_sub(uint32_t a, uint32_t b, uint32_t result) {
    set_flags(rules::sub_flags(a, b, true, result), rules::kFlagsNzcv);
}

inline void set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    set_flags(rules::sub_flags(a, b, carry_in != 0, result), rules::kFlagsNzcv);
}

// Register-specified amounts: 0 leaves value and carry alone. The immediate forms LSR #0,
// ASR #0 and ROR #0 (RRX) mean something else and are resolved by the caller.
inline uint32_t shift_lsl(uint32_t value, uint32_t amount, int set_c) {
    return shifted(rules::shift_lsl(value, amount, carry()), set_c);
}

inline uint32_t shift_lsr(uint32_t value, uint32_t amount, int set_c) {
    return shifted(rules::shift_lsr(value, amount, carry()), set_c);
}

inline uint32_t shift_asr(uint32_t value, uint32_t amount, int set_c) {
    return shifted(rules::shift_asr(value, amount, carry()), set_c);
}

inline uint32_t shift_ror(uint32_t value, uint32_t amount, int set_c) {
    return shifted(rules::shift_ror(value, amount, carry()), set_c);
}

}  // namespace kelvarune::alu
