/* Hand-written translations of the routines of the replacement BIOS
   (cult-of-gba-bios/bios.bin) that the dispatch fixtures reach: the SWI and IRQ vectors, both
   handlers and the Div routine. The BIOS has no wait states, so fetch costs are folded into
   constants; only transfers that may leave the BIOS read the wait table. Its layout is not the
   retail BIOS's, so apart from the vectors the functions carry generic names. */
#include "fixtures.h"

void bios_swi_vector(void);
void bios_irq_vector(void);
void afunc_00000110(void);
void afunc_00000120(void);
void afunc_00000128(void);
void afunc_00000158(void);
void afunc_00000734(void);
void afunc_00000794(void);

/* BIOS exception returns (SUBS PC, LR, #4 and MOVS PC, LR) test the mode at run time. */
static void kv_bios_exception_return(uint32_t target) {
    runtime_tick(runtime_exception_return_refill(target) + 3u);
    runtime_exception_return(target);
}

/* In User or System mode the same instructions only set the flags and branch. */
static void kv_bios_branch_to(uint32_t target) {
    g_cpu.r[15] = target & ~3u;
    runtime_tick(kv_refill(g_cpu.r[15], 0) + 3u);
    if (runtime_call_should_return(g_cpu.r[15])) return;
    runtime_dispatch(g_cpu.r[15]);
}

/* 0x08: b 0x128 */
void bios_swi_vector(void) {
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x00000008u);
    KV_BEGIN(00000008)
    g_cpu.r[15] = 0x00000128u;
    runtime_tick(3u);
    afunc_00000128();
}

/* 0x18: b 0x110 */
void bios_irq_vector(void) {
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x00000018u);
    KV_BEGIN(00000018)
    g_cpu.r[15] = 0x00000110u;
    runtime_tick(3u);
    afunc_00000110();
}

/* The IRQ handler: saves the scratch registers and jumps to the game's handler at
   [0x03FFFFFC] with LR = 0x120. A jump, not a call: the game's BX LR dispatches 0x120. */
void afunc_00000110(void) {
    switch (g_runtime_resume_pc) {
        KV_RESUME(00000114)
        KV_RESUME(00000118)
        KV_RESUME(0000011C)
        default: g_runtime_resume_pc = 0; break;
    }
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x00000110u);

    /* push {r0-r3, ip, lr} */
    KV_BEGIN(00000110)
    {
        const uint32_t start = g_cpu.r[13] - 24u;
        const uint32_t m = kv_stm(0x00000110u, start, 0x500Fu);
        g_cpu.r[13] = start;
        g_cpu.r[15] = 0x00000114u;
        runtime_tick(1u + m);
    }
    /* mov r0, #0x04000000 */
    KV_AT(00000114)
    g_cpu.r[0] = 0x04000000u;
    g_cpu.r[15] = 0x00000118u;
    runtime_tick(1u);
    /* add lr, pc, #0 */
    KV_AT(00000118)
    g_cpu.r[14] = 0x00000120u;
    g_cpu.r[15] = 0x0000011Cu;
    runtime_tick(1u);
    /* ldr pc, [r0, #-4] */
    KV_AT(0000011C)
    {
        const uint32_t addr = g_cpu.r[0] - 4u;
        const uint32_t m = runtime_mem_cycles(addr, 4u, 0);
        g_cpu.r[15] = kv_ldr(addr) & ~1u;
        runtime_tick(4u + m + kv_refill(g_cpu.r[15], 0));
        runtime_dispatch(g_cpu.r[15]);
    }
}

/* After the game's handler: restore and return from the interrupt. */
void afunc_00000120(void) {
    switch (g_runtime_resume_pc) {
        KV_RESUME(00000124)
        default: g_runtime_resume_pc = 0; break;
    }
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x00000120u);

    /* pop {r0-r3, ip, lr} */
    KV_BEGIN(00000120)
    {
        const uint32_t start = g_cpu.r[13];
        const uint32_t m = kv_ldm(start, 0x500Fu, 0);
        g_cpu.r[13] = start + 24u;
        g_cpu.r[15] = 0x00000124u;
        runtime_tick(2u + m);
    }
    /* subs pc, lr, #4 */
    KV_AT(00000124)
    {
        const uint32_t res = g_cpu.r[14] - 4u;
        if (!kv_user_or_system()) {
            kv_bios_exception_return(res);
            return;
        }
        arm_set_nzcv_sub(g_cpu.r[14], 4u, res);
        kv_bios_branch_to(res);
    }
}

/* The SWI handler: fetches the call number from the SWI instruction, looks the routine up in
   the table at 0x17C and calls it in System mode with the caller's IRQ mask; the routine
   returns to 0x158 by dispatch. */
void afunc_00000128(void) {
    switch (g_runtime_resume_pc) {
        KV_RESUME(0000012C)
        KV_RESUME(00000130)
        KV_RESUME(00000134)
        KV_RESUME(00000138)
        KV_RESUME(0000013C)
        KV_RESUME(00000140)
        KV_RESUME(00000144)
        KV_RESUME(00000148)
        KV_RESUME(0000014C)
        KV_RESUME(00000150)
        KV_RESUME(00000154)
        default: g_runtime_resume_pc = 0; break;
    }
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x00000128u);

    /* push {fp, ip, lr} */
    KV_BEGIN(00000128)
    {
        const uint32_t start = g_cpu.r[13] - 12u;
        const uint32_t m = kv_stm(0x00000128u, start, 0x5800u);
        g_cpu.r[13] = start;
        g_cpu.r[15] = 0x0000012Cu;
        runtime_tick(1u + m);
    }
    /* ldrb ip, [lr, #-2] */
    KV_AT(0000012C)
    {
        const uint32_t addr = g_cpu.r[14] - 2u;
        const uint32_t m = runtime_mem_cycles(addr, 1u, 0);
        g_cpu.r[12] = bus_read_u8(addr);
        g_cpu.r[15] = 0x00000130u;
        runtime_tick(2u + m);
    }
    /* add fp, pc, #68 */
    KV_AT(00000130)
    g_cpu.r[11] = 0x0000017Cu;
    g_cpu.r[15] = 0x00000134u;
    runtime_tick(1u);
    /* ldr ip, [fp, ip, lsl #2] */
    KV_AT(00000134)
    {
        const uint32_t addr = g_cpu.r[11] + (g_cpu.r[12] << 2);
        const uint32_t m = runtime_mem_cycles(addr, 4u, 0);
        g_cpu.r[12] = kv_ldr(addr);
        g_cpu.r[15] = 0x00000138u;
        runtime_tick(2u + m);
    }
    /* mrs fp, spsr */
    KV_AT(00000138)
    g_cpu.r[11] = runtime_mrs_spsr();
    g_cpu.r[15] = 0x0000013Cu;
    runtime_tick(1u);
    /* stmfd sp!, {fp} */
    KV_AT(0000013C)
    {
        const uint32_t start = g_cpu.r[13] - 4u;
        const uint32_t m = kv_stm(0x0000013Cu, start, 0x0800u);
        g_cpu.r[13] = start;
        g_cpu.r[15] = 0x00000140u;
        runtime_tick(1u + m);
    }
    /* and fp, fp, #0x80 */
    KV_AT(00000140)
    g_cpu.r[11] = g_cpu.r[11] & 0x80u;
    g_cpu.r[15] = 0x00000144u;
    runtime_tick(1u);
    /* orr fp, fp, #0x1F */
    KV_AT(00000144)
    g_cpu.r[11] = g_cpu.r[11] | 0x1Fu;
    g_cpu.r[15] = 0x00000148u;
    runtime_tick(1u);
    /* msr cpsr_fc, fp: System mode, IRQs as the caller had them */
    KV_AT(00000148)
    runtime_msr_cpsr(g_cpu.r[11], 9u);
    g_cpu.r[15] = 0x0000014Cu;
    runtime_tick(1u);
    /* push {r2, lr} */
    KV_AT(0000014C)
    {
        const uint32_t start = g_cpu.r[13] - 8u;
        const uint32_t m = kv_stm(0x0000014Cu, start, 0x4004u);
        g_cpu.r[13] = start;
        g_cpu.r[15] = 0x00000150u;
        runtime_tick(1u + m);
    }
    /* add lr, pc, #0 */
    KV_AT(00000150)
    g_cpu.r[14] = 0x00000158u;
    g_cpu.r[15] = 0x00000154u;
    runtime_tick(1u);
    /* bx ip */
    KV_AT(00000154)
    {
        const uint32_t value = g_cpu.r[12];
        g_cpu.r[15] = value & ~1u;
        kv_set_thumb(value & 1u);
        runtime_tick(3u + kv_refill(value & ~1u, value & 1u));
        runtime_dispatch_with_exchange(value);
    }
}

/* Where SWI routines return: back to Supervisor mode and out of the exception. */
void afunc_00000158(void) {
    switch (g_runtime_resume_pc) {
        KV_RESUME(0000015C)
        KV_RESUME(00000160)
        KV_RESUME(00000164)
        KV_RESUME(00000168)
        KV_RESUME(0000016C)
        KV_RESUME(00000170)
        default: g_runtime_resume_pc = 0; break;
    }
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x00000158u);

    /* pop {r2, lr} */
    KV_BEGIN(00000158)
    {
        const uint32_t start = g_cpu.r[13];
        const uint32_t m = kv_ldm(start, 0x4004u, 0);
        g_cpu.r[13] = start + 8u;
        g_cpu.r[15] = 0x0000015Cu;
        runtime_tick(2u + m);
    }
    /* mov ip, #0x93 */
    KV_AT(0000015C)
    g_cpu.r[12] = 0x93u;
    g_cpu.r[15] = 0x00000160u;
    runtime_tick(1u);
    /* msr cpsr_fc, ip */
    KV_AT(00000160)
    runtime_msr_cpsr(g_cpu.r[12], 9u);
    g_cpu.r[15] = 0x00000164u;
    runtime_tick(1u);
    /* ldmfd sp!, {fp} */
    KV_AT(00000164)
    {
        const uint32_t start = g_cpu.r[13];
        const uint32_t m = kv_ldm(start, 0x0800u, 0);
        g_cpu.r[13] = start + 4u;
        g_cpu.r[15] = 0x00000168u;
        runtime_tick(2u + m);
    }
    /* msr spsr_fc, fp */
    KV_AT(00000168)
    runtime_msr_spsr(g_cpu.r[11], 9u);
    g_cpu.r[15] = 0x0000016Cu;
    runtime_tick(1u);
    /* pop {fp, ip, lr} */
    KV_AT(0000016C)
    {
        const uint32_t start = g_cpu.r[13];
        const uint32_t m = kv_ldm(start, 0x5800u, 0);
        g_cpu.r[13] = start + 12u;
        g_cpu.r[15] = 0x00000170u;
        runtime_tick(2u + m);
    }
    /* movs pc, lr */
    KV_AT(00000170)
    {
        const uint32_t value = g_cpu.r[14];
        if (!kv_user_or_system()) {
            kv_bios_exception_return(value);
            return;
        }
        arm_set_nzc_logic(value, kv_carry());
        kv_bios_branch_to(value);
    }
}

/* Div: r0 = r0 / r1, r1 = r0 % r1, r3 = |quotient|, by shift and subtract. */
void afunc_00000734(void) {
    switch (g_runtime_resume_pc) {
        KV_RESUME(00000738)
        KV_RESUME(0000073C)
        KV_RESUME(00000740)
        KV_RESUME(00000744)
        KV_RESUME(00000748)
        KV_RESUME(0000074C)
        KV_RESUME(00000750)
        KV_RESUME(00000754)
        KV_RESUME(00000758)
        KV_RESUME(0000075C)
        KV_RESUME(00000760)
        KV_RESUME(00000764)
        KV_RESUME(00000768)
        KV_RESUME(0000076C)
        KV_RESUME(00000770)
        KV_RESUME(00000774)
        KV_RESUME(00000778)
        KV_RESUME(0000077C)
        KV_RESUME(00000780)
        KV_RESUME(00000784)
        KV_RESUME(00000788)
        KV_RESUME(0000078C)
        KV_RESUME(00000790)
        default: g_runtime_resume_pc = 0; break;
    }
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x00000734u);

    /* push {r2, r4} */
    KV_BEGIN(00000734)
    {
        const uint32_t start = g_cpu.r[13] - 8u;
        const uint32_t m = kv_stm(0x00000734u, start, 0x0014u);
        g_cpu.r[13] = start;
        g_cpu.r[15] = 0x00000738u;
        runtime_tick(1u + m);
    }
    /* movs r4, r1 */
    KV_AT(00000738)
    arm_set_nz(g_cpu.r[1]);
    g_cpu.r[4] = g_cpu.r[1];
    g_cpu.r[15] = 0x0000073Cu;
    runtime_tick(1u);
    /* rsbsmi r1, r1, #0 */
    KV_AT(0000073C)
    if (arm_cond_passes(4u)) {
        const uint32_t res = 0u - g_cpu.r[1];
        arm_set_nzcv_sub(0u, g_cpu.r[1], res);
        g_cpu.r[1] = res;
    }
    g_cpu.r[15] = 0x00000740u;
    runtime_tick(1u);
    /* beq 0x794: a conditional tail call */
    KV_AT(00000740)
    if (arm_cond_passes(0u)) {
        g_cpu.r[15] = 0x00000794u;
        runtime_tick(3u);
        afunc_00000794();
        return;
    }
    g_cpu.r[15] = 0x00000744u;
    runtime_tick(1u);
    /* eors r4, r4, r0, asr #32 */
    KV_AT(00000744)
    {
        const uint32_t carry = g_cpu.r[0] >> 31;
        const uint32_t res = g_cpu.r[4] ^ (carry ? 0xFFFFFFFFu : 0u);
        arm_set_nzc_logic(res, carry);
        g_cpu.r[4] = res;
        g_cpu.r[15] = 0x00000748u;
        runtime_tick(1u);
    }
    /* rsbcs r0, r0, #0 */
    KV_AT(00000748)
    if (arm_cond_passes(2u)) g_cpu.r[0] = 0u - g_cpu.r[0];
    g_cpu.r[15] = 0x0000074Cu;
    runtime_tick(1u);
    /* mov r2, #1 */
    KV_AT(0000074C)
    g_cpu.r[2] = 1u;
    g_cpu.r[15] = 0x00000750u;
    runtime_tick(1u);
    /* cmp r1, r0, lsr #1 */
    KV_AT(00000750)
    {
        const uint32_t op2 = g_cpu.r[0] >> 1;
        arm_set_nzcv_sub(g_cpu.r[1], op2, g_cpu.r[1] - op2);
        g_cpu.r[15] = 0x00000754u;
        runtime_tick(1u);
    }
    /* lslls r2, r2, #1 */
    KV_AT(00000754)
    if (arm_cond_passes(9u)) g_cpu.r[2] = g_cpu.r[2] << 1;
    g_cpu.r[15] = 0x00000758u;
    runtime_tick(1u);
    /* lslls r1, r1, #1 */
    KV_AT(00000758)
    if (arm_cond_passes(9u)) g_cpu.r[1] = g_cpu.r[1] << 1;
    g_cpu.r[15] = 0x0000075Cu;
    runtime_tick(1u);
    /* bls 0x750 */
    KV_AT(0000075C)
    if (arm_cond_passes(9u)) {
        g_cpu.r[15] = 0x00000750u;
        if (g_runtime_trace_enabled) runtime_trace_event(5u, 0x0000075Cu, 0x00000750u, 0, 0);
        runtime_tick(3u);
        goto L_00000750;
    }
    g_cpu.r[15] = 0x00000760u;
    runtime_tick(1u);
    /* mov r3, #0 */
    KV_AT(00000760)
    g_cpu.r[3] = 0u;
    g_cpu.r[15] = 0x00000764u;
    runtime_tick(1u);
    /* cmp r1, r0 */
    KV_AT(00000764)
    arm_set_nzcv_sub(g_cpu.r[1], g_cpu.r[0], g_cpu.r[1] - g_cpu.r[0]);
    g_cpu.r[15] = 0x00000768u;
    runtime_tick(1u);
    /* suble r0, r0, r1 */
    KV_AT(00000768)
    if (arm_cond_passes(13u)) g_cpu.r[0] = g_cpu.r[0] - g_cpu.r[1];
    g_cpu.r[15] = 0x0000076Cu;
    runtime_tick(1u);
    /* addle r3, r3, r2 */
    KV_AT(0000076C)
    if (arm_cond_passes(13u)) g_cpu.r[3] = g_cpu.r[3] + g_cpu.r[2];
    g_cpu.r[15] = 0x00000770u;
    runtime_tick(1u);
    /* lsrne r1, r1, #1 */
    KV_AT(00000770)
    if (arm_cond_passes(1u)) g_cpu.r[1] = g_cpu.r[1] >> 1;
    g_cpu.r[15] = 0x00000774u;
    runtime_tick(1u);
    /* lsrsne r2, r2, #1 */
    KV_AT(00000774)
    if (arm_cond_passes(1u)) {
        const uint32_t carry = g_cpu.r[2] & 1u;
        const uint32_t res = g_cpu.r[2] >> 1;
        arm_set_nzc_logic(res, carry);
        g_cpu.r[2] = res;
    }
    g_cpu.r[15] = 0x00000778u;
    runtime_tick(1u);
    /* bne 0x764 */
    KV_AT(00000778)
    if (arm_cond_passes(1u)) {
        g_cpu.r[15] = 0x00000764u;
        if (g_runtime_trace_enabled) runtime_trace_event(5u, 0x00000778u, 0x00000764u, 0, 0);
        runtime_tick(3u);
        goto L_00000764;
    }
    g_cpu.r[15] = 0x0000077Cu;
    runtime_tick(1u);
    /* eors r1, r0, r4, asr #32 */
    KV_AT(0000077C)
    {
        const uint32_t carry = g_cpu.r[4] >> 31;
        const uint32_t res = g_cpu.r[0] ^ (carry ? 0xFFFFFFFFu : 0u);
        arm_set_nzc_logic(res, carry);
        g_cpu.r[1] = res;
        g_cpu.r[15] = 0x00000780u;
        runtime_tick(1u);
    }
    /* adc r1, r1, #0 */
    KV_AT(00000780)
    g_cpu.r[1] = g_cpu.r[1] + kv_carry();
    g_cpu.r[15] = 0x00000784u;
    runtime_tick(1u);
    /* eors r0, r3, r4, asr #32 */
    KV_AT(00000784)
    {
        const uint32_t carry = g_cpu.r[4] >> 31;
        const uint32_t res = g_cpu.r[3] ^ (carry ? 0xFFFFFFFFu : 0u);
        arm_set_nzc_logic(res, carry);
        g_cpu.r[0] = res;
        g_cpu.r[15] = 0x00000788u;
        runtime_tick(1u);
    }
    /* adc r0, r0, #0 */
    KV_AT(00000788)
    g_cpu.r[0] = g_cpu.r[0] + kv_carry();
    g_cpu.r[15] = 0x0000078Cu;
    runtime_tick(1u);
    /* pop {r2, r4} */
    KV_AT(0000078C)
    {
        const uint32_t start = g_cpu.r[13];
        const uint32_t m = kv_ldm(start, 0x0014u, 0);
        g_cpu.r[13] = start + 8u;
        g_cpu.r[15] = 0x00000790u;
        runtime_tick(2u + m);
    }
    /* bx lr: to 0x158, where no return is pending */
    KV_AT(00000790)
    {
        const uint32_t value = g_cpu.r[14];
        g_cpu.r[15] = value & ~1u;
        kv_set_thumb(value & 1u);
        runtime_tick(3u + kv_refill(value & ~1u, value & 1u));
        if (runtime_call_should_return(g_cpu.r[15])) return;
        runtime_dispatch_with_exchange(value);
    }
}

/* Div by zero lands here: b 0x78c, back into the middle of Div. */
void afunc_00000794(void) {
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x00000794u);
    KV_BEGIN(00000794)
    g_cpu.r[15] = 0x0000078Cu;
    if (g_runtime_trace_enabled) runtime_trace_event(5u, 0x00000794u, 0x0000078Cu, 0, 0);
    runtime_tick(3u);
    runtime_dispatch(0x0000078Cu);
}

const FixtureFunction kFixtureBiosFunctions[] = {
    {"bios_swi_vector", 0x00000008u, 0x00000008u, 0, bios_swi_vector, 0xEA000046u, 0xEA000046u},
    {"bios_irq_vector", 0x00000018u, 0x00000018u, 0, bios_irq_vector, 0xEA00003Cu, 0xEA00003Cu},
    {"afunc_00000110", 0x00000110u, 0x0000011Cu, 0, afunc_00000110, 0xE92D500Fu, 0xE510F004u},
    {"afunc_00000120", 0x00000120u, 0x00000124u, 0, afunc_00000120, 0xE8BD500Fu, 0xE25EF004u},
    {"afunc_00000128", 0x00000128u, 0x00000154u, 0, afunc_00000128, 0xE92D5800u, 0xE12FFF1Cu},
    {"afunc_00000158", 0x00000158u, 0x00000170u, 0, afunc_00000158, 0xE8BD4004u, 0xE1B0F00Eu},
    {"afunc_00000734", 0x00000734u, 0x00000790u, 0, afunc_00000734, 0xE92D0014u, 0xE12FFF1Eu},
    {"afunc_00000794", 0x00000794u, 0x00000794u, 0, afunc_00000794, 0xEAFFFFFCu, 0xEAFFFFFCu},
};
const uint32_t kFixtureBiosFunctionCount = sizeof kFixtureBiosFunctions / sizeof kFixtureBiosFunctions[0];
