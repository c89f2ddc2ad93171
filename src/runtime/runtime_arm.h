/*
 * Generated-code interface of the execution core.
 *
 * Translated game and BIOS code, and the code that self-heal builds at run time, reach the
 * runtime only through the names declared here. The header therefore compiles as C11 (gcc and
 * tcc) and as C++17, and every name has C linkage.
 *
 * Translated functions take no arguments and return void; a yield, a return to the host caller
 * and a tail dispatch all end in a plain "return;". The yield token that such a chain would
 * otherwise hand upwards is kept by the runtime: runtime_should_yield keeps its last answer, and
 * runtime_dispatch, runtime_dispatch_with_exchange, runtime_swi and runtime_irq return that kept
 * answer to their host callers (non-zero when the code they ran stopped at a yield).
 *
 * The ahead-of-time translator and the run-time code generator spell two things differently,
 * so both spellings name the same storage: the register array g_cpu.r / g_cpu.R, and the wait
 * arrays nonseq16 / n16, seq16 / s16, nonseq32 / n32 and seq32 / s32.
 */
#ifndef KELVARUNE_RUNTIME_ARM_H
#define KELVARUNE_RUNTIME_ARM_H

#include <stddef.h>
#include <stdint.h>

/* The register file (ArmCpuState) and the wait table (RuntimeWaitTable, g_runtime_waits) belong
   to the layers below. Relative paths: code built outside the program, with only this folder
   on its include path, finds them from here. */
#include "../armv4t/arm_cpu_state.h"
#include "../../gba/gba_wait_table.h"

#ifdef __cplusplus
#define KV_NORETURN [[noreturn]]
extern "C" {
#else
#define KV_NORETURN _Noreturn
#endif

/* Globals: translated code names these, so they stay out of the core's machine record. */
extern ArmCpuState g_cpu;
extern uint32_t g_runtime_resume_pc;
extern void (*g_runtime_fn_entry_hook)(uint32_t entry);
/* The number of enabled mod function hooks: a translated entry asks gba_mod_function_entry only
   while it is non-zero. */
extern const volatile int32_t* g_runtime_mod_hooks_active;
extern uint32_t g_runtime_insn_trace;
extern uint32_t g_runtime_trace_enabled;
extern uint64_t g_runtime_cycles;
extern uint32_t g_runtime_break_pc;
/* The tick's and the yield test's common paths, which code compiled into the program runs inline
   (overlay_runtime_arm.h): the budget of the next device event and the cycles counted since the
   devices last ran; fast is non-zero while a tick short of the event does nothing but count
   (no interrupt to take, no DMA stall, no hook or probe); attention is non-zero while the yield
   test has something to answer for, and always while g_runtime_break_pc or g_runtime_insn_trace
   is (whoever sets one of them sets attention too), so inline code asks attention alone. The
   runtime keeps them; a run starts from zero with attention set. */
typedef struct RuntimeTickState {
    int64_t event_budget;
    uint64_t pending_cycles;
    uint32_t fast;
    uint32_t attention;
} RuntimeTickState;
extern RuntimeTickState g_runtime_tick;
/* The active console's EWRAM (index 0) and IWRAM (index 1), for the inline guards of native-RAM
   templates; null without an active console. */
extern const uint8_t* g_runtime_work_ram[2];
/* The BIOS image and the bus's open-bus latch, for the inline yield test of BIOS code, which
   latches the instruction fetched two slots ahead as the runtime's test does; a null image
   leaves the test to the runtime. */
typedef struct RuntimeBiosFetch {
    const uint8_t* image;
    uint32_t* latch;
} RuntimeBiosFetch;
extern RuntimeBiosFetch g_runtime_bios_fetch;
/* High-level BIOS: asked with the call number of every SWI; non-zero means it answered the call. */
extern int (*g_bios_hle_hook)(uint32_t swi_number);
#ifndef __TINYC__
/* tcc has no thread-local storage; code it builds never runs as a native-RAM template. */
#ifdef __cplusplus
extern thread_local uint32_t g_runtime_native_ram_base;
#else
extern _Thread_local uint32_t g_runtime_native_ram_base;
#endif
#endif

/* Yield, fingerprint, trace and time. */
int runtime_should_yield(void);
void runtime_insn_fp(void);
void runtime_trace_event(uint32_t kind, uint32_t pc, uint32_t address, uint32_t value, uint32_t aux);
void runtime_tick(uint32_t cycles);
uint32_t runtime_mem_cycles(uint32_t address, uint32_t width, int sequential);
uint32_t runtime_prefetch_stall_delta(uint32_t data_cycles, uint32_t pc, int thumb);
uint32_t runtime_mul_cycles(uint32_t operand, int is_signed, uint32_t kind);

/* Guest memory. */
uint32_t bus_read_u8(uint32_t address);
uint32_t bus_read_u16(uint32_t address);
uint32_t bus_read_u32(uint32_t address);
void bus_write_u8(uint32_t address, uint8_t value);
void bus_write_u16(uint32_t address, uint16_t value);
void bus_write_u32(uint32_t address, uint32_t value);

/* Conditions, flags and the barrel shifter. */
int arm_cond_passes(uint32_t cond);
void arm_set_nz(uint32_t result);
void arm_set_nzc_logic(uint32_t result, uint32_t carry);
void arm_set_nzcv_add(uint32_t a, uint32_t b, uint32_t result);
void arm_set_nzcv_adc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);
void arm_set_nzcv_sub(uint32_t a, uint32_t b, uint32_t result);
void arm_set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);
uint32_t arm_shift_lsl(uint32_t value, uint32_t amount, int set_carry);
uint32_t arm_shift_lsr(uint32_t value, uint32_t amount, int set_carry);
uint32_t arm_shift_asr(uint32_t value, uint32_t amount, int set_carry);
uint32_t arm_shift_ror(uint32_t value, uint32_t amount, int set_carry);

/* Status registers, user-bank access and exception return. */
uint32_t runtime_mrs_cpsr(void);
uint32_t runtime_mrs_spsr(void);
void runtime_msr_cpsr(uint32_t value, uint32_t field_mask);
void runtime_msr_spsr(uint32_t value, uint32_t field_mask);
uint32_t runtime_read_user_reg(uint32_t reg);
void runtime_write_user_reg(uint32_t reg, uint32_t value);
void runtime_exception_return(uint32_t pc);
uint32_t runtime_exception_return_refill(uint32_t pc);
void runtime_restore_cpsr_from_spsr(void);

/* Control transfer. */
uintptr_t runtime_dispatch(uint32_t target);
uintptr_t runtime_dispatch_with_exchange(uint32_t target);
/* The tail transfers of translated code compiled into the program: the callee's return is their
   return, so a chain of transfers that never comes back runs in one host frame. */
void runtime_tail_dispatch(uint32_t target);
void runtime_tail_dispatch_with_exchange(uint32_t target);
void runtime_call_push_return(uint32_t return_pc);
int runtime_call_should_return(uint32_t pc);
void runtime_call_cancel_return(uint32_t return_pc);
uintptr_t runtime_swi(uint32_t imm);
uintptr_t runtime_irq(uint32_t ret);
void runtime_idle_backedge(uint32_t loop_head);
KV_NORETURN void runtime_unimplemented_op(const char* name, uint32_t pc);

/* Guards of the native-RAM templates. */
int runtime_native_ram_instruction_matches(uint32_t address, uint32_t expected, uint32_t width);
int runtime_native_ram_instruction_matches_masked(uint32_t address, uint32_t expected, uint32_t width,
                                                  uint32_t mask);
uint32_t runtime_native_arm_immediate(uint32_t pc);

/* Mod function hooks: 1 when a hook for (pc & ~1, thumb) took the function over, leaving *cpu
   where the guest goes on; 0 when none did, with *cpu as it was. */
int gba_mod_function_entry(uint32_t pc, int thumb, ArmCpuState* cpu);

#ifdef __cplusplus
}
#endif

#undef KV_NORETURN

#endif
