/*
 * Answers BIOS calls on the host: while kHle is set, runtime_swi calls bios_hle_hook, which builds
 * a context over g_cpu, bridged memory and runtime_tick for that call.
 */
#include "runtime/core/cpu/runtime_bios_hle.h"

#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/runtime_arm.h"

namespace kelvarune {

namespace {

BridgedBus g_bridged_memory;

}  // namespace

gba::BiosHleContext bios_hle_context() { return {g_cpu, g_bridged_memory, runtime_tick}; }

int bios_hle_hook(uint32_t number) { return gba::bios_hle_swi(number, bios_hle_context()) ? 1 : 0; }

void set_bios_hle_mode(gba::BiosHleMode mode) {
    gba::bios_hle_set_mode(mode);
    g_bios_hle_hook = mode == gba::BiosHleMode::kHle ? bios_hle_hook : nullptr;
}

}  // namespace kelvarune
