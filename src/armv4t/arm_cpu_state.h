/*
 * The guest register file in the layout that translated code, savestates and the hardware
 * model share. C-compatible: the generated-code interface (runtime/runtime_arm.h) includes it.
 */
#ifndef KELVARUNE_ARMV4T_ARM_CPU_STATE_H
#define KELVARUNE_ARMV4T_ARM_CPU_STATE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define KV_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define KV_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

/* The guest ARM7TDMI register file: 45 words, saved and restored word by word. */
typedef struct ArmCpuState {
    union {
        uint32_t r[16]; /* live R0-R15 of the current mode */
        uint32_t R[16];
    };
    uint32_t cpsr;
    uint32_t r13_bank[6];    /* by bank index: 0 User/System, 1 FIQ, 2 IRQ, 3 SVC, 4 ABT, 5 UND */
    uint32_t r14_bank[6];
    uint32_t spsr[6];        /* slot 0 never belongs to an exception mode */
    uint32_t user_r8_r12[5]; /* R8-R12 of every mode other than FIQ while they are not live */
    uint32_t fiq_r8_r12[5];  /* R8-R12 of FIQ mode while they are not live */
} ArmCpuState;

KV_STATIC_ASSERT(sizeof(ArmCpuState) == 45 * 4, "ArmCpuState is 45 words");
KV_STATIC_ASSERT(offsetof(ArmCpuState, cpsr) == 16 * 4, "cpsr is word 16");
KV_STATIC_ASSERT(offsetof(ArmCpuState, r13_bank) == 17 * 4, "r13_bank starts at word 17");
KV_STATIC_ASSERT(offsetof(ArmCpuState, r14_bank) == 23 * 4, "r14_bank starts at word 23");
KV_STATIC_ASSERT(offsetof(ArmCpuState, spsr) == 29 * 4, "spsr starts at word 29");
KV_STATIC_ASSERT(offsetof(ArmCpuState, user_r8_r12) == 35 * 4, "user_r8_r12 starts at word 35");
KV_STATIC_ASSERT(offsetof(ArmCpuState, fiq_r8_r12) == 40 * 4, "fiq_r8_r12 starts at word 40");

#undef KV_STATIC_ASSERT

#endif
