#pragma once
// The high-level BIOS on the execution core's machine: g_cpu, guest memory through the bus
// bridge, so every access is the one translated code would make, and runtime_tick.
#include <cstdint>

#include "gba/bios/bios_hle.h"

namespace kelvarune {

gba::BiosHleContext bios_hle_context();

// The SWI hook that kHle installs: gba::bios_hle_swi on bios_hle_context(), 1 when it answered.
int bios_hle_hook(uint32_t number);

// Records the mode in the hardware model; kHle installs bios_hle_hook in g_bios_hle_hook, any
// other value empties it.
void set_bios_hle_mode(gba::BiosHleMode mode);

}  // namespace kelvarune
