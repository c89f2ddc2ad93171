#pragma once
// High-level BIOS: the host answers the guest's BIOS calls itself, on g_cpu and through the
// bus functions of the generated-code interface, so every access keeps its side effects.
#include <cstdint>

namespace gba {

enum class BiosHleMode : int32_t {
    kLle = 0,  // every SWI enters the translated BIOS
    kHle = 1,  // SWIs 6-25 and 31 are answered here, every other one enters the BIOS
};

// kHle installs bios_hle_swi in g_bios_hle_hook; any other value empties the hook.
void bios_hle_set_mode(BiosHleMode mode);
BiosHleMode bios_hle_mode();
// "LLE (recompiled BIOS)", "HLE (with LLE fallback)", or "unknown" for any other value.
const char* bios_hle_mode_name(BiosHleMode mode);

// The SWI hook: computes a supported call (number 0-255) on the guest registers and memory and
// charges its estimated cycles with runtime_tick, then answers 1; answers 0 for the rest.
int bios_hle_swi(uint32_t number);

// The CPU as the BIOS leaves it after its boot sequence, about to run `entry` in System mode.
void bios_hle_boot_skip(uint32_t entry);

}  // namespace gba
