#include "runtime/core/cpu/arm_cpu_bridge.h"

#include <cstring>

namespace kelvarune {
namespace {

template <typename T, size_t N> void copy_array(const T (&from)[N], T (&to)[N]) { std::memcpy(to, from, sizeof(to)); }

// Both records keep the registers in the same order, so each array copies as it lies.
template <typename From, typename To>
void copy_registers(const From& from, To& to) {
    copy_array(from.r, to.r);
    copy_array(from.r13_bank, to.r13_bank);
    copy_array(from.r14_bank, to.r14_bank);
    copy_array(from.spsr, to.spsr);
    copy_array(from.user_r8_r12, to.user_r8_r12);
    copy_array(from.fiq_r8_r12, to.fiq_r8_r12);
}

}  // namespace

void load_arm_cpu_into_interp(const ArmCpuState& cpu, armv4t::CPUState& s) {
    copy_registers(cpu, s);
    s.cpsr = armv4t::CPSR::unpack(cpu.cpsr);
    s.thumb = s.cpsr.t;
}

void store_interp_into_arm_cpu(const armv4t::CPUState& s, ArmCpuState& cpu) {
    copy_registers(s, cpu);
    cpu.cpsr = s.cpsr.pack();
}

}  // namespace kelvarune
