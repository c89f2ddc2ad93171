#pragma once
// The dispatcher: guest address and Thumb state to the translated function that holds it. It
// tries native-RAM templates, then the game and BIOS tables, then self-heal, and hands what is
// left to the miss path. runtime_dispatch and runtime_dispatch_with_exchange, which translated
// code calls, are declared in runtime/runtime_arm.h; the tables in runtime/core/dispatch_tables.h.
#include <cstdint>

#include "runtime/core/dispatch_tables.h"
#include "runtime/runtime_arm.h"

extern "C" {

// Non-zero means the hook has handled a dispatch into EWRAM or IWRAM.
using RuntimeRamDispatchHook = int (*)(uint32_t pc, int thumb);
extern RuntimeRamDispatchHook g_runtime_ram_dispatch_hook;

// Whether the dispatcher would run translated code at pc (bit 0 ignored) in that state.
int runtime_has_static_entry(uint32_t pc, int thumb);

}  // extern "C"
