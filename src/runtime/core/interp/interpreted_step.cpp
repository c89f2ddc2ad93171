/*
 * Samples the switches a run holds fixed, and wraps the full yield test in a flag raised only for
 * that call.
 */
#include "runtime/core/interp/interpreted_step.h"

#include "runtime/core/dispatch/miss_bridge.h"
#include "runtime/core/dispatch/mod_function_entry.h"
#include "runtime/core/runtime_yield.h"

namespace kelvarune {

StepMode step_mode() {
    // A hook, the watchdog or a nonzero break PC clears plain_yield, which sends every yield
    // request to ask_yield.
    return {strict_static(), mod_function_hooks_active(), runtime_ticks_only_count(),
            !g_runtime_force_interp_hook && !g_runtime_hang_watchdog_on && g_runtime_break_pc == 0};
}

bool ask_yield() {
    g_machine.present.force_interp_step_active = 1;
    const bool yield = runtime_should_yield() != 0;
    g_machine.present.force_interp_step_active = 0;
    return yield;
}

}  // namespace kelvarune
