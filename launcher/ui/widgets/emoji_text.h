#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/platform/recomp_emoji.h"

struct ImGuiInputTextCallbackData;

// Colour emoji in the launcher's monochrome text: each emoji sequence shown becomes one
// private-use character whose glyph in the font atlas is a colour bitmap of the platform's emoji
// renderer. Sprites are made when first shown and placed into the atlas at its next rebuild.
namespace kelvarune::launcher {

struct EmojiSprite {
    std::string key;  // the emoji sequence's UTF-8 text
    uint32_t code_point = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // RGBA
    bool rendered = false;
    int rect_id = -1;  // the atlas rectangle reserved at the last build
};

// Sprites in creation order; never removed while the launcher runs.
extern std::vector<EmojiSprite> g_emoji_sprites;
extern std::unordered_map<std::string, int> g_emoji_lookup;
extern int g_emoji_px;  // rasterised pixel size of the sprites; 0 before the first atlas build
extern size_t g_emoji_sprite_bytes;
extern bool g_emoji_atlas_dirty;

inline constexpr size_t kEmojiSpriteBudget = 8u << 20;
inline constexpr size_t kEmojiRestoreSize = 1024;

// The renderer the sprites come from: the platform's, or a test's stand-in.
struct EmojiRenderer {
    int (*render)(const char* text, size_t length, int pixel_size, RecompEmojiBitmap* out);
    void (*release)(RecompEmojiBitmap* bitmap);
};
void set_emoji_renderer(const EmojiRenderer& renderer);
// Forgets every sprite and the pixel size, as at start.
void emoji_sprites_clear();

// Renders every sprite again at `px` within the pixel budget, when px differs from g_emoji_px.
void emoji_rerender(int px);

// The display form of `text`, always NUL-terminated within `out_size` bytes.
void emoji_display(const char* text, char* out, size_t out_size);
// The display form of `text` when the atlas's 16-bit characters hold all of it; else, while an
// emoji has no sprite (before the first atlas, or when it cannot be rendered), `fallback`.
void emoji_display_or(const char* text, const char* fallback, char* out, size_t out_size);
// The text with every sprite character turned back into its emoji; `out` holds kEmojiRestoreSize.
void emoji_restore(const char* text, char* out);
// For input fields made with ImGuiInputTextFlags_CallbackEdit: keeps their text in display form.
int emoji_input_callback(ImGuiInputTextCallbackData* data);

}  // namespace kelvarune::launcher
