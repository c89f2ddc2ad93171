/* Uses every name the generated-code header adds, in the form the build selects. */
#include "overlay_runtime_arm.h"

#ifndef KELVARUNE_DIRECT_RUNTIME
/* Defined only in the build without the direct runtime, and null, as nothing here assigns it. */
const GbaOverlayCallbacks* g_ovl = 0;
#endif

#ifdef __cplusplus
extern "C" {
#endif
/* The definition below takes its C linkage from this declaration when built as C++. */
void kv_header_check(void);
#ifdef __cplusplus
}
#endif

void kv_header_check(void) {
    uint32_t c = cpsr_c() | CPSR_N_BIT | CPSR_Z_BIT | CPSR_T_BIT;
    if (runtime_should_yield()) return;
    if (g_runtime_resume_pc) g_runtime_resume_pc = 0u;
    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0u, 0u, 0u, RUNTIME_TRACE_BRANCH);
    c += runtime_prefetch_adjust(c, 0x03000000u, 0x08000000u, 1u);
    c += runtime_refill_cycles(0x08000000u, 0u) + runtime_thumb_alu_immediate(0x08000000u, 4u);
    if (gba_mod_function_entry(0x08000000u, 1, &g_cpu)) return;
    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000000u);
    runtime_tick(c + (uint32_t)g_runtime_waits.s16[8]);
    /* Testing c keeps each of these tail forms conditional, so the statements after it stay
       reachable even where a macro leaves the function. */
    if (c == 1u) KELVARUNE_TAIL_SWI(2u);
    if (c == 2u) KELVARUNE_TAIL_CALL(kv_header_check);
    if (c == 3u) KELVARUNE_TAIL_DISPATCH_WITH_EXCHANGE(c);
    KELVARUNE_TAIL_DISPATCH(c);
}
