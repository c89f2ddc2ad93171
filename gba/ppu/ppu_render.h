#pragma once
#include <cstdint>

namespace gba {

constexpr uint32_t kScreenWidth = 240;
constexpr uint32_t kScreenHeight = 160;
constexpr uint32_t kNativeRowBytes = kScreenWidth * 3;
// The widest row the extended view draws: 240 native columns and up to 328 on each side.
constexpr uint32_t kMaxRowWidth = 896;

// Draws native line `line` (0..159) as 240 RGB888 pixels into `row`. io holds the register
// bytes (offset 0 = DISPCNT, which is taken from `dispcnt` instead), vram 96 KB, oam 1 KB,
// pal 1 KB (BG palette, then OBJ palette at +512). Lines 160 and above write nothing.
void render_native_row(uint8_t* row, uint32_t line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                       const uint8_t* oam, const uint8_t* pal);

// The same line written into a packed 240 x 160 RGB888 frame at row `line`.
void render_scanline_internal(uint8_t* frame, uint32_t line, uint16_t dispcnt, const uint8_t* io,
                              const uint8_t* vram, const uint8_t* oam, const uint8_t* pal);

// Row line + top of a frame `width` columns wide whose native picture starts at column `left`
// and row `top`: the native columns as render_native_row draws them, the margins as far as the
// console's rules and the installed extended-view providers reach. `line` is the guest line,
// negative above the picture and 160 or more below it.
void render_scanline_wide(uint8_t* frame, int32_t line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                          const uint8_t* oam, const uint8_t* pal, uint32_t width, uint32_t left, uint32_t top);

}  // namespace gba
