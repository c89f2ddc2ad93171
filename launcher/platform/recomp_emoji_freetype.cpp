/*
 * Draws a short UTF-8 text with a colour font into one RGBA bitmap of the requested height.
 * HarfBuzz turns the text into glyph ids, FreeType loads each glyph, compose joins them on a
 * baseline at the font's own size, and emoji_scale_box brings the result to the final size. The
 * font lives in s_font and is opened on first need, so emoji_font_use has to name a path before
 * anything can be drawn. A failure at any stage yields no picture rather than a partial one.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/platform/emoji_bitmap.h"
#include "launcher/platform/emoji_font.h"
#include "launcher/platform/recomp_emoji.h"

namespace kelvarune::launcher {
namespace {

constexpr int kMaxSide = 1024;
constexpr int kMaxGlyphs = 16;

struct Font {
    std::string path;
    bool tried = false;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* shaper = nullptr;
};

Font s_font;

// The order matters: the shaper holds a reference to the face, and the face belongs to the
// library. Clearing the pointers makes a second call harmless and lets open_font see that nothing
// is open.
void close_font() {
    if (s_font.shaper) hb_font_destroy(s_font.shaper);
    if (s_font.face) FT_Done_Face(s_font.face);
    if (s_font.library) FT_Done_FreeType(s_font.library);
    s_font.shaper = nullptr;
    s_font.face = nullptr;
    s_font.library = nullptr;
}

// Colour fonts of this kind hold bitmap strikes; the largest gives the sharpest downscale.
bool choose_size(FT_Face face) {
    // A font without fixed strikes is scalable, so it is given a height of 128 pixels; the width
    // of 0 means the same as the height.
    if (face->num_fixed_sizes <= 0) return FT_Set_Pixel_Sizes(face, 0, 128) == 0;
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
        if (face->available_sizes[i].height > face->available_sizes[best].height) best = i;
    }
    return FT_Select_Size(face, best) == 0;
}

bool open_font() {
    // The outcome of the first attempt is remembered, failure included, so a missing font is not
    // looked for on each call. Only emoji_font_use with another path clears this.
    if (s_font.tried) return s_font.shaper != nullptr;
    s_font.tried = true;
    if (s_font.path.empty() || FT_Init_FreeType(&s_font.library) != 0) return false;
    const bool ok = FT_New_Face(s_font.library, s_font.path.c_str(), 0, &s_font.face) == 0 &&
                    FT_HAS_COLOR(s_font.face) && choose_size(s_font.face);
    if (ok) s_font.shaper = hb_ft_font_create_referenced(s_font.face);
    // Covers a failure at any step after the library started: whatever was opened so far is
    // released.
    if (!s_font.shaper) close_font();
    return s_font.shaper != nullptr;
}

// The font's glyphs for the text; empty when the font misses any of them.
std::vector<hb_codepoint_t> shape(const char* text, size_t length) {
    std::vector<hb_codepoint_t> glyphs;
    if (!open_font() || length > 256) return glyphs;
    hb_buffer_t* buffer = hb_buffer_create();
    // Joiners, variation selectors and tags the font folds into a glyph leave nothing behind.
    hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
    hb_buffer_add_utf8(buffer, text, static_cast<int>(length), 0, static_cast<int>(length));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(s_font.shaper, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    // After shaping, the codepoint field holds a glyph id, no longer a character. The ids are
    // copied out because the info array belongs to the buffer destroyed next.
    for (unsigned i = 0; i < count; ++i) glyphs.push_back(info[i].codepoint);
    hb_buffer_destroy(buffer);
    // Glyph id 0 is the font's "missing glyph" box. One of them rejects the whole text.
    const bool missing = std::find(glyphs.begin(), glyphs.end(), 0u) != glyphs.end();
    if (missing || glyphs.size() > kMaxGlyphs) glyphs.clear();
    return glyphs;
}

// One glyph's pixels in straight-alpha RGBA, placed on the baseline.
struct GlyphImage {
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<uint8_t> rgba;
};

// FreeType's BGRA bitmaps carry colours already multiplied by alpha; this divides it out again.
// Colour 64 at alpha 128 becomes 64 * 255 / 128 = 127. Alpha 0 would divide by zero, and the cap
// at 255 catches a colour larger than its alpha.
uint8_t unpremultiplied(uint8_t colour, uint8_t alpha) {
    if (alpha == 0) return 0;
    if (alpha == 255) return colour;
    return static_cast<uint8_t>(std::min(255, colour * 255 / alpha));
}

bool load_glyph(hb_codepoint_t id, GlyphImage* out) {
    // The face has a single glyph slot that the next load overwrites, so the pixels are copied
    // into the GlyphImage here.
    FT_GlyphSlot slot = s_font.face->glyph;
    if (FT_Load_Glyph(s_font.face, id, FT_LOAD_COLOR) != 0) return false;
    // A strike from the font is already a bitmap; only an outline has to be rendered.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& b = slot->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_BGRA && b.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    out->width = static_cast<int>(b.width);
    out->rows = static_cast<int>(b.rows);
    // Advances come in 1/64 pixel: 8704 >> 6 is 136 pixels.
    out->advance = static_cast<int>(slot->advance.x >> 6);
    out->rgba.assign(static_cast<size_t>(out->width) * out->rows * 4, 0);
    for (int y = 0; y < out->rows; ++y) {
        // Rows are stepped by pitch, not by width, because a bitmap row may be padded.
        const uint8_t* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
        for (int x = 0; x < out->width; ++x) {
            uint8_t* p = &out->rgba[(static_cast<size_t>(y) * out->width + x) * 4];
            if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {  // a monochrome glyph is drawn in white
                p[0] = p[1] = p[2] = 255;
                p[3] = row[x];
                continue;
            }
            const uint8_t* bgra = row + x * 4;
            p[0] = unpremultiplied(bgra[2], bgra[3]);
            p[1] = unpremultiplied(bgra[1], bgra[3]);
            p[2] = unpremultiplied(bgra[0], bgra[3]);
            p[3] = bgra[3];
        }
    }
    return true;
}

// The glyphs side by side on one baseline, cropped to their pixels.
struct Canvas {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// The first pass finds the box around all pixels, the second copies into it. Heights count upwards
// from the baseline. Take two glyphs 100 by 100, one with left 0, top 90 and advance 110, the next
// with left 5 and top 80: x runs from 0 to 215 and y from 90 down to -20, so the canvas is 215 by
// 110 and the second glyph starts at row 10.
bool compose(const std::vector<GlyphImage>& glyphs, Canvas* out) {
    int pen = 0, min_x = 0, max_x = 0, top = 0, bottom = 0;
    bool any = false;
    for (const GlyphImage& g : glyphs) {
        if (g.width > 0 && g.rows > 0) {
            // The first visible glyph sets the box outright; a minimum against the initial 0 would
            // keep an empty margin.
            min_x = any ? std::min(min_x, pen + g.left) : pen + g.left;
            max_x = any ? std::max(max_x, pen + g.left + g.width) : pen + g.left + g.width;
            top = any ? std::max(top, g.top) : g.top;
            bottom = any ? std::min(bottom, g.top - g.rows) : g.top - g.rows;
            any = true;
        }
        // A glyph without pixels, such as a space, still moves the pen.
        pen += g.advance;
    }
    if (!any) return false;
    out->width = max_x - min_x;
    out->height = top - bottom;
    out->rgba.assign(static_cast<size_t>(out->width) * out->height * 4, 0);
    pen = 0;
    for (const GlyphImage& g : glyphs) {
        for (int y = 0; y < g.rows; ++y) {
            for (int x = 0; x < g.width; ++x) {
                const uint8_t* s = &g.rgba[(static_cast<size_t>(y) * g.width + x) * 4];
                const size_t at = static_cast<size_t>(top - g.top + y) * out->width + (pen + g.left + x - min_x);
                uint8_t* d = &out->rgba[at * 4];
                // Where glyphs overlap, the more opaque pixel wins whole, without blending; on a
                // tie the earlier glyph stays.
                if (s[3] > d[3]) std::copy(s, s + 4, d);
            }
        }
        pen += g.advance;
    }
    return true;
}

}  // namespace

void emoji_font_use(const char* path) {
    const std::string wanted = path ? path : "";
    // Naming the same path again keeps the open font, or the remembered failure.
    if (wanted == s_font.path && s_font.tried) return;
    close_font();
    s_font.path = wanted;
    s_font.tried = false;
}

bool emoji_font_ready() { return open_font(); }

std::vector<uint32_t> emoji_font_glyphs(const char* text, size_t length) {
    if (!text) return {};
    const std::vector<hb_codepoint_t> ids = shape(text, length);
    return {ids.begin(), ids.end()};
}

}  // namespace kelvarune::launcher

using namespace kelvarune::launcher;

extern "C" int recomp_emoji_render_freetype(const char* text, size_t length, int pixel_size, RecompEmojiBitmap* out) {
    if (!out) return 0;
    *out = RecompEmojiBitmap{};
    if (!text || length == 0 || pixel_size <= 0 || pixel_size > kMaxSide) return 0;
    const std::vector<hb_codepoint_t> ids = shape(text, length);
    if (ids.empty()) return 0;
    std::vector<GlyphImage> glyphs(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        if (!load_glyph(ids[i], &glyphs[i])) return 0;
    }
    Canvas canvas;
    if (!compose(glyphs, &canvas)) return 0;
    const int h = pixel_size;
    // Rounded to the nearest pixel: a 215 by 110 canvas at height 32 gives 62.5 + 0.5, so 63. A
    // long row of glyphs can exceed kMaxSide here although the height passed.
    const int w = static_cast<int>(static_cast<double>(canvas.width) * h / canvas.height + 0.5);
    if (w < 1 || w > kMaxSide) return 0;
    auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
    if (!pixels) return 0;
    emoji_scale_box({canvas.rgba.data(), canvas.width, 0, 0, canvas.width, canvas.height}, w, h, pixels);
    out->width = w;
    out->height = h;
    out->pixels = pixels;
    return 1;
}

// Asking for the name opens the font if that has not been tried yet.
extern "C" const char* recomp_emoji_freetype_name(void) { return emoji_font_ready() ? "freetype" : "none"; }
