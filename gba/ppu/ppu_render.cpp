#include "gba/ppu/ppu_render.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "gba/ppu/foreign_presentation.h"
#include "gba/ppu/ppu_colour_math.h"
#include "gba/ppu/ppu_scanline.h"

namespace gba::scanline {
namespace {

using namespace ppu_colour_math;
using namespace ppu_geometry;

// ---- windows ----

void build_window_mask(Scanline& s, const LineObjects& objects) {
    s.windowless = !s.disp.any_window();
    if (s.windowless) {
        std::fill(s.window.begin(), s.window.begin() + kScreenWidth, kAllLayers);
        return;
    }
    if (!s.disp.obj_window()) {
        combine_window_mask_into(s, nullptr, s.window.data());
        return;
    }
    std::array<uint8_t, kScreenWidth> obj_window{};
    mark_obj_window_scanline(s, objects, obj_window.data());
    combine_window_mask_into(s, obj_window.data(), s.window.data());
}

// ---- foreign presentation ----

// A mod's picture in place of every background; text pixels its capture keeps stay in front.
void draw_foreign_background(Scanline& s, const uint16_t* background) {
    const uint16_t* row = background + static_cast<uint32_t>(s.line) * kScreenWidth;
    for (uint32_t x = 0; x < kScreenWidth; ++x) {
        const bool captured = s.capturing && (s.capture[x] & kOpaque);
        s.top[x] = captured ? s.capture[x] : foreign_pixel(s, row[x], s.window[x]);
        s.below[x] = kEmpty;
    }
}

// Coverage a of 16 of channel o over t, clamped to the channel's largest value.
uint32_t cover(uint32_t o, uint32_t t, uint32_t a, uint32_t max) { return std::min((a * o + (16 - a) * t + 8) >> 4, max); }

uint16_t overlay_colour(uint16_t o, uint16_t t, uint32_t a) {
    const Channels co = expand(o);
    const Channels ct = expand(t);
    const uint32_t g = cover(co.g, ct.g, a, 63) >> 1;
    return static_cast<uint16_t>(cover(co.r, ct.r, a, 31) | (g << 5) | (cover(co.b, ct.b, a, 31) << 10));
}

// A small picture of a mod blended over the backgrounds, native x shifted by the row's left.
void draw_screen_overlay(Scanline& s, const GbaForeignScreenOverlay& o) {
    const int32_t r = s.line - o.y;
    if (r < 0 || r >= o.height) return;
    for (int32_t k = 0; k < o.width; ++k) {
        const int32_t x = o.x + k + s.left;
        if (x < 0 || x >= static_cast<int32_t>(s.width)) continue;
        const uint32_t column = static_cast<uint32_t>(x);
        const uint8_t win = s.window[column];
        const uint32_t cell = static_cast<uint32_t>(r) * o.stride + static_cast<uint32_t>(k);
        const uint32_t a = o.coverage[cell];
        if (!(win & 0x04) || a < 1 || a > 16) continue;
        const Pixel old = s.top[column];
        if (s.blends) s.below[column] = old;
        s.top[column] = foreign_pixel(s, overlay_colour(o.colours[cell], static_cast<uint16_t>(old & kColourBits), a), win);
    }
}

void draw_foreign_presentation(Scanline& s) {
    const uint16_t* background = foreign_presentation_internal::background();
    if (background) {
        if (!s.wide) draw_foreign_background(s, background);
        return;
    }
    const GbaForeignScreenOverlay* overlay = foreign_presentation_internal::screen_overlay();
    if (valid_foreign_screen_overlay(overlay)) draw_screen_overlay(s, *overlay);
}

// Whether a foreign background keeps some text pixels of this line.
bool capture_wanted(const Scanline& s) {
    if (s.wide || !foreign_presentation_internal::background()) return false;
    const GbaForeignObjFocusTransform* focus = foreign_presentation_internal::obj_focus();
    return valid_foreign_obj_focus(focus) && focus->capture_enabled;
}

// ---- colour effects and output ----

// Three 5-bit channels, one per byte, widened to 8 bits each ((v << 3) | (v >> 2)) in one go.
constexpr uint32_t widen_rgb(uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t v = r | (g << 8) | (b << 16);
    return (v << 3) | ((v >> 2) & 0x070707u);
}

// The RGB888 word of every colour halfword, its unused top bit either way: a front pixel that
// does not blend is one lookup by its low halfword, with no mask.
struct WideColours {
    constexpr WideColours() {
        for (uint32_t c = 0; c < 0x10000; ++c) rgb[c] = widen_rgb(c & 31u, (c >> 5) & 31u, (c >> 10) & 31u);
    }
    uint32_t rgb[0x10000] = {};
};
constexpr WideColours kWideColours;
static_assert(kColourBits == 0xFFFF, "a pixel's colour is its low halfword");

uint32_t plain_rgb(Pixel p) { return kWideColours.rgb[static_cast<uint16_t>(p)]; }

struct Effects {
    uint32_t eva, evb, evy, effect;
};

// A front pixel that is a first target: alpha blend, brighten or darken, as the registers ask.
uint32_t effect_rgb(const Effects& e, Pixel t, Pixel b) {
    const bool t_obj = layer_of(t) == kLayerObj;
    Channels c = expand(static_cast<uint16_t>(t & kColourBits));
    if ((e.effect == 1 || t_obj) && (b & kOpaque) && (b & kSecondTarget) && !(t_obj && layer_of(b) == kLayerObj)) {
        c = alpha_blend(c, expand(static_cast<uint16_t>(b & kColourBits)), e.eva, e.evb);
    } else if ((e.effect == 2 || e.effect == 3) && e.evy != 0) {
        c = e.effect == 2 ? brighten(c, e.evy) : darken(c, e.evy);
    }
    return widen_rgb(c.r, c.g >> 1, c.b);
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "output pixels are stored as little-endian words");

// A pixel's RGB888 word stored whole: its top byte falls on the next column's first, which that
// column's own store writes after it.
void store_pixel(uint8_t* row, size_t x, uint32_t rgb) { std::memcpy(row + 3 * x, &rgb, 4); }

// Writes colour(x) of columns [first, end) of a row `width` wide; spans are written left to
// right. The row's last column stores its three bytes alone.
template <typename Colour>
void store_span(uint8_t* row, size_t first, size_t end, size_t width, Colour&& colour) {
    const size_t whole = std::min(end, width - 1);
    size_t x = first;  // as wide as a pointer, so that 4 * x folds into the colours' addressing
    // Eight columns a step through a pointer of their own, so that no column works out its place.
    uint8_t* out = row + 3 * first;
    for (; x + 8 <= whole; x += 8, out += 24) {
        uint32_t c[8];
        for (size_t k = 0; k < 8; ++k) c[k] = colour(x + k);
        for (size_t k = 0; k < 8; ++k) store_pixel(out, k, c[k]);
    }
    for (; x < whole; ++x, out += 3) store_pixel(out, 0, colour(x));
    if (x < end) {
        const uint32_t rgb = colour(x);
        std::memcpy(row + 3 * x, &rgb, 3);
    }
}

template <typename Colour>
void store_row(uint8_t* row, size_t width, Colour&& colour) {
    store_span(row, 0, width, width, colour);
}

// Columns [first, end) of a blending row. Most of its columns take no effect: four of them at a
// time are plain lookups.
void compose_span(const Scanline& s, const Effects& e, uint8_t* row, size_t first, size_t end) {
    const Pixel* top = s.top.data();
    auto colour = [&](size_t x) {
        const Pixel t = top[x];
        return (t & kFirstTarget) ? effect_rgb(e, t, s.below[x]) : plain_rgb(t);
    };
    const size_t whole = std::min<size_t>(end, s.width - 1);
    size_t x = first;
    for (; x + 4 <= whole; x += 4) {
        if (((top[x] | top[x + 1] | top[x + 2] | top[x + 3]) & kFirstTarget) == 0) {
            for (size_t k = x; k < x + 4; ++k) store_pixel(row, k, plain_rgb(top[k]));
        } else {
            for (size_t k = x; k < x + 4; ++k) store_pixel(row, k, colour(k));
        }
    }
    store_span(row, x, end, s.width, colour);
}

void compose(const Scanline& s, uint8_t* row) {
    const Pixel* top = s.top.data();
    if (!s.blends) {
        store_row(row, s.width, [top](size_t x) { return plain_rgb(top[x]); });
        return;
    }
    const uint16_t alpha = s.io16(ppu_io::kBldAlpha);
    const Effects e{std::min<uint32_t>(alpha & 31u, 16), std::min<uint32_t>((alpha >> 8) & 31u, 16),
                    std::min<uint32_t>(s.io16(ppu_io::kBldY) & 31u, 16), s.bld.effect()};
    // The wide row's margins take their windows from elsewhere (see window_at).
    if (s.wide) {
        compose_span(s, e, row, 0, s.width);
        return;
    }
    // On a native row a pixel is a first target only where the window lets effects show.
    for (uint32_t r = 0; r < s.window_run_count; ++r) {
        const WindowRun run = s.window_runs[r];
        if (run.win & kWinEffectsBit) {
            compose_span(s, e, row, run.first, run.end);
        } else {
            store_span(row, run.first, run.end, s.width, [top](size_t x) { return plain_rgb(top[x]); });
        }
    }
}

// The RGB888 word of each BG palette index, kept while the palette keeps the number it was
// built from (bg_palette_number, never 0).
struct PaletteRgb {
    std::array<uint32_t, 256> rgb;
    uint64_t build = 0;
};
thread_local PaletteRgb t_palette_rgb;

const PaletteRgb& palette_rgb(Scanline& s) {
    PaletteRgb& p = t_palette_rgb;
    const uint64_t palette = bg_palette_number(s);
    if (p.build != palette) {
        for (uint32_t i = 0; i < 256; ++i) p.rgb[i] = kWideColours.rgb[s.bg_colour(i)];
        p.build = palette;
    }
    return p;
}

// The last whole bitmap row each line showed: the bytes it was drawn from, the palette build
// its colours came from (0 for direct colour) and its RGB888 bytes. A line that shows the same
// bytes in the same colours again is a copy, as most lines of a still bitmap picture are.
struct BitmapRowMemo {
    std::array<uint8_t, 2 * kScreenWidth> source;
    std::array<uint8_t, kNativeRowBytes> rgb;
    uint64_t palette = 0;
    uint32_t bytes_per_pixel = 0;  // 0 while nothing is kept
};
using BitmapRowMemos = std::array<BitmapRowMemo, kScreenHeight>;
thread_local std::unique_ptr<BitmapRowMemos> t_bitmap_rows;

BitmapRowMemo& bitmap_row_memo(int32_t line) {
    if (!t_bitmap_rows) t_bitmap_rows = std::make_unique<BitmapRowMemos>();
    return (*t_bitmap_rows)[static_cast<size_t>(line)];
}

void store_bitmap_row(uint8_t* row, uint32_t width, const BitmapRow& bitmap, const uint32_t* palette) {
    const uint8_t* pixels = bitmap.pixels;
    if (bitmap.bytes_per_pixel == 2) {
        store_row(row, width, [pixels](size_t x) { return kWideColours.rgb[load_le16(pixels + 2 * x)]; });
    } else {
        store_row(row, width, [pixels, palette](size_t x) { return palette[pixels[x]]; });
    }
}

bool foreign_picture_shown() {
    return foreign_presentation_internal::background() ||
           valid_foreign_screen_overlay(foreign_presentation_internal::screen_overlay());
}

// A line whose one picture is a bitmap row over every column, with no window, effect, object
// or foreign picture, goes from VRAM to the row's bytes in one pass. Palette index 0 shows the
// backdrop, which is palette entry 0 as well.
bool draw_bitmap_only(Scanline& s, uint8_t* row) {
    if (s.wide || s.blends || s.disp.any_window() || s.disp.obj_enabled() || foreign_picture_shown()) return false;
    const BitmapRow bitmap = whole_bitmap_row(s);
    if (!bitmap.pixels) return false;
    const PaletteRgb* palette = bitmap.bytes_per_pixel == 1 ? &palette_rgb(s) : nullptr;
    const uint64_t build = palette ? palette->build : 0;
    const size_t bytes = kScreenWidth * bitmap.bytes_per_pixel;
    BitmapRowMemo& memo = bitmap_row_memo(s.line);
    if (memo.bytes_per_pixel == bitmap.bytes_per_pixel && memo.palette == build &&
        std::memcmp(memo.source.data(), bitmap.pixels, bytes) == 0) {
        std::memcpy(row, memo.rgb.data(), kNativeRowBytes);
        return true;
    }
    store_bitmap_row(row, s.width, bitmap, palette ? palette->rgb.data() : nullptr);
    std::memcpy(memo.source.data(), bitmap.pixels, bytes);
    std::memcpy(memo.rgb.data(), row, kNativeRowBytes);
    memo.palette = build;
    memo.bytes_per_pixel = bitmap.bytes_per_pixel;
    return true;
}

}  // namespace

void draw_line(Scanline& s, uint8_t* row) {
    LineObjects objects;
    if (s.visible() && (s.disp.obj_enabled() || s.disp.obj_window())) collect_line_objects(s, objects);
    // With no effect asked for and no semi-transparent object on the line, no pixel blends.
    s.blends = (s.bld.effect() != 0 && s.bld.first_targets() != 0) ||
               (s.disp.obj_enabled() && (objects.semi_transparent || margin_objects_may_blend(s)));
    if (draw_bitmap_only(s, row)) return;
    if (s.wide) {
        build_wide_window_mask(s, objects);
    } else {
        build_window_mask(s, objects);
    }
    find_window_runs(s);
    s.capturing = capture_wanted(s);
    if (s.capturing) s.capture.fill(kEmpty);
    draw_backgrounds(s);
    draw_foreign_presentation(s);
    if (s.disp.obj_enabled()) draw_objects(s, objects);
    if (s.wide) draw_margin_objects(s);
    compose(s, row);
}

}  // namespace gba::scanline

namespace gba {

void render_native_row(uint8_t* row, uint32_t line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                       const uint8_t* oam, const uint8_t* pal) {
    if (line >= kScreenHeight) return;
    const DispCnt disp{dispcnt};
    if (disp.forced_blank()) {
        std::memset(row, 0xFF, kNativeRowBytes);
        return;
    }
    scanline::Scanline s(static_cast<int32_t>(line), scanline::RowGeometry{}, disp, io, vram, oam, pal);
    scanline::draw_line(s, row);
}

void render_scanline_internal(uint8_t* frame, uint32_t line, uint16_t dispcnt, const uint8_t* io,
                              const uint8_t* vram, const uint8_t* oam, const uint8_t* pal) {
    if (line >= kScreenHeight) return;
    render_native_row(frame + line * kNativeRowBytes, line, dispcnt, io, vram, oam, pal);
}

}  // namespace gba
