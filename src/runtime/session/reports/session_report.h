#pragma once
#include <cstdint>
#include <vector>

#include "runtime/session/session_state.h"

namespace kelvarune {

// The picture of the current view: the frame latched at the last VBlank when there is one, else
// a render of the current registers and memory. RGB888, rows from the top.
std::vector<uint8_t> current_frame(gba::GbaBus& bus, const gba::GbaPpu& ppu);

// --dump-bmp and --dump-png of the final frame; a failed write is reported and skipped.
void write_final_images(SessionMachine& m);

// The closing status lines: where the guest stopped, and how much of video memory it filled.
void print_final_status(SessionMachine& m, int32_t frames_presented);

// KELVARUNE_MMIO_DUMP: the captured I/O writes as CSV, oldest retained first.
void write_mmio_dump();

}  // namespace kelvarune
