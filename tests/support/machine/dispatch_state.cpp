/*
 * Puts the dispatcher's process-wide globals back to a blank state, so that tables, hooks and
 * flags set by one test do not reach the next.
 */
#include "support/machine/dispatch_state.h"

#include "runtime/core/dispatch/dispatch_miss.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/core/dispatch/runtime_dispatch.h"
#include "runtime/core/runtime_idle.h"
#include "runtime/core/runtime_yield.h"
#include "support/machine/runtime_state.h"

using kelvarune::g_machine;

namespace kvtest {

void reset_dispatch_state() {
    // The general reset runs first, so the assignments below have the last word on any global that
    // both touch.
    reset_runtime_state();
    runtime_register_dispatch_tables(nullptr, 0, nullptr, 0);
    runtime_register_native_ram_templates(nullptr, 0, nullptr, 0);
    kelvarune::g_machine.misses.clear();
    g_runtime_resume_pc = 0;
    g_runtime_fn_entry_hook = nullptr;
    g_runtime_ram_dispatch_hook = nullptr;
    g_runtime_force_interp_hook = nullptr;
    g_runtime_interpret_fallback = nullptr;
    g_force_interp = false;
    g_bios_hle_hook = nullptr;
    g_machine.present.yield_answer = 0;
    g_idle_elision_on = false;
}

}  // namespace kvtest
