#pragma once
// The guest-thread state of the execution core is global by design; tests that touch it start
// each case from a clean machine with this.

namespace kvtest {

// Zeroes g_cpu, puts the machine record back as a run starts it (the call-return stack, guest
// time, present-in-place), empties the trace ring, puts the power-on costs back into
// g_runtime_waits and turns tracing off.
void reset_runtime_state();

}  // namespace kvtest
