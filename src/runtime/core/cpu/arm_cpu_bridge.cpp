#include "runtime/core/cpu/arm_cpu_bridge.h"

#include <cstring>

namespace kelvarune {
namespace {

// Fixed-size copies compile to a few vector moves; they run twice per interpreted instruction.
template <typename T, size_t N> void copy_array(const T (&from)[N], T (&to)[N]) { std::memcpy(to, from, sizeof(to)); }

// Both records keep the banked registers in the same order, so each array copies as it lies.
template <typename From, typename To>
void copy_banks(const From& from, To& to) {
    copy_array(from.r13_bank, to.r13_bank);
    copy_array(from.r14_bank, to.r14_bank);
    copy_array(from.spsr, to.spsr);
    copy_array(from.user_r8_r12, to.user_r8_r12);
    copy_array(from.fiq_r8_r12, to.fiq_r8_r12);
}

}  // namespace

void load_banks_into_interp(const ArmCpuState& cpu, armv4t::CPUState& s) { copy_banks(cpu, s); }

void load_arm_cpu_into_interp(const ArmCpuState& cpu, armv4t::CPUState& s) {
    load_live_into_interp(cpu, s);
    copy_banks(cpu, s);
}

void store_interp_into_arm_cpu(const armv4t::CPUState& s, ArmCpuState& cpu) {
    store_live_into_arm_cpu(s, cpu);
    copy_banks(s, cpu);
}

}  // namespace kelvarune
