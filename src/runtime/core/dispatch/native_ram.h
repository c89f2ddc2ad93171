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

// Entries registered, 0 in a run without templates. Read inline: dispatch asks after every
// interpreted instruction.
extern uint32_t g_native_ram_entry_count;
inline bool native_ram_templates_registered() { return g_native_ram_entry_count != 0; }

inline bool in_cartridge(uint32_t address) {
    const uint32_t region = address >> 24;
    return region >= 0x08 && region <= 0x0D;
}

// Work RAM and the cartridge space are where copied routines can live.
inline bool may_hold_template(uint32_t pc, int thumb) {
    const uint32_t region = pc >> 24;
    if (region != 0x02 && region != 0x03 && !in_cartridge(pc)) return false;
    return (pc & (thumb ? 1u : 3u)) == 0;
}

// native_ram_match where a copy may be.
bool native_ram_match_where_possible(uint32_t pc, int thumb, NativeRamMatch* out);

// The template copy that holds pc (bit 0 clear) in the given state, checked byte for byte
// against live memory through the code view. Inline: most dispatches are elsewhere.
inline bool native_ram_match(uint32_t pc, int thumb, NativeRamMatch* out) {
    return native_ram_templates_registered() && may_hold_template(pc, thumb) &&
           native_ram_match_where_possible(pc, thumb, out);
}

}  // namespace kelvarune
