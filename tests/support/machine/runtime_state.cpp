/*
 * Clears the emulated CPU's state, shuts the runtime down, resets its machine, trace and wait
 * states, and leaves tracing switched off.
 */
#include "support/machine/runtime_state.h"

#include "gba/gba_waitstates.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/core/runtime_trace.h"

namespace kvtest {

void reset_runtime_state() {
    g_cpu = ArmCpuState{};
    runtime_shutdown();
    kelvarune::runtime_machine_reset();
    runtime_trace_reset();
    g_runtime_trace_enabled = 0;
    gba::waits_reset(g_runtime_waits);
}

}  // namespace kvtest
