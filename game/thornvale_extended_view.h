#pragma once
// Thornvale's help for the extended view: on the overworld the margins of BG1-BG3 come from the
// game's full-size field maps in EWRAM, the HUD sprites stay at the left edge of the wider
// screen, sprites in the right margin do not wrap to the left, and the game's world-object
// bounds in ROM are widened to the new screen edges.
#include <array>
#include <cstdint>

namespace thornvale {

// Guest address of the field map of each background layer (none for BG0). A map is 60 x 40
// screen entries kept as four 30 x 20 quarters (top-left, top-right, bottom-left,
// bottom-right), each row after row.
constexpr std::array<uint32_t, 4> kFieldSources = {0, 0x02000000, 0x020012C0, 0x02002580};

// The game's extended-view installer; the margins are read from the globals at every call.
void install_extended_view(uint32_t left_margin, uint32_t right_margin);

}  // namespace thornvale

extern "C" {

// A margin pixel's screen entry from the field map: 1 with *entry, else 0 (transparent).
int thornvale_tilemap_provider(int layer, int x, int y, uint16_t* entry);
// Object x for the wide screen; 1 with *x on the overworld, else 0.
int thornvale_hud_obj_x_provider(int oam_index, uint16_t attr0, uint16_t attr1, uint16_t attr2, int* x);
// The game's left and right world bounds, widened by the margins; non-zero with *out.
int thornvale_view_rom_read16(uint32_t address, uint16_t value, uint16_t* out);

}
