/* Compiled, not run: a translation unit in the form of translated code, built against the
   generated-code interface with every available C and C++ compiler. The pointer table pins the
   signature of each name. */
#include "runtime/runtime_arm.h"

static void gf_tfunc_08000100(void);

/* Two Thumb instructions and a BX LR in the translator's form, with both register spellings. */
static void gf_tfunc_08000100(void) {
    /* A nonzero resume address re-enters at the matching instruction: 0x08000104 jumps straight to
       the BX LR, skipping the entry hook. Every branch clears it, so the next ordinary call starts
       at the top, as does an address not listed. */
    switch (g_runtime_resume_pc) {
        case 0x08000102u: g_runtime_resume_pc = 0; goto L_08000102;
        case 0x08000104u: g_runtime_resume_pc = 0; goto L_08000104;
        default: g_runtime_resume_pc = 0; break;
    }
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000100u);
    /* R15 is set before the yield check, so a return from here leaves it at the instruction still
       to be run. */
    g_cpu.r[15] = 0x08000100u;
    if (runtime_should_yield()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    {
        /* Index 8 is the top byte of the code address, 0x08000100 >> 24. The wait fields also
           appear under two spellings each, nonseq16 and n16, s16 and seq16. */
        uint32_t cyc = 1u + (uint32_t)g_runtime_waits.nonseq16[8];
        /* The sum goes to a temporary because the flags need both old operands: 0xFFFFFFFF + 1
           gives 0 with carry, which the result alone cannot show. */
        uint32_t res = g_cpu.R[0] + g_cpu.r[1];
        arm_set_nzcv_add(g_cpu.R[0], g_cpu.r[1], res);
        g_cpu.R[0] = res;
        /* R15 moves on before the tick, so an interrupt taken there finds the next instruction as
           the place to return to. */
        g_cpu.r[15] = 0x08000102u;
        runtime_tick(cyc);
    }
L_08000102:
    g_cpu.R[15] = 0x08000102u;
    if (runtime_should_yield()) return;
    {
        uint32_t cyc = 1u + (uint32_t)g_runtime_waits.s16[8];
        uint32_t addr = g_cpu.R[1];
        cyc += runtime_mem_cycles(addr, 4u, 0);
        if (g_runtime_trace_enabled) runtime_trace_event(4u, 0x08000102u, addr, g_cpu.R[2], 4u);
        bus_write_u32(addr, g_cpu.R[2]);
        /* Applies only to data below the cartridge area: a store to 0x03000000 qualifies, one to
           0x0E000000 does not. It comes after the memory cycles because the stall is worked out
           from the total so far. */
        if (g_runtime_waits.prefetch_enabled && addr < 0x08000000u) {
            cyc += runtime_prefetch_stall_delta(cyc, 0x08000102u, 1);
        }
        g_cpu.R[15] = 0x08000104u;
        runtime_tick(cyc);
    }
L_08000104:
    g_cpu.R[15] = 0x08000104u;
    if (runtime_should_yield()) return;
    /* R15 gets the address without the Thumb bit, 0x08000105 becoming 0x08000104, while the
       exchange dispatch below gets the unmasked LR, whose bit 0 selects the state. */
    g_cpu.R[15] = g_cpu.R[14] & ~1u;
    runtime_tick(3u + g_runtime_waits.n16[8] + g_runtime_waits.seq16[8]);
    /* When a caller is waiting for this address, a plain C return reaches it; otherwise the target
       has to be dispatched. */
    if (runtime_call_should_return(g_cpu.R[15])) return;
    runtime_dispatch_with_exchange(g_cpu.R[14]);
}

/* Each member spells out the expected type, so a changed signature in the interface makes the
   compiler object to the initialiser in interface_table. Members and initialisers match by
   position and must be changed together. */
typedef struct InterfaceTable {
    ArmCpuState* cpu;
    uint32_t* resume_pc;
    /* The hook is itself a variable holding a function pointer, hence the second level of
       indirection. */
    void (**fn_entry_hook)(uint32_t);
    uint32_t* insn_trace;
    uint32_t* trace_enabled;
    RuntimeWaitTable* waits;
    uint64_t* cycles;
    uint32_t* break_pc;
#ifndef __TINYC__
    /* The condition around this member must match the one in the initialiser, or every later entry
       would shift by one. */
    uint32_t* native_ram_base;
#endif
    int (*should_yield)(void);
    void (*insn_fp)(void);
    void (*trace_event)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
    void (*tick)(uint32_t);
    uint32_t (*mem_cycles)(uint32_t, uint32_t, int);
    uint32_t (*prefetch_stall_delta)(uint32_t, uint32_t, int);
    uint32_t (*mul_cycles)(uint32_t, int, uint32_t);
    uint32_t (*read8)(uint32_t);
    uint32_t (*read16)(uint32_t);
    uint32_t (*read32)(uint32_t);
    void (*write8)(uint32_t, uint8_t);
    void (*write16)(uint32_t, uint16_t);
    void (*write32)(uint32_t, uint32_t);
    int (*cond_passes)(uint32_t);
    void (*set_nz)(uint32_t);
    void (*set_nzc_logic)(uint32_t, uint32_t);
    void (*set_nzcv_add)(uint32_t, uint32_t, uint32_t);
    void (*set_nzcv_adc)(uint32_t, uint32_t, uint32_t, uint32_t);
    void (*set_nzcv_sub)(uint32_t, uint32_t, uint32_t);
    void (*set_nzcv_sbc)(uint32_t, uint32_t, uint32_t, uint32_t);
    /* In the order of the ARM shift type field: 0 LSL, 1 LSR, 2 ASR, 3 ROR. */
    uint32_t (*shift[4])(uint32_t, uint32_t, int);
    uint32_t (*mrs_cpsr)(void);
    uint32_t (*mrs_spsr)(void);
    void (*msr_cpsr)(uint32_t, uint32_t);
    void (*msr_spsr)(uint32_t, uint32_t);
    uint32_t (*read_user_reg)(uint32_t);
    void (*write_user_reg)(uint32_t, uint32_t);
    void (*exception_return)(uint32_t);
    uint32_t (*exception_return_refill)(uint32_t);
    void (*restore_cpsr_from_spsr)(void);
    uintptr_t (*dispatch)(uint32_t);
    uintptr_t (*dispatch_with_exchange)(uint32_t);
    void (*call_push_return)(uint32_t);
    int (*call_should_return)(uint32_t);
    void (*call_cancel_return)(uint32_t);
    uintptr_t (*swi)(uint32_t);
    uintptr_t (*irq)(uint32_t);
    void (*idle_backedge)(uint32_t);
    void (*unimplemented_op)(const char*, uint32_t);
    int (*ram_matches)(uint32_t, uint32_t, uint32_t);
    int (*ram_matches_masked)(uint32_t, uint32_t, uint32_t, uint32_t);
    uint32_t (*arm_immediate)(uint32_t);
    /* Referring to the sample function here keeps compilers from reporting it as an unused static. */
    void (*translated)(void);
} InterfaceTable;

/* Declared ahead of the definition because compilers can warn about an external function without a
   prototype. */
void interface_table(InterfaceTable* out);

/* Filled at run time: the address of a thread-local is no link-time constant. */
void interface_table(InterfaceTable* out) {
    /* Addresses of thread-locals belong to the calling thread, so the filled table is meant for
       that thread. */
    const InterfaceTable table = {
        &g_cpu, &g_runtime_resume_pc, &g_runtime_fn_entry_hook, &g_runtime_insn_trace,
        &g_runtime_trace_enabled, &g_runtime_waits, &g_runtime_cycles, &g_runtime_break_pc,
#ifndef __TINYC__
        &g_runtime_native_ram_base,
#endif
        runtime_should_yield, runtime_insn_fp, runtime_trace_event, runtime_tick, runtime_mem_cycles,
        runtime_prefetch_stall_delta, runtime_mul_cycles, bus_read_u8, bus_read_u16, bus_read_u32,
        bus_write_u8, bus_write_u16, bus_write_u32, arm_cond_passes, arm_set_nz, arm_set_nzc_logic,
        arm_set_nzcv_add, arm_set_nzcv_adc, arm_set_nzcv_sub, arm_set_nzcv_sbc,
        {arm_shift_lsl, arm_shift_lsr, arm_shift_asr, arm_shift_ror}, runtime_mrs_cpsr, runtime_mrs_spsr,
        runtime_msr_cpsr, runtime_msr_spsr, runtime_read_user_reg, runtime_write_user_reg,
        runtime_exception_return, runtime_exception_return_refill, runtime_restore_cpsr_from_spsr,
        runtime_dispatch, runtime_dispatch_with_exchange, runtime_call_push_return,
        runtime_call_should_return, runtime_call_cancel_return, runtime_swi, runtime_irq,
        runtime_idle_backedge, runtime_unimplemented_op, runtime_native_ram_instruction_matches,
        runtime_native_ram_instruction_matches_masked, runtime_native_arm_immediate, gf_tfunc_08000100,
    };
    *out = table;
}
