/*
 * Connects the session to the extended-view probes: arming them from the environment, stepping the
 * world-tile module each frame, filling margins before an image and dumping results at the end.
 */
#include "runtime/session/reports/session_probes.h"

#include <cstdlib>

#include "base/env_switch.h"
#include "debug/ws_provenance.h"
#include "debug/ws_sidecar.h"
#include "gba/ppu/extended_view.h"
#include "gba/ppu/gba_ppu.h"
#include "runtime/session/start/session_boot.h"

namespace kelvarune {

namespace {

constexpr uint32_t kNativeWidth = 240;

// Native width has no side margins to fill, so active mode then does nothing. The frame step does
// not fall back to the passive refresh either, because that branch requires active mode to be off.
bool active_fill_due(const gba::GbaPpu& ppu) {
    return ws_sidecar_enabled() && ws_sidecar_active_mode() && ppu.frame_width() > kNativeWidth;
}

}  // namespace

void arm_developer_probes() {
    ws_provenance_init_from_env();
    if (env_switch_on("KELVARUNE_WS_WIP")) ws_sidecar_init_from_env();
}

void sidecar_frame_step(const gba::GbaPpu& ppu) {
    if (active_fill_due(ppu)) {
        ws_sidecar_active_fill();
    } else if (ws_sidecar_enabled() && !ws_sidecar_active_mode()) {
        ws_sidecar_sync_frame();
    }
}

bool sidecar_fill_for_image(const gba::GbaPpu& ppu) {
    if (!active_fill_due(ppu)) return false;
    ws_sidecar_active_fill();
    return true;
}

void write_probe_dumps() {
    const int extra = static_cast<int>(g_ws_extra);
    // A path alone is not enough; the probe must be armed too.
    if (const char* path = env_text("KELVARUNE_WS_PROBE_DUMP"); path && ws_provenance_armed())
        ws_provenance_dump(path, extra);
    if (const char* path = env_text("KELVARUNE_WS_SC_DUMP"); path && ws_sidecar_enabled())
        ws_sidecar_dump(path, extra);
}

}  // namespace kelvarune
