#pragma once
// The colour emoji font behind recomp_emoji_render_freetype: FreeType draws its colour glyphs,
// HarfBuzz joins a sequence (a flag's two letters, a keycap, a skin tone, a family joined by
// U+200D) into the glyphs the font has for it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvarune::launcher {

// The font file to draw with; the next render opens it. An empty path closes the font.
void emoji_font_use(const char* path);
// Whether the font opened and has colour glyphs.
bool emoji_font_ready();
// The glyphs the font shapes the text into; none when it cannot, or misses one of them.
std::vector<uint32_t> emoji_font_glyphs(const char* text, size_t length);

}  // namespace kelvarune::launcher
