#pragma once
#include <cstdint>

namespace gba {

constexpr uint32_t kScreenWidth = 240;
constexpr uint32_t kScreenHeight = 160;
constexpr uint32_t kNativeRowBytes = kScreenWidth * 3;

// Draws native line `line` (0..159) as 240 RGB888 pixels into `row`. io holds the register
// bytes (offset 0 = DISPCNT, which is taken from `dispcnt` instead), vram 96 KB, oam 1 KB,
// pal 1 KB (BG palette, then OBJ palette at +512). Lines 160 and above write nothing.
void render_native_row(uint8_t* row, uint32_t line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                       const uint8_t* oam, const uint8_t* pal);

// The same line written into a packed 240 x 160 RGB888 frame at row `line`.
void render_scanline_internal(uint8_t* frame, uint32_t line, uint16_t dispcnt, const uint8_t* io,
                              const uint8_t* vram, const uint8_t* oam, const uint8_t* pal);

}  // namespace gba
