#include "launcher/platform/flag_sheet.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "launcher/platform/emoji_font.h"
#include "launcher/platform/png_file.h"
#include "launcher/platform/recomp_emoji.h"

namespace kelvarune::launcher {
namespace {

constexpr int kLetters = 26;

// A pair of regional indicator symbols, U+1F1E6 + letter each: F0 9F 87 A6.. in UTF-8.
void pair_text(int row, int col, char out[8]) {
    const char bytes[8] = {'\xF0', '\x9F', '\x87', static_cast<char>(0xA6 + row),
                           '\xF0', '\x9F', '\x87', static_cast<char>(0xA6 + col)};
    std::copy(bytes, bytes + 8, out);
}

// The flag centred in its cell; a bitmap wider than the cell keeps its middle.
void place(const RecompEmojiBitmap& flag, int cell_w, int cell_h, int row, int col, std::vector<uint8_t>& sheet) {
    const int sheet_w = cell_w * kLetters;
    const int dx = (cell_w - flag.width) / 2;
    const int dy = (cell_h - flag.height) / 2;
    for (int y = 0; y < flag.height; ++y) {
        for (int x = 0; x < flag.width; ++x) {
            const int cx = x + dx;
            const int cy = y + dy;
            if (cx < 0 || cx >= cell_w || cy < 0 || cy >= cell_h) continue;
            const uint8_t* s = &flag.pixels[(static_cast<size_t>(y) * flag.width + x) * 4];
            const size_t at = static_cast<size_t>(row * cell_h + cy) * sheet_w + col * cell_w + cx;
            std::copy(s, s + 4, &sheet[at * 4]);
        }
    }
}

// The font's width for a flag `height` pixels high, measured on one it has (US); 4:3 without it.
int glyph_width(int height) {
    char text[8];
    pair_text('U' - 'A', 'S' - 'A', text);
    RecompEmojiBitmap flag{};
    const int width = recomp_emoji_render_freetype(text, sizeof text, height, &flag) ? flag.width : height * 4 / 3;
    recomp_emoji_free(&flag);
    return width;
}

// Each pair's glyph when the font joins it into one (a flag), else 0 (it stays two letters).
using PairGlyphs = std::array<std::array<uint32_t, kLetters>, kLetters>;

PairGlyphs pair_glyphs() {
    PairGlyphs glyphs{};
    for (int row = 0; row < kLetters; ++row) {
        for (int col = 0; col < kLetters; ++col) {
            char text[8];
            pair_text(row, col, text);
            const std::vector<uint32_t> ids = emoji_font_glyphs(text, sizeof text);
            glyphs[row][col] = ids.size() == 1 ? ids[0] : 0;
        }
    }
    return glyphs;
}

// Colour fonts join a pair that names no country into one "unknown flag" glyph: the one glyph that
// most pairs share. Pairs sharing a real flag (a territory under its country's) are a few at most.
uint32_t placeholder(const PairGlyphs& glyphs) {
    std::map<uint32_t, int> uses;
    for (const auto& row : glyphs) {
        for (uint32_t id : row) {
            if (id) ++uses[id];
        }
    }
    uint32_t most = 0;
    int count = 1;  // a glyph of a single pair is that pair's flag
    for (const auto& [id, n] : uses) {
        if (n <= count) continue;
        most = id;
        count = n;
    }
    return count > kLetters ? most : 0;
}

}  // namespace

bool make_flag_sheet(const char* png_path, int cell_height, std::string* error) {
    if (!emoji_font_ready()) {
        *error = "the colour emoji font cannot be opened";
        return false;
    }
    const int cell_h = std::max(cell_height, 1);
    const int cell_w = glyph_width(cell_h);
    std::vector<uint8_t> sheet(static_cast<size_t>(cell_w) * kLetters * cell_h * kLetters * 4, 0);
    const PairGlyphs glyphs = pair_glyphs();
    const uint32_t unknown = placeholder(glyphs);
    int flags = 0;
    for (int row = 0; row < kLetters; ++row) {
        for (int col = 0; col < kLetters; ++col) {
            if (glyphs[row][col] == 0 || glyphs[row][col] == unknown) continue;
            char text[8];
            pair_text(row, col, text);
            RecompEmojiBitmap flag{};
            if (!recomp_emoji_render_freetype(text, sizeof text, cell_h, &flag)) continue;
            place(flag, cell_w, cell_h, row, col, sheet);
            recomp_emoji_free(&flag);
            ++flags;
        }
    }
    if (flags == 0) {
        *error = "the colour emoji font has no flags";
        return false;
    }
    if (!write_png_file(png_path, sheet.data(), cell_w * kLetters, cell_h * kLetters, 4)) {
        *error = std::string("cannot write ") + png_path;
        return false;
    }
    return true;
}

}  // namespace kelvarune::launcher
