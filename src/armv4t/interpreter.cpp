/*
 * Binds the templated core to CPUState and the Bus interface, so callers get plain functions while
 * semantics stay in the core and rules.
 */
#include "armv4t/interpreter.h"

#include "armv4t/interpreter_core.h"

namespace armv4t {

int bank_index(uint8_t mode) { return static_cast<int>(rules::mode_bank(mode)); }

bool is_user_or_system(uint8_t mode) { return rules::user_or_system(mode); }

int Interpreter::step(CPUState& s, Bus& bus, const Instr& ins, uint32_t* cycles) {
    return core::step(s, bus, ins, cycles);
}

bool Interpreter::cond_passes(Cond cond, const CPSR& p) {
    return rules::condition_holds(static_cast<uint8_t>(cond), p.pack());
}

uint32_t Interpreter::read_reg(const CPUState& s, uint8_t r, const Instr& ins) { return core::read_reg(s, r, ins); }

void Interpreter::enter_irq(CPUState& s, uint32_t return_addr) {
    // A handler ending in SUBS PC, LR, #4 then resumes exactly at return_addr: 0x100 gives R14 =
    // 0x104.
    core::enter_exception(s, kModeIrq, return_addr + 4, 0x18);
}

void Interpreter::enter_swi(CPUState& s, uint32_t return_addr) {
    core::enter_exception(s, kModeSupervisor, return_addr, 0x08);
}

void Interpreter::enter_undefined(CPUState& s, uint32_t return_addr) {
    core::enter_exception(s, kModeUndefined, return_addr, 0x04);
}

// Depends on the instruction alone: Thumb at 0x102 gives (0x106 & ~2) + 4 = 0x108, ARM at 0x100
// gives 0x10C.
uint32_t stm_pc_store_value(const CPUState&, const Instr& ins) { return shapes::stm_pc_value(ins); }

}  // namespace armv4t
