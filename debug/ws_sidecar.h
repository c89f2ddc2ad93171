#pragma once
// Experimental developer module of the extended view: fills the side margins with the game's
// true world tiles instead of what its 256-pixel background ring happens to hold there. It keeps
// a cache of tilemap entries by world tile (64 x 32 per layer BG1-BG3) that it offers to the PPU
// as the extended-view tilemap provider. Passively it records what the game draws; actively it
// calls the game's metatile drawing routine from the host, into scratch video memory, for every
// margin metatile it lacks, and puts the machine back exactly as it was.
#include <cstdint>

namespace kelvarune {

// Provider questions asked and answered from the cache, for the report.
extern uint64_t g_prov_calls;
extern uint64_t g_prov_hits;

// Arms once per process when KELVARUNE_WS_SIDECAR is set and not the number 0, and both
// KELVARUNE_WS_SC_DRAWMETATILE and KELVARUNE_WS_SC_TILEMAP_PTRS name guest addresses.
void ws_sidecar_init_from_env();
bool ws_sidecar_enabled();
bool ws_sidecar_active_mode();

// The function-entry hook it installs (replacing any other probe's): records the metatile of
// every call of the routine that the game makes itself.
void ws_sidecar_fn_entry_hook(uint32_t entry);

// Passive refresh: the game's current tilemap entries of every recorded slot into the cache.
void ws_sidecar_sync_frame();
// Active fill of the margin metatiles around the camera. Refused while the diagnostic recorder
// records (see below).
void ws_sidecar_active_fill();

// The cached entry of a margin pixel of layer 1-3 at view position (x, y); false when unknown.
bool ws_sidecar_tilemap_entry(int layer, int x, int y, uint16_t* entry);
// The installed provider: a known entry is used, an unknown one leaves the wrapped VRAM map.
int ws_sidecar_provider_adapter(int layer, int x, int y, uint16_t* entry);

// The verify report, with the view's margin of `extra_px` pixels per side.
bool ws_sidecar_dump(const char* path, int extra_px);

// For the diagnostic recorder: an active fill runs guest code that the recording would not
// contain, so the recorder switches this on while it records and fills are refused meanwhile.
void ws_sidecar_set_recording(bool recording);

}  // namespace kelvarune
