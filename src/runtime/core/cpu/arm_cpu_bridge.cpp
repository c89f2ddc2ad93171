#include "runtime/core/cpu/arm_cpu_bridge.h"

#include <algorithm>
#include <iterator>

namespace kelvarune {
namespace {

// Both records keep the banked registers in the same order, so each array copies as it lies.
template <typename From, typename To>
void copy_registers(const From& from, To& to) {
    std::copy(std::begin(from.r), std::end(from.r), std::begin(to.r));
    std::copy(std::begin(from.r13_bank), std::end(from.r13_bank), std::begin(to.r13_bank));
    std::copy(std::begin(from.r14_bank), std::end(from.r14_bank), std::begin(to.r14_bank));
    std::copy(std::begin(from.spsr), std::end(from.spsr), std::begin(to.spsr));
    std::copy(std::begin(from.user_r8_r12), std::end(from.user_r8_r12), std::begin(to.user_r8_r12));
    std::copy(std::begin(from.fiq_r8_r12), std::end(from.fiq_r8_r12), std::begin(to.fiq_r8_r12));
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
