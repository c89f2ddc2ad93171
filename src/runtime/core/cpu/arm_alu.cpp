// The exported forms of the condition evaluator, flag setters and barrel shifter, for the
// overlay table and for code that does not run them inline.
#include "runtime/arm_alu_inline.h"

namespace alu = kelvarune::alu;

extern "C" {

int arm_cond_passes(uint32_t cond) { return alu::cond_passes(cond); }
void arm_set_nz(uint32_t result) { alu::set_nz(result); }
void arm_set_nzc_logic(uint32_t result, uint32_t carry) { alu::set_nzc_logic(result, carry); }
void arm_set_nzcv_add(uint32_t a, uint32_t b, uint32_t result) { alu::set_nzcv_add(a, b, result); }
void arm_set_nzcv_adc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    alu::set_nzcv_adc(a, b, carry_in, result);
}
void arm_set_nzcv_sub(uint32_t a, uint32_t b, uint32_t result) { alu::set_nzcv_sub(a, b, result); }
void arm_set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    alu::set_nzcv_sbc(a, b, carry_in, result);
}
uint32_t arm_shift_lsl(uint32_t value, uint32_t amount, int set_c) { return alu::shift_lsl(value, amount, set_c); }
uint32_t arm_shift_lsr(uint32_t value, uint32_t amount, int set_c) { return alu::shift_lsr(value, amount, set_c); }
uint32_t arm_shift_asr(uint32_t value, uint32_t amount, int set_c) { return alu::shift_asr(value, amount, set_c); }
uint32_t arm_shift_ror(uint32_t value, uint32_t amount, int set_c) { return alu::shift_ror(value, amount, set_c); }

}  // extern "C"
