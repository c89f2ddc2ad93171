/*
 * Gathers the runtime's entry points and the addresses of its live state into one table, the
 * interface through which a compiled overlay reaches the program. make_table fills the table once,
 * and overlay_runtime_callbacks hands out the same address on each call. A loaded overlay keeps
 * that pointer in its own g_ovl, so the table has to stay in place for as long as overlays can
 * run.
 */
#include "runtime/selfheal/overlay_emit.h"

// Defined ahead of the include, because a macro affects just the header text that is read after
// it.
#define KELVARUNE_DIRECT_RUNTIME 1
#include "runtime/overlay_runtime_arm.h"
// The table holds the flag itself, not the inline test of translated code.
#undef g_runtime_insn_trace

namespace kelvarune {

namespace {

// The table's slot is 32 bits wide for every compiler that builds an overlay.
uint32_t ovl_should_yield() { return runtime_should_yield() ? 1u : 0u; }

// The empty braces zero the whole table first, so a slot with no assignment below reads as null.
GbaOverlayCallbacks make_table() {
    GbaOverlayCallbacks t{};
    t.abi_version = kOverlayAbi;
    // State slots hold addresses, not copies: an overlay reads through them and sees the value of
    // the moment, however long ago the table was filled.
    t.cpu = &g_cpu;
    t.insn_trace = &g_runtime_insn_trace;
    t.cycles = &g_runtime_cycles;
    t.break_pc = &g_runtime_break_pc;
    t.read_u32 = bus_read_u32;
    t.read_u16 = bus_read_u16;
    t.read_u8 = bus_read_u8;
    t.write_u32 = bus_write_u32;
    t.write_u16 = bus_write_u16;
    t.write_u8 = bus_write_u8;
    t.cond_passes = arm_cond_passes;
    t.shift_lsl = arm_shift_lsl;
    t.shift_lsr = arm_shift_lsr;
    t.shift_asr = arm_shift_asr;
    t.shift_ror = arm_shift_ror;
    t.set_nz = arm_set_nz;
    t.set_nzc_logic = arm_set_nzc_logic;
    t.set_nzcv_add = arm_set_nzcv_add;
    t.set_nzcv_adc = arm_set_nzcv_adc;
    t.set_nzcv_sub = arm_set_nzcv_sub;
    t.set_nzcv_sbc = arm_set_nzcv_sbc;
    t.dispatch = runtime_tail_dispatch;
    t.dispatch_with_exchange = runtime_tail_dispatch_with_exchange;
    t.call_push_return = runtime_call_push_return;
    t.call_should_return = runtime_call_should_return;
    t.call_cancel_return = runtime_call_cancel_return;
    t.tick = runtime_tick;
    t.should_yield = ovl_should_yield;
    t.mem_cycles = runtime_mem_cycles;
    t.mul_cycles = runtime_mul_cycles;
    t.swi = runtime_swi;
    t.irq = runtime_irq;
    t.mrs_cpsr = runtime_mrs_cpsr;
    t.mrs_spsr = runtime_mrs_spsr;
    t.msr_cpsr = runtime_msr_cpsr;
    t.msr_spsr = runtime_msr_spsr;
    t.read_user_reg = runtime_read_user_reg;
    t.write_user_reg = runtime_write_user_reg;
    t.exception_return = runtime_exception_return;
    t.restore_cpsr_from_spsr = runtime_restore_cpsr_from_spsr;
    t.insn_fp = runtime_insn_fp;
    t.trace_event = runtime_trace_event;
    t.unimplemented_op = runtime_unimplemented_op;
    t.fn_entry_hook = &g_runtime_fn_entry_hook;
    t.idle_backedge = runtime_idle_backedge;
    t.mod_function_entry = gba_mod_function_entry;
    t.trace_enabled = &g_runtime_trace_enabled;
    t.waits = &g_runtime_waits;
    t.exception_return_refill = runtime_exception_return_refill;
    t.prefetch_stall_delta = runtime_prefetch_stall_delta;
    t.tick_state = &g_runtime_tick;
    return t;
}

}  // namespace

const GbaOverlayCallbacks* overlay_runtime_callbacks() {
    // The first call builds the table, and the language makes a second thread arriving meanwhile
    // wait for it to finish. Static storage keeps the address valid after the call returns.
    static const GbaOverlayCallbacks table = make_table();
    return &table;
}

}  // namespace kelvarune
