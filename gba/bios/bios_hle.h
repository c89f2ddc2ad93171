#pragma once
// High-level BIOS: the host answers the guest's BIOS calls itself, on the registers and guest
// memory its caller hands in, so every access keeps the side effects of that memory.
#include <cstdint>

#include "armv4t/arm_cpu_state.h"
#include "armv4t/bus.h"

namespace gba {

enum class BiosHleMode : int32_t {
    kLle = 0,  // every SWI enters the translated BIOS
    kHle = 1,  // SWIs 6-25 and 31 are answered here, every other one enters the BIOS
};

// What a call runs on: the guest registers, guest memory as the CPU reaches it, and the clock
// that the call's cycles go to.
struct BiosHleContext {
    ArmCpuState& cpu;
    armv4t::Bus& memory;
    void (*tick)(uint32_t cycles);
};

// The chosen mode; the execution core records it here as it installs or empties its SWI hook.
void bios_hle_set_mode(BiosHleMode mode);
BiosHleMode bios_hle_mode();
// "LLE (recompiled BIOS)", "HLE (with LLE fallback)", or "unknown" for any other value.
const char* bios_hle_mode_name(BiosHleMode mode);

// Computes a supported call (number 0-255) on the context's registers and memory and charges
// its estimated cycles to its clock, then answers true; answers false for the rest, touching
// nothing.
bool bios_hle_swi(uint32_t number, const BiosHleContext& m);

// The CPU as the BIOS leaves it after its boot sequence, about to run `entry` in System mode.
void bios_hle_boot_skip(uint32_t entry, const BiosHleContext& m);

}  // namespace gba
