#pragma once
// The dispatcher's way to self-heal, which sits above the execution core: self-heal installs its
// entry points when it starts. Until then the answers are those of a run with self-heal off, so a
// miss goes to the interpreter bridge alone.
#include <cstdint>

namespace kelvarune {

using OverlayEntry = void (*)();

struct OverlayHooks {
    // The active overlay for (pc, thumb), counted as entered; null when there is none. The
    // dispatcher enters it itself, so that a tail transfer reaches it by a jump.
    OverlayEntry (*find)(uint32_t pc, int thumb);
    // Asks for an overlay of the function at pc; true when one is active for it now.
    bool (*request_compile)(uint32_t pc, bool thumb);
    // The same for an address where code may be entered, which may hold no code at all.
    bool (*request_hint)(uint32_t pc, bool thumb);
    // Whether an overlay is active for (pc, thumb), without asking for one.
    bool (*active)(uint32_t pc, bool thumb);
    // Takes finished compiles in; one atomic read when there are none.
    void (*drain)();
    // The bridge ran the instructions from first to last (inclusive) one after another.
    void (*note_run)(uint32_t first, uint32_t last, bool thumb);
};

// Null puts back the answers of a run without self-heal.
void set_overlay_hooks(const OverlayHooks* hooks);

// The installed find, for the dispatcher once every translation table has missed. A plain call
// there leaves the code of the tables' hit path as it was.
OverlayEntry overlay_hooked_find(uint32_t pc, int thumb);
// Whether self-heal installed its hooks; read inline so that the bridge, which would ask them
// at every transfer, asks nothing of a run without self-heal.
extern bool g_overlay_hooks_installed;
// Whether self-heal leaves work RAM alone: it builds no code there and holds none, so a transfer
// to a work-RAM address has nothing to ask it. Self-heal keeps it up to date; false until it says.
extern bool g_overlay_hooks_ram_quiet;
void set_overlay_hooks_ram_quiet(bool quiet);

inline bool in_work_ram(uint32_t address) { return (address >> 24) - 0x02u <= 1u; }

bool overlay_hooked_hint_call(uint32_t pc, bool thumb);
bool overlay_hooked_active_call(uint32_t pc, bool thumb);
void overlay_hooked_drain_call();
void overlay_hooked_note_run_call(uint32_t first, uint32_t last, bool thumb);

// The other installed entry points, for the interpreter bridge.
inline bool overlay_hooked_hint(uint32_t pc, bool thumb) {
    return g_overlay_hooks_installed && overlay_hooked_hint_call(pc, thumb);
}
inline bool overlay_hooked_active(uint32_t pc, bool thumb) {
    return g_overlay_hooks_installed && overlay_hooked_active_call(pc, thumb);
}
inline void overlay_hooked_drain() {
    if (g_overlay_hooks_installed) overlay_hooked_drain_call();
}
inline void overlay_hooked_note_run(uint32_t first, uint32_t last, bool thumb) {
    if (g_overlay_hooks_installed) overlay_hooked_note_run_call(first, last, thumb);
}

}  // namespace kelvarune
