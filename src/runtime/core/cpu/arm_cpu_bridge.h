#pragma once
// Copies of the guest register file between g_cpu's record and the interpreter's, made around
// interpreted instructions. CPSR bits 8-27 have no field in the interpreter and are lost.
#include <cstring>

#include "armv4t/interpreter.h"
#include "runtime/runtime_arm.h"

namespace kelvarune {

void load_arm_cpu_into_interp(const ArmCpuState& cpu, armv4t::CPUState& s);
void store_interp_into_arm_cpu(const armv4t::CPUState& s, ArmCpuState& cpu);

// R0-R15 and the CPSR alone, for an instruction that does not touch the banks
// (armv4t::Interpreter::touches_banks); the banked registers and SPSRs on their own.
// Inline: they run around every interpreted instruction.
inline void load_live_into_interp(const ArmCpuState& cpu, armv4t::CPUState& s) {
    std::memcpy(s.r, cpu.r, sizeof(s.r));
    s.cpsr = armv4t::CPSR::unpack(cpu.cpsr);
    s.thumb = s.cpsr.t;
}
inline void store_live_into_arm_cpu(const armv4t::CPUState& s, ArmCpuState& cpu) {
    std::memcpy(cpu.r, s.r, sizeof(cpu.r));
    cpu.cpsr = s.cpsr.pack();
}
void load_banks_into_interp(const ArmCpuState& cpu, armv4t::CPUState& s);

}  // namespace kelvarune
