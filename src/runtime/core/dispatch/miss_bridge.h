#pragma once
// The interpreter behind the dispatcher: guest code with no translation runs in the reference
// interpreter until translated code can take over again. The flat entry points are declared
// in runtime/core/dispatch_miss.h (the miss handler) and runtime/core/interp_bridge.h (the bridge and the
// forced single step); this header holds what the three share with each other and the reports.
#include <cstdint>

#include "armv4t/arm_ir.h"
#include "armv4t/bus.h"
#include "runtime/runtime_arm.h"
#include "runtime/core/runtime_machine.h"

namespace gba {
class GbaBus;
}  // namespace gba

namespace kelvarune {

// How many instructions a bridge without an explicit budget runs before it gives up on a guest
// that never reaches translated code: 200,000,000 unless KELVARUNE_BRIDGE_INSN_LIMIT says
// otherwise. Tests lower it to reach the stop quickly.
extern uint64_t g_bridge_insn_limit;

// KELVARUNE_STRICT_STATIC: every use of the interpreter is a hard stop.
bool strict_static();
// KELVARUNE_SELFHEAL_VERBOSE: per-address messages.
bool selfheal_verbose();

// The tail of every hard stop here: the last 96 trace events, then abort.
[[noreturn]] void dump_trace_and_abort();
// The hard stop of strict static mode; `what` is "bridge" or "forced".
[[noreturn]] void strict_static_stop(const char* what, uint32_t pc);

// Takes the undefined-instruction exception for `ins` as the console does (Undefined mode,
// R14 = the next instruction, vector 0x04) and answers its cycles, those of a taken branch.
uint32_t enter_undefined_instruction(ArmCpuState& cpu, armv4t::Bus& bus, const armv4t::Instr& ins);

// "thumb" or "arm", as the messages name the state.
const char* state_name(int thumb);
// "Undefined" for the interpreter's undefined-instruction result, else "NotImplemented".
const char* refused_result_name(int result);

}  // namespace kelvarune
