#pragma once
// Entry into an exception mode as the console performs it for an IRQ or an SWI.
#include <cstdint>

namespace kelvarune {

// Saves the current mode's registers (unless `mode` shares its bank), takes R8-R12 of the
// non-FIQ modes and R13 of `mode`, stores the old CPSR in the mode's SPSR and enters it with
// IRQs disabled, ARM state and FIQ masking kept; then R14 = lr and R15 = vector.
void enter_exception(uint32_t mode, uint32_t lr, uint32_t vector);

}  // namespace kelvarune
