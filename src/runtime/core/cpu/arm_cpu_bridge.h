#pragma once
// Copies of the guest register file between g_cpu's record and the interpreter's decoded one.
// CPSR bits 8-27 have no field in the interpreter and are lost.
#include "armv4t/interpreter.h"
#include "runtime/runtime_arm.h"

namespace kelvarune {

void load_arm_cpu_into_interp(const ArmCpuState& cpu, armv4t::CPUState& s);
void store_interp_into_arm_cpu(const armv4t::CPUState& s, ArmCpuState& cpu);

}  // namespace kelvarune
