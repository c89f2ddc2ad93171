#include <stb/stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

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

// The source span [first, last) of output index i of n over a cell of `size`: at least one
// source line, never past the cell.
void span(int i, int n, int size, int* first, int* last) {
    *first = static_cast<int>(static_cast<int64_t>(i) * size / n);
    *last = static_cast<int>(static_cast<int64_t>(i + 1) * size / n);
    if (*first >= size) *first = size - 1;
    if (*last <= *first) *last = *first + 1;
}

uint8_t rounded(double v) {
    const double r = v + 0.5;
    return static_cast<uint8_t>(r > 255.0 ? 255.0 : r);
}

// An alpha-weighted box average of the cell's pixels under one output pixel.
void box(const FlagSheet& sheet, int x0, int x1, int y0, int y1, uint8_t* out) {
    double sum[3] = {};
    double alpha = 0.0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = pixel(sheet, x, y);
            const double a = p[3] / 255.0;
            for (int c = 0; c < 3; ++c) sum[c] += p[c] * a;
            alpha += a;
        }
    }
    if (alpha <= 0.0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    for (int c = 0; c < 3; ++c) out[c] = rounded(sum[c] / alpha);
    out[3] = rounded(alpha / ((x1 - x0) * (y1 - y0)) * 255.0);
}

}  // namespace

extern "C" int recomp_emoji_flags_load(const char* path) {
    if (!path || !*path) return 0;
    int w = 0;
    int h = 0;
    int channels = 0;
    stbi_uc* decoded = stbi_load(path, &w, &h, &channels, 4);
    if (!decoded) return 0;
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
    const double width = static_cast<double>(s_sheet.cell_w) * h / s_sheet.cell_h + 0.5;
    if (width < 1.0 || width > INT32_MAX / 4) return 0;
    const int w = static_cast<int>(width);
    auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
    if (!pixels) return 0;
    const int cell_x = letter_index(second) * s_sheet.cell_w;
    const int cell_y = letter_index(first) * s_sheet.cell_h;
    for (int i = 0; i < h; ++i) {
        int y0 = 0;
        int y1 = 0;
        span(i, h, s_sheet.cell_h, &y0, &y1);
        for (int j = 0; j < w; ++j) {
            int x0 = 0;
            int x1 = 0;
            span(j, w, s_sheet.cell_w, &x0, &x1);
            box(s_sheet, cell_x + x0, cell_x + x1, cell_y + y0, cell_y + y1, &pixels[(static_cast<size_t>(i) * w + j) * 4]);
        }
    }
    out->width = w;
    out->height = h;
    out->pixels = pixels;
    return 1;
}
