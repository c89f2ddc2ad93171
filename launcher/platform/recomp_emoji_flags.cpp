/*
 * Loads one picture holding a 26 by 26 grid of flags, addressed by two letters, and cuts out
 * single flags scaled to a requested height. Loading fills s_sheet and sets s_loaded; the lookup
 * and the renderer read both, so before a successful load they report nothing available. UTF-8
 * text is first reduced to its two letters by recomp_emoji_flags_code, which needs no sheet. The
 * renderer then finds the cell, first letter as row and second as column, and hands it to
 * emoji_scale_box.
 */
#include <stb/stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "launcher/platform/emoji_bitmap.h"
#include "launcher/platform/recomp_emoji.h"

namespace {

constexpr int kLetters = 26;

struct FlagSheet {
    std::vector<uint8_t> rgba;
    int width = 0;
    int cell_w = 0;
    int cell_h = 0;
    bool present[kLetters][kLetters] = {};
};

FlagSheet s_sheet;
bool s_loaded = false;

// Either case gives 0 to 25; -1 marks any other character, and callers must test for it before
// indexing.
int letter_index(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    return -1;
}

const uint8_t* pixel(const FlagSheet& sheet, int x, int y) {
    return &sheet.rgba[(static_cast<size_t>(y) * sheet.width + x) * 4];
}

bool cell_has_alpha(const FlagSheet& sheet, int row, int col) {
    for (int y = row * sheet.cell_h; y < (row + 1) * sheet.cell_h; ++y) {
        for (int x = col * sheet.cell_w; x < (col + 1) * sheet.cell_w; ++x) {
            if (pixel(sheet, x, y)[3] != 0) return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int recomp_emoji_flags_load(const char* path) {
    if (!path || !*path) return 0;
    int w = 0;
    int h = 0;
    int channels = 0;
    stbi_uc* decoded = stbi_load(path, &w, &h, &channels, 4);
    if (!decoded) return 0;
    // Both sides must divide evenly by 26, or the cell borders would drift. A 1872 by 1248 picture
    // gives cells of 72 by 48.
    const bool fits = w >= kLetters && h >= kLetters && w % kLetters == 0 && h % kLetters == 0;
    if (fits) {
        FlagSheet sheet;
        sheet.rgba.assign(decoded, decoded + static_cast<size_t>(w) * h * 4);
        sheet.width = w;
        sheet.cell_w = w / kLetters;
        sheet.cell_h = h / kLetters;
        for (int row = 0; row < kLetters; ++row) {
            for (int col = 0; col < kLetters; ++col) sheet.present[row][col] = cell_has_alpha(sheet, row, col);
        }
        // The sheet is built in a local and moved in only when complete, so a failed load leaves
        // an earlier sheet usable.
        s_sheet = std::move(sheet);
        s_loaded = true;
    }
    stbi_image_free(decoded);
    return fits ? 1 : 0;
}

extern "C" int recomp_emoji_flags_available(void) { return s_loaded ? 1 : 0; }

extern "C" int recomp_emoji_flags_has(char first, char second) {
    const int row = letter_index(first);
    const int col = letter_index(second);
    return s_loaded && row >= 0 && col >= 0 && s_sheet.present[row][col] ? 1 : 0;
}

extern "C" int recomp_emoji_flags_code(const char* text, size_t length, char* out_first, char* out_second) {
    if (!text || length != 8 || !out_first || !out_second) return 0;
    char letters[2];
    for (int i = 0; i < 2; ++i) {
        // U+1F1E6..U+1F1FF is F0 9F 87 A6..BF.
        const auto* s = reinterpret_cast<const unsigned char*>(text) + i * 4;
        if (s[0] != 0xF0 || s[1] != 0x9F || s[2] != 0x87 || s[3] < 0xA6 || s[3] > 0xBF) return 0;
        // The last byte alone carries the letter: A6 gives 'A', BF is 25 further and gives 'Z'.
        letters[i] = static_cast<char>('A' + (s[3] - 0xA6));
    }
    *out_first = letters[0];
    *out_second = letters[1];
    return 1;
}

extern "C" int recomp_emoji_flags_render(char first, char second, int pixel_size, RecompEmojiBitmap* out) {
    if (!out) return 0;
    *out = RecompEmojiBitmap{};
    if (!recomp_emoji_flags_has(first, second) || pixel_size <= 0) return 0;
    const int h = pixel_size;
    // The cell's proportions are kept and the width rounded: a 72 by 48 cell at height 20 becomes
    // 30 wide. The range test comes before the cast to int, which could not hold a larger value.
    const double width = static_cast<double>(s_sheet.cell_w) * h / s_sheet.cell_h + 0.5;
    if (width < 1.0 || width > INT32_MAX / 4) return 0;
    const int w = static_cast<int>(width);
    auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
    if (!pixels) return 0;
    const kelvarune::launcher::RgbaWindow cell{s_sheet.rgba.data(), s_sheet.width, letter_index(second) * s_sheet.cell_w,
                                               letter_index(first) * s_sheet.cell_h, s_sheet.cell_w, s_sheet.cell_h};
    kelvarune::launcher::emoji_scale_box(cell, w, h, pixels);
    out->width = w;
    out->height = h;
    out->pixels = pixels;
    return 1;
}
