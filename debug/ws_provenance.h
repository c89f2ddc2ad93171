#pragma once
// Developer probe of the extended view: which world position the game last drew into each slot
// of its 32 x 32 background ring, and whether the margins of a wider view would show the right
// tiles. Armed from the environment; it watches the game's metatile drawing routine through the
// function-entry hook and writes a text report at the end of the session. It changes nothing in
// the emulated machine.
#include <cstdint>

namespace kelvarune {

// Arms once per process from KELVARUNE_WS_PROBE_DRAWMETATILE (the routine; 0 or unset keeps the
// probe off), KELVARUNE_WS_PROBE_FIELDCAMERA, KELVARUNE_WS_PROBE_GMAIN and
// KELVARUNE_WS_PROBE_CB2_OVERWORLD.
void ws_provenance_init_from_env();
bool ws_provenance_armed();

// The function-entry hook it installs: records the metatile of every call of the routine.
void ws_prov_fn_entry_hook(uint32_t entry);

// The report, with the view's margin of `extra_px` pixels per side; false when the probe is not
// armed, the path is null or empty, no bus is active or the file cannot be written.
bool ws_provenance_dump(const char* path, int extra_px);

}  // namespace kelvarune
