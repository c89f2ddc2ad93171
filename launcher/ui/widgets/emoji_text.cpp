/*
 * Swaps emoji sequences for single private-use characters and back. emoji_display scans the text
 * and asks sprite_for for a character; a new sequence is rendered at once and marks the atlas
 * dirty, but its glyph appears only after the next rebuild. A sprite's index in g_emoji_sprites is
 * also its offset from kEmojiSpriteFirst, which lets emoji_restore find it without a search. No
 * sprite is made until emoji_rerender has set a pixel size above 0.
 */
#include "launcher/ui/widgets/emoji_text.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace kelvarune::launcher {

std::vector<EmojiSprite> g_emoji_sprites;
std::unordered_map<std::string, int> g_emoji_lookup;
int g_emoji_px = 0;
size_t g_emoji_sprite_bytes = 0;
bool g_emoji_atlas_dirty = false;

namespace {

EmojiRenderer s_renderer{recomp_emoji_render, recomp_emoji_free};

// Sprite characters are three UTF-8 bytes in the private-use area of the 16-bit atlas.
constexpr size_t kSpriteBytes = 3;

// Holds for code points 0x0800 to 0xFFFF: 0xE005 gives the bytes EE 80 85.
void encode(uint32_t cp, char* out) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
}

// Copies the pixels, because the bitmap is released before returning. A failed render leaves
// `rendered` false and adds nothing to the byte total.
void render(EmojiSprite& sprite, int px) {
    RecompEmojiBitmap bitmap{};
    const bool ok = s_renderer.render(sprite.key.data(), sprite.key.size(), px, &bitmap) && bitmap.pixels &&
                    bitmap.width > 0 && bitmap.height > 0;
    if (ok) {
        sprite.width = bitmap.width;
        sprite.height = bitmap.height;
        const size_t bytes = static_cast<size_t>(bitmap.width) * bitmap.height * 4;
        sprite.pixels.assign(bitmap.pixels, bitmap.pixels + bytes);
        sprite.rendered = true;
        g_emoji_sprite_bytes += bytes;
    }
    if (bitmap.pixels) s_renderer.release(&bitmap);
}

// The sprite character standing for `key`, or 0 when the sequence stays as it is.
uint32_t sprite_for(const std::string& key) {
    if (g_emoji_px <= 0) return 0;
    if (const auto found = g_emoji_lookup.find(key); found != g_emoji_lookup.end()) {
        const EmojiSprite& sprite = g_emoji_sprites[found->second];
        return sprite.rendered ? sprite.code_point : 0;
    }
    // The budget is tested before the render, so the last sprite admitted may take the total past
    // it.
    if (g_emoji_sprites.size() >= kEmojiSpriteCount || g_emoji_sprite_bytes >= kEmojiSpriteBudget) return 0;
    EmojiSprite sprite;
    sprite.key = key;
    sprite.code_point = kEmojiSpriteFirst + static_cast<uint32_t>(g_emoji_sprites.size());
    render(sprite, g_emoji_px);
    if (sprite.rendered) g_emoji_atlas_dirty = true;
    // A failed render is entered too: the sequence is not tried again each time it is shown, and
    // later indices still match their code points.
    g_emoji_lookup[key] = static_cast<int>(g_emoji_sprites.size());
    g_emoji_sprites.push_back(std::move(sprite));
    return g_emoji_sprites.back().rendered ? g_emoji_sprites.back().code_point : 0;
}

struct Writer {
    char* out;
    size_t cap;  // bytes of text, without the NUL
    size_t used = 0;

    // Byte-wise up to the capacity; false once it is full.
    bool copy(const char* s, size_t n) {
        const size_t k = std::min(n, cap - used);
        std::memcpy(out + used, s, k);
        used += k;
        return k == n;
    }
    // Whole or not at all.
    bool put_whole(const char* s, size_t n) { return n <= cap - used && copy(s, n); }
};

// Bytes of the UTF-8 piece at s[0], by its lead byte and what is left.
size_t piece(const unsigned char* s, size_t left) {
    if ((s[0] & 0xE0) == 0xC0 && left >= 2) return 2;
    if ((s[0] & 0xF0) == 0xE0 && left >= 3) return 3;
    if ((s[0] & 0xF8) == 0xF0 && left >= 4) return 4;
    // Stray or cut-short bytes go one at a time, so the caller's loop advances.
    return 1;
}

// The sprite a three-byte piece names, or null.
const EmojiSprite* sprite_at(const unsigned char* s) {
    const uint32_t cp = ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
    // The first test keeps the subtraction from wrapping. A sprite that is not rendered is still
    // returned, since restoring needs only its key.
    if (cp < kEmojiSpriteFirst || cp - kEmojiSpriteFirst >= g_emoji_sprites.size()) return nullptr;
    return &g_emoji_sprites[cp - kEmojiSpriteFirst];
}

// Restores first because an edited field mixes sprite characters with raw emoji: a sequence that
// extends one already shown as a sprite can be matched only from its original bytes.
std::string display_of_restored(const char* text, size_t length) {
    char restored[kEmojiRestoreSize];
    emoji_restore(std::string(text, length).c_str(), restored);
    char shown[kEmojiRestoreSize];
    emoji_display(restored, shown, sizeof shown);
    return shown;
}

}  // namespace

void set_emoji_renderer(const EmojiRenderer& renderer) { s_renderer = renderer; }

void emoji_sprites_clear() {
    g_emoji_sprites.clear();
    g_emoji_lookup.clear();
    g_emoji_px = 0;
    g_emoji_sprite_bytes = 0;
    g_emoji_atlas_dirty = false;
}

void emoji_rerender(int px) {
    if (px == g_emoji_px) return;
    // The bitmaps are all dropped, so the total restarts at 0. Keys and code points stay, which
    // keeps text already in display form valid.
    g_emoji_sprite_bytes = 0;
    g_emoji_px = px;
    for (EmojiSprite& sprite : g_emoji_sprites) {
        sprite.rendered = false;
        sprite.pixels = {};
        if (g_emoji_sprite_bytes < kEmojiSpriteBudget) render(sprite, px);
    }
}

void emoji_display(const char* text, char* out, size_t out_size) {
    if (!out || out_size == 0) return;
    Writer w{out, out_size - 1};
    const size_t length = text ? std::strlen(text) : 0;
    // With a sprite available, a letter, a four-byte emoji and a letter go: scan gives start 1 and
    // n 4, 1 + 3 bytes are written, pos becomes 5, the next scan finds nothing and the last letter
    // is copied, 5 bytes in all.
    for (size_t pos = 0; pos < length;) {
        size_t start = 0;
        size_t n = 0;
        const bool found = recomp_emoji_scan(text, length, pos, &start, &n) != 0;
        if (!w.copy(text + pos, (found ? start : length) - pos) || !found) break;
        const std::string key(text + start, n);
        if (const uint32_t cp = sprite_for(key)) {
            char bytes[kSpriteBytes];
            encode(cp, bytes);
            if (!w.put_whole(bytes, sizeof bytes)) break;
        } else if (!w.copy(key.data(), key.size())) {
            break;
        }
        pos = start + n;
    }
    out[w.used] = '\0';
}

void emoji_display_or(const char* text, const char* fallback, char* out, size_t out_size) {
    emoji_display(text, out, out_size);
    if (!out || out_size == 0) return;
    // A lead byte of four names a character above U+FFFF.
    for (const char* c = out; *c; ++c) {
        // An emoji at or below U+FFFF without a sprite, such as U+2764, has a three-byte form and
        // does not bring in the fallback.
        if ((static_cast<unsigned char>(*c) & 0xF8) == 0xF0) {
            Writer w{out, out_size - 1};
            w.copy(fallback ? fallback : "", fallback ? std::strlen(fallback) : 0);
            out[w.used] = '\0';
            return;
        }
    }
}

void emoji_restore(const char* text, char* out) {
    Writer w{out, kEmojiRestoreSize - 1};
    const auto* s = reinterpret_cast<const unsigned char*>(text ? text : "");
    for (size_t left = std::strlen(reinterpret_cast<const char*>(s)); left > 0;) {
        const size_t n = piece(s, left);
        const EmojiSprite* sprite = n == kSpriteBytes ? sprite_at(s) : nullptr;
        // A key can be longer than the three bytes it replaces, so the text may grow; it ends
        // before the first piece that does not fit.
        const bool fitted = sprite ? w.put_whole(sprite->key.data(), sprite->key.size())
                                   : w.put_whole(reinterpret_cast<const char*>(s), n);
        if (!fitted) break;
        s += n;
        left -= n;
    }
    out[w.used] = '\0';
}

int emoji_input_callback(ImGuiInputTextCallbackData* data) {
    if (!data || data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    const std::string shown = display_of_restored(data->Buf, static_cast<size_t>(data->BufTextLen));
    if (shown == data->Buf || shown.size() >= static_cast<size_t>(data->BufSize)) return 0;
    const size_t cursor = std::min<size_t>(data->BufTextLen, static_cast<size_t>(std::max(data->CursorPos, 0)));
    // The cursor is a byte offset, so the text before it is converted alone and measured: after a
    // four-byte emoji typed at the start, 4 becomes 3. This must precede the edits below, which
    // change the buffer and move the cursor.
    const std::string before = display_of_restored(data->Buf, std::min(cursor, kEmojiRestoreSize - 1));
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, shown.c_str());
    data->CursorPos = data->SelectionStart = data->SelectionEnd = static_cast<int>(before.size());
    return 0;
}

}  // namespace kelvarune::launcher
