#pragma once
#include <cstdint>

// The plain per-pixel scanline renderer the product's renderer replaced: it follows the
// hardware rules one pixel and one layer at a time, and the product's renderer must give the
// same bytes for every input (the differential render tests compare the two).
namespace kvtest {

// Same contract as gba::render_native_row.
void reference_render_row(uint8_t* row, uint32_t line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                          const uint8_t* oam, const uint8_t* pal);

}  // namespace kvtest
