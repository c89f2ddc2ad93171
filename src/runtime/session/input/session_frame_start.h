#pragma once
#include <cstdint>

#include "runtime/session/session_state.h"
#include "runtime/session/input/view_geometry.h"

namespace kelvarune {

// What the game's per-frame callback is shown.
struct GameFrameInfo {
    uint64_t frame = 0;  // PPU frame counter
    ViewGeometry view;
    const uint8_t* io_registers = nullptr;
    uint64_t io_size = 0;
    uint64_t state_epoch = 0;
};

ViewGeometry ppu_view_geometry(const gba::GbaPpu& ppu);

// The game's frame callback, when it has one; its result is ignored.
void call_frame_callback(const SessionMachine& m);

// KELVARUNE_CHEATS, then the frame-start hook (cheats, then the frame callback) when there is a
// cheat or a frame callback. A game with a callback sees it once right away.
void install_frame_start(SessionMachine& m);

}  // namespace kelvarune
