#pragma once
// Processor modes and register banking of the guest CPU, for the execution core's own use.
// The flat interface that translated code calls is in runtime/runtime_arm.h.
#include "armv4t/alu_rules.h"
#include "runtime/runtime_arm.h"
#include "runtime/core/runtime_machine.h"

#include <cstdint>

namespace gba {
class GbaBus;
}  // namespace gba

namespace kelvarune {

constexpr uint32_t kCpsrN = armv4t::rules::kFlagN;
constexpr uint32_t kCpsrZ = armv4t::rules::kFlagZ;
constexpr uint32_t kCpsrC = armv4t::rules::kFlagC;
constexpr uint32_t kCpsrV = armv4t::rules::kFlagV;
constexpr uint32_t kCpsrI = 0x80;
constexpr uint32_t kCpsrF = 0x40;
constexpr uint32_t kCpsrT = 0x20;
constexpr uint32_t kCpsrModeMask = 0x1F;

constexpr uint32_t kModeUser = 0x10;
constexpr uint32_t kModeFiq = 0x11;
constexpr uint32_t kModeIrq = 0x12;
constexpr uint32_t kModeSupervisor = 0x13;
constexpr uint32_t kModeAbort = 0x17;
constexpr uint32_t kModeUndefined = 0x1B;
constexpr uint32_t kModeSystem = 0x1F;

// Index into r13_bank, r14_bank and spsr; every mode outside the table shares bank 0.
constexpr uint32_t bank_index(uint32_t cpsr) { return armv4t::rules::mode_bank(cpsr); }

constexpr bool is_user_or_system(uint32_t cpsr) { return armv4t::rules::user_or_system(cpsr); }

// The one mode with R8-R12 of its own.
constexpr bool is_fiq(uint32_t cpsr) { return (cpsr & kCpsrModeMask) == kModeFiq; }

// Save the live R13/R14 into bank `index` and R8-R12 into the copy of the mode in old_cpsr.
void bank_out(uint32_t index, uint32_t old_cpsr);
// Load the live R13/R14 from bank `index` and R8-R12 from the copy of the mode in new_cpsr.
void bank_in(uint32_t index, uint32_t new_cpsr);

// The bus handed to runtime_init, null before it and after runtime_shutdown.
gba::GbaBus* runtime_bus_handle();

}  // namespace kelvarune

extern "C" {

// Besides the bus handle, init installs the guest clock that I/O captures read; shutdown takes
// both back.
void runtime_init(gba::GbaBus* bus);
void runtime_shutdown();
// After the interpreter performed an exception return out of `mode`.
void runtime_note_interpreted_exception_return(uint32_t mode);

}  // extern "C"
