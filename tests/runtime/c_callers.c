/* Built as C and linked into c_linkage: the runtime's flat names must resolve unmangled. */
#include "runtime/runtime_arm.h"

uint32_t c_add_and_flags(uint32_t a, uint32_t b);
int c_call_and_return(uint32_t return_pc);
uint32_t c_wait_bytes(uint32_t region);

/* The registers are written and read through both spellings, R and r, so the sum comes out right
   only if the two names share storage. */
uint32_t c_add_and_flags(uint32_t a, uint32_t b) {
    g_cpu.R[0] = a;
    g_cpu.r[1] = b;
    g_cpu.R[2] = g_cpu.r[0] + g_cpu.R[1];
    arm_set_nzcv_add(a, b, g_cpu.R[2]);
    return g_cpu.cpsr;
}

int c_call_and_return(uint32_t return_pc) {
    /* Pushed as given but checked with bit 0 set: the match has to disregard the Thumb bit. */
    runtime_call_push_return(return_pc);
    return runtime_call_should_return(return_pc | 1u);
}

uint32_t c_wait_bytes(uint32_t region) {
    return (uint32_t)g_runtime_waits.n16[region] << 24 | (uint32_t)g_runtime_waits.s16[region] << 16 |
           (uint32_t)g_runtime_waits.n32[region] << 8 | g_runtime_waits.s32[region];
}
