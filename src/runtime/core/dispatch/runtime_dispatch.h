#pragma once
// The dispatcher: guest address and Thumb state to the translated function that holds it. It
// tries native-RAM templates, then the game and BIOS tables, then self-heal, and hands what is
// left to the miss path. runtime_dispatch and runtime_dispatch_with_exchange, which translated
// code calls, are declared in runtime/runtime_arm.h; the tables in runtime/core/dispatch_tables.h.
#include <cstdint>

#include "runtime/core/dispatch/native_ram.h"
#include "runtime/core/dispatch_tables.h"
#include "runtime/runtime_arm.h"

extern "C" {

// Non-zero means the hook has handled a dispatch into EWRAM or IWRAM.
using RuntimeRamDispatchHook = int (*)(uint32_t pc, int thumb);
extern RuntimeRamDispatchHook g_runtime_ram_dispatch_hook;

// Whether the dispatcher would run translated code at pc (bit 0 ignored) in that state.
int runtime_has_static_entry(uint32_t pc, int thumb);
// The first address above pc (bit 0 ignored) that may have a translated entry in either state:
// none lies between. pc itself while native-RAM templates are registered, which match by bytes.
uint32_t runtime_static_entry_free_until(uint32_t pc);

}  // extern "C"

namespace kelvarune {

// The bridge asks runtime_has_static_entry after every instruction. Without native-RAM templates
// the answer is the tables' alone, so it is kept here, inline, until tables are registered again.
struct StaticEntryMemoSlot {
    uint32_t key;  // pc | thumb, plus one; 0 when empty
    uint32_t answer;
};
constexpr uint32_t kStaticEntryMemoSlots = 1024;
extern StaticEntryMemoSlot g_static_entry_memo[kStaticEntryMemoSlots];

inline bool static_entry_at(uint32_t pc, bool thumb) {
    if (native_ram_templates_registered()) return runtime_has_static_entry(pc, thumb) != 0;
    const uint32_t key = ((pc & ~1u) | (thumb ? 1u : 0u)) + 1;
    StaticEntryMemoSlot& slot = g_static_entry_memo[(key >> 1) & (kStaticEntryMemoSlots - 1)];
    if (slot.key != key) slot = {key, static_cast<uint32_t>(runtime_has_static_entry(pc, thumb))};
    return slot.answer != 0;
}

}  // namespace kelvarune
