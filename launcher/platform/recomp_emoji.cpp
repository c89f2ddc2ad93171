/*
 * Finds emoji sequences in UTF-8 text and turns a sequence into an RGBA bitmap. The scanner tries
 * each character as the start of an element, then extends a hit across zero-width joiners.
 * Rendering is a separate step that prefers the flag sheet and falls back to the colour font.
 * Whether that font works is learned by drawing one emoji, and the answer is kept in s_probe until
 * the font changes.
 */
#include "launcher/platform/recomp_emoji.h"

#include "launcher/platform/emoji_font.h"

#include <cstdlib>
#include <cstring>

namespace {

// Both ends are included.
struct Range {
    uint32_t first;
    uint32_t last;
};

// Bases drawn as emoji by default.
constexpr Range kPresentation[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

// Bases drawn as text unless U+FE0F asks for the emoji form.
constexpr Range kText[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA}, {0x2328, 0x2328}, {0x23CF, 0x23CF},
    {0x23ED, 0x23EF},   {0x23F1, 0x23F2},   {0x23F8, 0x23FA}, {0x24C2, 0x24C2}, {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FC}, {0x2600, 0x2604}, {0x260E, 0x260E},
    {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D}, {0x2620, 0x2620}, {0x2622, 0x2623},
    {0x2626, 0x2626},   {0x262A, 0x262A},   {0x262E, 0x262F}, {0x2638, 0x263A}, {0x2640, 0x2640},
    {0x2642, 0x2642},   {0x265F, 0x2660},   {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668},
    {0x267B, 0x267B},   {0x267E, 0x267E},   {0x2692, 0x2692}, {0x2694, 0x2697}, {0x2699, 0x2699},
    {0x269B, 0x269C},   {0x26A0, 0x26A0},   {0x26A2, 0x26A7}, {0x26B0, 0x26B1}, {0x26C8, 0x26CD},
    {0x26CF, 0x26CF},   {0x26D1, 0x26D1},   {0x26D3, 0x26D3}, {0x26E9, 0x26E9}, {0x26EB, 0x26F1},
    {0x26F4, 0x26F4},   {0x26F7, 0x26F9},   {0x2702, 0x2704}, {0x2708, 0x2709}, {0x270C, 0x270D},
    {0x270F, 0x270F},   {0x2712, 0x2712},   {0x2714, 0x2714}, {0x2716, 0x2716}, {0x271D, 0x271D},
    {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744}, {0x2747, 0x2747}, {0x2763, 0x2764},
    {0x27A1, 0x27A1},   {0x2934, 0x2935},   {0x2B05, 0x2B07}, {0x3030, 0x3030}, {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202},
    {0x1F237, 0x1F237},
};

constexpr uint32_t kVariationSelector = 0xFE0F;
constexpr uint32_t kKeycap = 0x20E3;
constexpr uint32_t kJoiner = 0x200D;
constexpr uint32_t kTagCancel = 0xE007F;

template <size_t N>
bool in(const Range (&table)[N], uint32_t cp) {
    for (const Range& r : table) {
        if (cp >= r.first && cp <= r.last) return true;
    }
    return false;
}

// The 26 regional indicators stand for the letters A to Z; two in a row make a flag.
bool regional(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }
bool modifier(uint32_t cp) { return cp >= 0x1F3FB && cp <= 0x1F3FF; }
bool tag(uint32_t cp) { return cp >= 0xE0020 && cp <= 0xE007E; }

struct Char {
    uint32_t cp;
    size_t size;  // 0 at the end of the text
};

// One UTF-8 character; a bad or cut sequence is U+FFFD of one byte. Overlong forms and
// surrogates pass as decoded.
Char decode(const unsigned char* s, size_t length, size_t at) {
    if (at >= length) return {0, 0};
    const unsigned char lead = s[at];
    if (lead < 0x80) return {lead, 1};
    size_t size = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (size == 0 || at + size > length) return {0xFFFD, 1};
    // Keeps the lead byte's payload: 5, 4 or 3 bits for sizes 2, 3 and 4. E2 98 80 starts as 2,
    // becomes 0x98 and then 0x2600.
    uint32_t cp = lead & (0x7F >> size);
    for (size_t i = 1; i < size; ++i) {
        if ((s[at + i] & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (s[at + i] & 0x3F);
    }
    return {cp, size};
}

// Moves `at` past the next character when it is `cp`.
bool take(const unsigned char* s, size_t length, size_t& at, uint32_t cp) {
    const Char c = decode(s, length, at);
    // The size test matters because the end of the text also decodes as character 0.
    if (c.size == 0 || c.cp != cp) return false;
    at += c.size;
    return true;
}

bool take_modifier(const unsigned char* s, size_t length, size_t& at) {
    const Char c = decode(s, length, at);
    if (c.size == 0 || !modifier(c.cp)) return false;
    at += c.size;
    return true;
}

// A run of tags counts only when the cancel tag closes it.
void take_tags(const unsigned char* s, size_t length, size_t& at) {
    size_t end = at;
    for (Char c = decode(s, length, end); c.size && tag(c.cp); c = decode(s, length, end)) end += c.size;
    // The scan runs on a copy of the position, so an unclosed run leaves `at` where it was and the
    // tags stay outside the emoji. A cancel tag with no tags before it is not taken either.
    if (end != at && take(s, length, end, kTagCancel)) at = end;
}

// Length in bytes of the emoji element at `at`, 0 when none starts there.
size_t element(const unsigned char* s, size_t length, size_t at) {
    const Char base = decode(s, length, at);
    if (base.size == 0) return 0;
    size_t end = at + base.size;
    // A digit, # or * counts only with the keycap mark after it, the variation selector between
    // them being optional. "1" U+FE0F U+20E3 is 1 + 3 + 3 = 7 bytes, while a plain "1" gives 0.
    if (base.cp == '#' || base.cp == '*' || (base.cp >= '0' && base.cp <= '9')) {
        take(s, length, end, kVariationSelector);
        return take(s, length, end, kKeycap) ? end - at : 0;
    }
    if (regional(base.cp)) {
        const Char next = decode(s, length, end);
        // A pair is 8 bytes; a lone indicator still counts as an element of 4.
        return next.size && regional(next.cp) ? end + next.size - at : end - at;
    }
    if (in(kPresentation, base.cp)) {
        take(s, length, end, kVariationSelector);
        // The skin tone modifiers lie inside the presentation table, so one can be a base itself;
        // it then must not absorb a second modifier.
        if (!modifier(base.cp)) take_modifier(s, length, end);
        take_tags(s, length, end);
        return end - at;
    }
    // U+2764 alone gives 0 and stays text; followed by U+FE0F it is an element of 6 bytes.
    if (in(kText, base.cp) && take(s, length, end, kVariationSelector)) {
        take_modifier(s, length, end);
        return end - at;
    }
    return 0;
}

}  // namespace

extern "C" int recomp_emoji_scan(const char* text, size_t length, size_t start, size_t* out_start,
                                 size_t* out_length) {
    if (!text || !out_start || !out_length) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    // Reports the first sequence at or after `start`, which should lie on a character boundary. To
    // find the next one, call again from the reported start plus length. The outputs are untouched
    // when nothing is found.
    for (size_t at = start; at < length;) {
        size_t size = element(s, length, at);
        if (size == 0) {
            // Inside the text decode gives a size of at least 1, even for bad bytes, so the loop
            // moves on.
            at += decode(s, length, at).size;
            continue;
        }
        // `next` passes the joiner first, but size grows only once an element follows, so a
        // dangling joiner is left out. Two 4-byte emoji around a 3-byte joiner give 11 bytes.
        for (size_t next = at + size; take(s, length, next, kJoiner);) {
            const size_t more = element(s, length, next);
            if (more == 0) break;
            next += more;
            size = next - at;
        }
        *out_start = at;
        *out_length = size;
        return 1;
    }
    return 0;
}

namespace {

int s_probe = -1;  // -1 until the first question, then whether the probe emoji rendered

}  // namespace

extern "C" void recomp_emoji_set_font(const char* path) {
    kelvarune::launcher::emoji_font_use(path);
    // Forgets the old font's answer, so the next question probes the new one.
    s_probe = -1;
}

extern "C" int recomp_emoji_backend_available(void) {
    if (s_probe < 0) {
        RecompEmojiBitmap probe{};
        // Draws one 4-byte emoji at 16 pixels as the test, and later calls reuse the result
        // without rendering.
        s_probe = recomp_emoji_render_freetype("\xF0\x9F\x98\x80", 4, 16, &probe);  // U+1F600
        recomp_emoji_free(&probe);
    }
    return s_probe;
}

extern "C" const char* recomp_emoji_backend_name(void) { return recomp_emoji_backend_available() ? "freetype" : "none"; }

extern "C" int recomp_emoji_render(const char* text, size_t length, int pixel_size, RecompEmojiBitmap* out) {
    if (!out) return 0;
    *out = RecompEmojiBitmap{};
    if (!text || length == 0 || pixel_size <= 0) return 0;
    char first = 0;
    char second = 0;
    // Flags come before the font check, so they can be drawn without a font. A flag the sheet
    // lacks goes on to the font.
    if (recomp_emoji_flags_code(text, length, &first, &second) && recomp_emoji_flags_has(first, second))
        return recomp_emoji_flags_render(first, second, pixel_size, out);
    return recomp_emoji_backend_available() ? recomp_emoji_render_freetype(text, length, pixel_size, out) : 0;
}

extern "C" void recomp_emoji_free(RecompEmojiBitmap* bitmap) {
    if (!bitmap) return;
    // Pixels are released with free, so code that fills a bitmap must allocate them with malloc.
    // The reset makes a second call on the same record harmless.
    std::free(bitmap->pixels);
    *bitmap = RecompEmojiBitmap{};
}
