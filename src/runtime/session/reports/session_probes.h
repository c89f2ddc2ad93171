#pragma once
// Where the session calls the developer probes of the extended view.
namespace gba {
class GbaPpu;
}

namespace kelvarune {

// After self-heal is set up: the provenance probe always, the world-tile module only in the
// developer view mode (KELVARUNE_WS_WIP).
void arm_developer_probes();

// Once per new emulated frame: the world-tile module's active fill, or its passive refresh.
void sidecar_frame_step(const gba::GbaPpu& ppu);

// Before the final frame is rendered for the image dumps: true when the world-tile module filled
// the margins, which the latched frame then lacks.
bool sidecar_fill_for_image(const gba::GbaPpu& ppu);

// KELVARUNE_WS_PROBE_DUMP and KELVARUNE_WS_SC_DUMP: the probes' reports at the end of the run.
void write_probe_dumps();

}  // namespace kelvarune
