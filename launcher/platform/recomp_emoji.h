#pragma once
#include <stddef.h>
#include <stdint.h>

// Colour emoji for the launcher's text: a scanner that finds emoji sequences in UTF-8, flag
// sprites from a sheet of 26 x 26 cells (row = first letter, column = second), and everything
// else from a colour emoji font through FreeType ("freetype"; "none" without the font).
extern "C" {

typedef struct RecompEmojiBitmap {
    int32_t width;
    int32_t height;
    uint8_t* pixels;  // width x height RGBA, not premultiplied; released by recomp_emoji_free
} RecompEmojiBitmap;

int recomp_emoji_scan(const char* text, size_t length, size_t start, size_t* out_start, size_t* out_length);
int recomp_emoji_backend_available(void);
const char* recomp_emoji_backend_name(void);
int recomp_emoji_render(const char* text, size_t length, int pixel_size, RecompEmojiBitmap* out);
void recomp_emoji_free(RecompEmojiBitmap* bitmap);
int recomp_emoji_render_freetype(const char* text, size_t length, int pixel_size, RecompEmojiBitmap* out);
// The colour font file; the renderer's availability is asked again afterwards.
void recomp_emoji_set_font(const char* path);
const char* recomp_emoji_freetype_name(void);

int recomp_emoji_flags_load(const char* path);
int recomp_emoji_flags_available(void);
int recomp_emoji_flags_has(char first, char second);
int recomp_emoji_flags_code(const char* text, size_t length, char* out_first, char* out_second);
int recomp_emoji_flags_render(char first, char second, int pixel_size, RecompEmojiBitmap* out);

}

namespace kelvarune::launcher {

// The font atlas of the launcher's Dear ImGui holds 16-bit characters only, so emoji sprites take
// code points of the private-use area U+E000..U+E3FF in place of U+F0000 and up: enough for every
// one of the 676 flags with room to spare.
inline constexpr uint32_t kEmojiSpriteFirst = 0xE000;
inline constexpr uint32_t kEmojiSpriteCount = 1024;

}  // namespace kelvarune::launcher
