#pragma once
// The interpreter stepping the guest record itself: the interpreted path and translated code
// share one register file, and the flags stay in the CPSR word that translated code reads.
#include "armv4t/plain_dp.h"
#include "runtime/runtime_arm.h"

namespace armv4t::core {
template <> struct Ops<ArmCpuState> : PackedOps<ArmCpuState> {};
}  // namespace armv4t::core

namespace kelvarune {

// armv4t::Interpreter::step on `cpu` in place; `plain_dp` is plain_dp_form(ins), or 0 for the
// general path. CPSR bits 8-27 read as zero afterwards, as the interpreter's decoded CPSR has no
// field for them. Inline wherever it is called: it is the whole of an instruction's work.
template <class BusT>
[[gnu::always_inline]] inline int interpret_in_place(ArmCpuState& cpu, BusT& bus, const armv4t::Instr& ins,
                                                     uint8_t plain_dp, uint32_t* cycles) {
    const int result = armv4t::core::step_decoded(cpu, bus, ins, plain_dp, cycles);
    cpu.cpsr &= armv4t::core::kPsrKept;
    return result;
}

// The undefined-instruction exception in place, as armv4t::Interpreter::enter_undefined does it.
inline void enter_undefined_in_place(ArmCpuState& cpu, uint32_t return_addr) {
    armv4t::core::enter_exception(cpu, armv4t::kModeUndefined, return_addr, 0x04);
    cpu.cpsr &= armv4t::core::kPsrKept;
}

}  // namespace kelvarune
