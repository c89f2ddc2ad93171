#pragma once
// Interpretation of guest code that has no translation: the bridge behind the dispatcher's miss
// path and force-interpretation hook, and forced single steps.
#include <cstdint>

// The exit code of a run whose bridge ran its whole instruction budget without reaching code
// that can take over: the guest is mid-function, with no translated code to go on from.
constexpr int kExitBridgeLimit = 4;

extern "C" {

// Runs in place of the bridge and of every forced step when installed: a forced step calls it
// as (R15, CPSR.T, 0, 1). Tests install a reference interpreter that runs one instruction per
// call; null (the default) uses the bridge.
using RuntimeInterpretFn = int (*)(uint32_t pc, int thumb, uint32_t stop_pc, uint64_t max_insns);
extern RuntimeInterpretFn g_runtime_interpret_fallback;

// Set by the session from KELVARUNE_FORCE_INTERP: run every instruction in the interpreter.
extern bool g_force_interp;

// Interprets from pc in the given state until translated code can take over: the pending
// return of the innermost translated call, a return past it into an outer frame, or at top
// level and inside interrupt handlers the first translated address. stop_pc 0 lets the bridge
// choose; max_insns 0 means 200,000,000 (KELVARUNE_BRIDGE_INSN_LIMIT) and beyond it the run stops
// with kExitBridgeLimit after the stop hook. Answers 1 when it stopped normally or a mod hook
// took over, 0 when an explicit max_insns ran out.
int runtime_bridge_interpret(uint32_t pc, int thumb, uint32_t stop_pc, uint64_t max_insns);
// At most one instruction at R15, its accesses through the bus bridge.
void runtime_force_interp_step();

}  // extern "C"
