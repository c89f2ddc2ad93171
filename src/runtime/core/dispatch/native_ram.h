#pragma once
// Native-RAM templates: translations of routines that the game copies into RAM, found by the
// bytes now in memory rather than by address. The guards that template functions call are in
// runtime/runtime_arm.h, the table rows and their registration in runtime/core/dispatch_tables.h.
#include <cstdint>

#include "runtime/core/dispatch_tables.h"

namespace kelvarune {

struct NativeRamMatch {
    const RuntimeNativeRamTemplate* tmpl;
    uint32_t base;    // guest address of the copy's first byte
    uint32_t offset;  // of pc inside the copy
};

// The template copy that holds pc (bit 0 clear) in the given state, checked byte for byte
// against live memory through the code view.
bool native_ram_match(uint32_t pc, int thumb, NativeRamMatch* out);
// Entries registered, 0 in a run without templates. Read inline: dispatch asks after every
// interpreted instruction.
extern uint32_t g_native_ram_entry_count;
inline bool native_ram_templates_registered() { return g_native_ram_entry_count != 0; }

}  // namespace kelvarune
