#include "gba/ppu/ppu_render.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "gba/ppu/ppu_colour_math.h"
#include "gba/ppu/ppu_geometry.h"
#include "gba/ppu/ppu_regs.h"

namespace gba {
namespace {

using namespace ppu_colour_math;
using namespace ppu_geometry;

// A layer's pixel packed into one word whose top bits hold its priority key, so that of two
// pixels the front one is the smaller word (no two layers share a key on one pixel). Objects
// take priority * 256 + index, backgrounds priority * 256 + 128 + number, then the backdrop.
using Pixel = uint32_t;
constexpr uint32_t kKeyShift = 22;
constexpr uint32_t kLayerShift = 16;
constexpr Pixel kColourBits = 0xFFFF;
constexpr Pixel kFirstTarget = 1u << 19;
constexpr Pixel kSecondTarget = 1u << 20;
constexpr Pixel kOpaque = 1u << 21;
constexpr uint32_t kLayerObj = 4;
constexpr uint32_t kLayerBackdrop = 5;
constexpr uint32_t kBackdropKey = 1022;
constexpr Pixel kEmpty = (1023u << kKeyShift) | (kLayerBackdrop << kLayerShift);
constexpr uint8_t kWinObjBit = 0x10;
constexpr uint8_t kWinEffectsBit = 0x20;
constexpr uint8_t kAllLayers = 0x3F;
constexpr uint8_t kTargetObjBit = 0x10;
constexpr uint8_t kTargetBackdropBit = 0x20;

constexpr uint32_t layer_of(Pixel p) { return (p >> kLayerShift) & 7u; }

// The texel of each BG palette index as one background draws it, kept while the next background
// draws its palette alike.
struct PaletteTexels {
    std::array<Pixel, 256> of_index;
    Pixel opaque = 0, transparent = 0;
    bool built = false;
};

// The line's layers as they are drawn: the front two pixels of each column, the window mask,
// and one background's texels (kOpaque | colour, 0 where transparent) before they are merged.
// The arrays are left unset: every pass writes all 240 columns before anything reads them.
struct Scanline {
    Scanline(uint32_t line_, DispCnt disp_, const uint8_t* io_, const uint8_t* vram_, const uint8_t* oam_,
             const uint8_t* pal_)
        : line(line_), disp(disp_), io(io_), vram(vram_), oam(oam_), pal(pal_),
          bld{load_le16(io_ + ppu_io::kBldCnt)} {}

    uint32_t line;
    DispCnt disp;
    const uint8_t* io;
    const uint8_t* vram;
    const uint8_t* oam;
    const uint8_t* pal;
    BldCnt bld;
    std::array<uint8_t, kScreenWidth> window;
    std::array<Pixel, kScreenWidth> top;
    std::array<Pixel, kScreenWidth> below;
    std::array<Pixel, kScreenWidth> texels;
    PaletteTexels palette_texels;
    // Whether any pixel of the line can blend: only then is the pixel below the front one kept.
    bool blends = false;
    // With no window on, every column shows every layer and its effects.
    bool windowless = false;

    uint16_t io16(uint32_t offset) const { return load_le16(io + offset); }
    uint16_t bg_colour(uint32_t index) const { return load_le16(pal + index * 2); }
    uint16_t obj_colour(uint32_t index) const { return load_le16(pal + 512 + index * 2); }

    template <bool Blends>
    void place(uint32_t x, Pixel p) {
        const Pixel front = std::min(p, top[x]);
        if (Blends) below[x] = std::min(std::max(p, top[x]), below[x]);
        top[x] = front;
    }
};

// ---- objects ----

// The objects that reach this line, from index 127 down to 0, found in one pass over OAM.
struct LineObjects {
    std::array<uint8_t, 128> index;
    uint32_t count = 0;
    bool semi_transparent = false;
};

void collect_line_objects(const Scanline& s, LineObjects& objects) {
    for (int32_t index = 127; index >= 0; --index) {
        ObjShape o;
        if (!load_obj_shape(s, static_cast<uint32_t>(index), o)) continue;
        const int32_t dy = static_cast<int32_t>(s.line) - o.y;
        if (dy < 0 || dy >= o.box_h) continue;
        objects.semi_transparent |= o.attr.mode() == obj_mode::kSemiTransparent;
        objects.index[objects.count++] = static_cast<uint8_t>(index);
    }
}

ObjShape line_object(const Scanline& s, const LineObjects& objects, uint32_t i) {
    ObjShape o;
    load_obj_shape(s, objects.index[i], o);
    return o;
}

void mark_obj_window_scanline(const Scanline& s, const LineObjects& objects,
                              std::array<uint8_t, kScreenWidth>& mask) {
    for (uint32_t i = 0; i < objects.count; ++i) {
        const ObjShape o = line_object(s, objects, i);
        if (o.attr.mode() != obj_mode::kWindow) continue;
        for_each_obj_texel(s, o, [&](int32_t sx, int32_t tx, int32_t ty) {
            if (obj_texel_opaque(s, o, tx, ty)) mask[sx] = 1;
        });
    }
}

template <bool Blends>
void draw_object(Scanline& s, const ObjShape& o, Pixel second) {
    const Pixel first = o.attr.mode() == obj_mode::kSemiTransparent ? kFirstTarget : 0;
    const uint32_t key = o.attr.priority() * 256 + o.index;
    const Pixel base = (key << kKeyShift) | (kLayerObj << kLayerShift) | kOpaque | second;
    for_each_obj_texel(s, o, [&](int32_t sx, int32_t tx, int32_t ty) {
        const uint8_t win = s.window[sx];
        if (!(win & kWinObjBit)) return;
        const uint32_t colour_index = obj_texel_index(s, o, tx, ty);
        if (colour_index == 0) return;
        s.place<Blends>(static_cast<uint32_t>(sx),
                        base | s.obj_colour(colour_index) | ((win & kWinEffectsBit) ? first : 0));
    });
}

void draw_objects(Scanline& s, const LineObjects& objects) {
    const Pixel second = (s.bld.second_targets() & kTargetObjBit) ? kSecondTarget : 0;
    for (uint32_t i = 0; i < objects.count; ++i) {
        const ObjShape o = line_object(s, objects, i);
        const uint32_t mode = o.attr.mode();
        if (mode == obj_mode::kWindow || mode == 3) continue;
        if (s.blends) {
            draw_object<true>(s, o, second);
        } else {
            draw_object<false>(s, o, second);
        }
    }
}

// ---- windows ----

void build_window_mask(Scanline& s, const LineObjects& objects) {
    s.windowless = !s.disp.any_window();
    if (s.windowless) {
        s.window.fill(kAllLayers);
        return;
    }
    std::array<uint8_t, kScreenWidth> obj_window{};
    if (s.disp.obj_window()) mark_obj_window_scanline(s, objects, obj_window);
    combine_window_mask(s, obj_window);
}

// ---- backgrounds ----

// The backdrop as each column shows it: a first target only where the window lets effects show.
struct Backdrop {
    Pixel base, first;
    Pixel at(uint8_t win) const { return base | ((win & kWinEffectsBit) ? first : 0); }
};

Backdrop line_backdrop(const Scanline& s) {
    const Pixel second = (s.bld.second_targets() & kTargetBackdropBit) ? kSecondTarget : 0;
    const Pixel first = (s.bld.first_targets() & kTargetBackdropBit) ? kFirstTarget : 0;
    return Backdrop{(kBackdropKey << kKeyShift) | (kLayerBackdrop << kLayerShift) | kOpaque | second | s.bg_colour(0),
                    first};
}

void fill_backdrop(Scanline& s) {
    const Backdrop back = line_backdrop(s);
    for (uint32_t x = 0; x < kScreenWidth; ++x) s.top[x] = back.at(s.window[x]);
    if (s.blends) s.below.fill(kEmpty);
}

uint32_t bg_key(BgCnt cnt, uint32_t n) { return cnt.priority() * 256 + 128 + n; }

// Places background n's texels where its window bit is set. The first background drawn meets
// only the backdrop, which lies behind every background, so it lays the backdrop in the same pass.
template <bool Blends, bool OverBackdrop, bool Windowless>
void merge_background(Scanline& s, uint32_t n, BgCnt cnt) {
    const Pixel second = ((s.bld.second_targets() >> n) & 1u) ? kSecondTarget : 0;
    const Pixel first = ((s.bld.first_targets() >> n) & 1u) ? kFirstTarget : 0;
    const Pixel base = (bg_key(cnt, n) << kKeyShift) | (n << kLayerShift) | second;
    const Backdrop back = line_backdrop(s);
    for (uint32_t x = 0; x < kScreenWidth; ++x) {
        const uint8_t win = Windowless ? kAllLayers : s.window[x];
        const Pixel texel = s.texels[x];
        const bool shown = texel != 0 && ((win >> n) & 1u);
        const Pixel p = base | texel | ((win & kWinEffectsBit) ? first : 0);
        if (OverBackdrop) {
            s.top[x] = shown ? p : back.at(win);
            if (Blends) s.below[x] = shown ? back.at(win) : kEmpty;
        } else {
            s.place<Blends>(x, shown ? p : kEmpty);
        }
    }
}

// Where a background's texels go and what they look like there. Passed by value and held apart
// from the line, so that writing texels does not make the compiler read its fields again.
struct TexelOut {
    Pixel* out;
    const Pixel* of_index;  // the texel of each BG palette index
    Pixel opaque;           // added to every colour
    Pixel transparent;      // for palette index 0 and for texels off the layer

    Pixel texel(uint32_t index) const { return of_index[index]; }
    Pixel direct(uint16_t colour) const { return opaque | colour; }
};

TexelOut texels_into(Scanline& s, Pixel* out, Pixel opaque, Pixel transparent) {
    PaletteTexels& p = s.palette_texels;
    if (!p.built || p.opaque != opaque || p.transparent != transparent) {
        for (uint32_t i = 0; i < 256; ++i) p.of_index[i] = opaque | s.bg_colour(i);
        p.of_index[0] = transparent;
        p.opaque = opaque;
        p.transparent = transparent;
        p.built = true;
    }
    return TexelOut{out, p.of_index.data(), opaque, transparent};
}

// The texels alone, for merging with what lies under them.
TexelOut plain_texels(Scanline& s) { return texels_into(s, s.texels.data(), kOpaque, 0); }

// Background n drawn straight over the backdrop: with no window and nothing to blend, its pixels
// are final, so it writes the front pixels itself and no merge pass is needed.
TexelOut over_backdrop_texels(Scanline& s, uint32_t n, BgCnt cnt) {
    const Pixel second = ((s.bld.second_targets() >> n) & 1u) ? kSecondTarget : 0;
    const Pixel first = ((s.bld.first_targets() >> n) & 1u) ? kFirstTarget : 0;
    const Pixel base = (bg_key(cnt, n) << kKeyShift) | (n << kLayerShift) | second | first | kOpaque;
    return texels_into(s, s.top.data(), base, line_backdrop(s).at(kAllLayers));
}

// BG palette indices of one text tile row in screen order; 0 is transparent.
void text_tile_row(const uint8_t* vram, BgCnt cnt, uint16_t entry, uint32_t y, uint32_t (&out)[8]) {
    const uint32_t tile = entry & 0x3FFu;
    const uint32_t row = (entry & 0x0800) ? 7 - y % 8 : y % 8;
    const uint32_t flip = (entry & 0x0400) ? 7 : 0;
    if (cnt.colour256()) {
        const uint32_t addr = cnt.char_base() + tile * 64 + row * 8;
        for (uint32_t c = 0; c < 8; ++c) out[c] = addr < kVramBytes ? vram[addr + (c ^ flip)] : 0;
        return;
    }
    const uint32_t addr = cnt.char_base() + tile * 32 + row * 4;
    const uint32_t bank = (entry >> 12) * 16u;
    for (uint32_t c = 0; c < 8; ++c) {
        const uint32_t col = c ^ flip;
        const uint32_t nibble = addr < kVramBytes ? (vram[addr + col / 2] >> ((col & 1) * 4)) & 15u : 0;
        out[c] = nibble ? bank + nibble : 0;
    }
}

// One map entry and one tile row fetched per eight columns.
void text_bg_texels(const Scanline& s, uint32_t n, BgCnt cnt, TexelOut o) {
    const TextLine t = text_line(s, n, cnt);
    uint32_t u = t.hofs % t.width;
    uint32_t x = 0;
    while (x < kScreenWidth) {
        const uint16_t entry = text_map_entry(s.vram, t, u);
        uint32_t indices[8];
        text_tile_row(s.vram, cnt, entry, t.y, indices);
        for (uint32_t c = u % 8; c < 8 && x < kScreenWidth; ++c, ++x) o.out[x] = o.texel(indices[c]);
        u = ((u | 7u) + 1) % t.width;
    }
}

// Start of the line in 8.8 texel coordinates: reference point + line * (PB, PD).
void affine_line_start(const Scanline& s, const BgAffine& a, int32_t& x, int32_t& y) {
    x = sign_extend28(a.x + s.line * static_cast<uint32_t>(a.pb));
    y = sign_extend28(a.y + s.line * static_cast<uint32_t>(a.pd));
}

// PA = 1.0 and PC = 0: the line runs along one texel row, one texel per column.
bool unrotated(const BgAffine& a) { return a.pa == 256 && a.pc == 0; }

// The columns of an unrotated line that show a texel; the others show nothing.
struct ColumnSpan {
    uint32_t first = 0, last = 0;
};

// Where texel column tx + col lies inside 0..width-1.
ColumnSpan columns_inside(int32_t tx, int32_t width) {
    constexpr int32_t kWidth = static_cast<int32_t>(kScreenWidth);
    const int32_t first = std::clamp(-tx, 0, kWidth);
    const int32_t last = std::clamp(width - tx, first, kWidth);
    return ColumnSpan{static_cast<uint32_t>(first), static_cast<uint32_t>(last)};
}

void clear_outside(TexelOut o, ColumnSpan span) {
    std::fill(o.out, o.out + span.first, o.transparent);
    std::fill(o.out + span.last, o.out + kScreenWidth, o.transparent);
}

// Fills the line's texels with fetch(texel x, texel y) from (x, y), stepping (PA, PC) per column.
template <typename Fetch>
void walk_affine_line(TexelOut o, const BgAffine& a, int32_t x, int32_t y, Fetch&& fetch) {
    for (uint32_t col = 0; col < kScreenWidth; ++col, x += a.pa, y += a.pc) o.out[col] = fetch(x >> 8, y >> 8);
}

// An affine background: a square map of size / 8 entries a side over 256-colour tiles.
struct AffineMap {
    AffineMap(const Scanline& s, BgCnt cnt)
        : map(s.vram + cnt.screen_base()), chars(s.vram + cnt.char_base()), size(128u << cnt.size()) {}

    // The palette indices of texel row ty of the tile under texel column tx.
    const uint8_t* tile_row(uint32_t tx, uint32_t ty) const {
        return chars + map[(ty / 8) * (size / 8) + tx / 8] * 64 + (ty % 8) * 8;
    }

    const uint8_t* map;
    const uint8_t* chars;
    uint32_t size;
};

void texel_run(TexelOut o, uint32_t col, const uint8_t* indices, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) o.out[col + i] = o.texel(indices[i]);
}

// The span's columns of texel row ty from texel column u on, a tile row at a time; u wraps at
// the map's edge.
void affine_row_texels(TexelOut o, const AffineMap& m, uint32_t u, uint32_t ty, ColumnSpan span) {
    const uint32_t mask = m.size - 1;
    for (uint32_t col = span.first; col < span.last;) {
        const uint8_t* row = m.tile_row(u, ty) + u % 8;
        const uint32_t run = std::min(8 - u % 8, span.last - col);
        if (run == 8) {
            texel_run(o, col, row, 8);  // a whole tile: a fixed count, unrolled
        } else {
            texel_run(o, col, row, run);
        }
        col += run;
        u = (u + run) & mask;
    }
}

template <bool Wrap>
void unrotated_affine_texels(TexelOut o, const AffineMap& m, int32_t tx, int32_t ty) {
    const uint32_t mask = m.size - 1;
    if (Wrap) {
        affine_row_texels(o, m, static_cast<uint32_t>(tx) & mask, static_cast<uint32_t>(ty) & mask,
                          ColumnSpan{0, kScreenWidth});
        return;
    }
    const bool row_inside = static_cast<uint32_t>(ty) < m.size;
    const ColumnSpan span = row_inside ? columns_inside(tx, static_cast<int32_t>(m.size)) : ColumnSpan{};
    clear_outside(o, span);
    affine_row_texels(o, m, static_cast<uint32_t>(tx) + span.first, static_cast<uint32_t>(ty), span);
}

template <bool Wrap>
void affine_bg_texels(const Scanline& s, uint32_t n, BgCnt cnt, TexelOut o) {
    const AffineMap m(s, cnt);
    const BgAffine a = load_bg_affine(s.io, n);
    int32_t x = 0, y = 0;
    affine_line_start(s, a, x, y);
    if (unrotated(a)) {
        unrotated_affine_texels<Wrap>(o, m, x >> 8, y >> 8);
        return;
    }
    const uint32_t mask = m.size - 1;
    walk_affine_line(o, a, x, y, [&](int32_t tx, int32_t ty) -> Pixel {
        uint32_t utx = static_cast<uint32_t>(tx);
        uint32_t uty = static_cast<uint32_t>(ty);
        if (Wrap) {
            utx &= mask;
            uty &= mask;
        } else if ((utx | uty) >= m.size) {
            return o.transparent;  // the size is a power of two: one compare finds either axis negative or past it
        }
        return o.texel(m.tile_row(utx, uty)[utx % 8]);
    });
}

constexpr bool bitmap_fits_vram(const BitmapLayout& l) {
    return (l.pages ? 0xA000u : 0u) + static_cast<uint32_t>(l.width * l.height) * l.bytes_per_pixel <= kVramBytes;
}
static_assert(bitmap_fits_vram(kBitmapLayouts[0]) && bitmap_fits_vram(kBitmapLayouts[1]) &&
                  bitmap_fits_vram(kBitmapLayouts[2]),
              "every pixel inside a bitmap frame lies inside VRAM");

template <uint32_t BytesPerPixel>
Pixel bitmap_texel(TexelOut o, const uint8_t* p) {
    if (BytesPerPixel == 2) return o.direct(load_le16(p));
    return o.texel(*p);
}

// Texel row ty from texel column tx on, clipped to the frame once for the whole line.
template <uint32_t BytesPerPixel>
void unrotated_bitmap_texels(TexelOut o, const BitmapLayout& l, const uint8_t* frame, int32_t tx, int32_t ty) {
    const bool row_inside = ty >= 0 && ty < l.height;
    const ColumnSpan span = row_inside ? columns_inside(tx, l.width) : ColumnSpan{};
    clear_outside(o, span);
    if (span.first == span.last) return;
    const int32_t first_pixel = ty * l.width + tx + static_cast<int32_t>(span.first);
    const uint8_t* p = frame + static_cast<uint32_t>(first_pixel) * BytesPerPixel;
#pragma GCC unroll 4
    for (uint32_t col = span.first; col < span.last; ++col, p += BytesPerPixel)
        o.out[col] = bitmap_texel<BytesPerPixel>(o, p);
}

template <uint32_t BytesPerPixel>
void bitmap_texels(const Scanline& s, const BitmapLayout& layout, TexelOut o) {
    const uint8_t* frame = s.vram + ((layout.pages && s.disp.frame_select()) ? 0xA000 : 0);
    const BgAffine a = load_bg_affine(s.io, 2);
    int32_t x = 0, y = 0;
    affine_line_start(s, a, x, y);
    if (unrotated(a)) {
        unrotated_bitmap_texels<BytesPerPixel>(o, layout, frame, x >> 8, y >> 8);
        return;
    }
    walk_affine_line(o, a, x, y, [&](int32_t tx, int32_t ty) -> Pixel {
        if (tx < 0 || ty < 0 || tx >= layout.width || ty >= layout.height) return o.transparent;
        return bitmap_texel<BytesPerPixel>(o, frame + static_cast<uint32_t>(ty * layout.width + tx) * BytesPerPixel);
    });
}

void bg_texels(const Scanline& s, uint32_t n, BgKind kind, BgCnt cnt, TexelOut o) {
    switch (kind) {
        case BgKind::kText: text_bg_texels(s, n, cnt, o); break;
        case BgKind::kAffine:
            if (cnt.affine_wrap()) {
                affine_bg_texels<true>(s, n, cnt, o);
            } else {
                affine_bg_texels<false>(s, n, cnt, o);
            }
            break;
        case BgKind::kBitmap: {
            const BitmapLayout& layout = kBitmapLayouts[s.disp.mode() - 3];
            if (layout.bytes_per_pixel == 2) {
                bitmap_texels<2>(s, layout, o);
            } else {
                bitmap_texels<1>(s, layout, o);
            }
            break;
        }
        case BgKind::kNone: break;
    }
}

using MergeFn = void (*)(Scanline&, uint32_t, BgCnt);

// Indexed by blends * 4 + over backdrop * 2 + windowless.
constexpr MergeFn kMerges[8] = {
    merge_background<false, false, false>, merge_background<false, false, true>,
    merge_background<false, true, false>,  merge_background<false, true, true>,
    merge_background<true, false, false>,  merge_background<true, false, true>,
    merge_background<true, true, false>,   merge_background<true, true, true>,
};

// Lays the backdrop and the enabled backgrounds, back to front.
void draw_backgrounds(Scanline& s) {
    const BgKind* kinds = kModeLayers[s.disp.mode()];
    bool over_backdrop = true;
    for (int32_t n = 3; n >= 0; --n) {
        const uint32_t bg = static_cast<uint32_t>(n);
        if (!s.disp.bg_enabled(bg) || kinds[bg] == BgKind::kNone) continue;
        const BgCnt cnt{s.io16(ppu_io::kBgCnt + 2 * bg)};
        if (over_backdrop && s.windowless && !s.blends) {
            bg_texels(s, bg, kinds[bg], cnt, over_backdrop_texels(s, bg, cnt));
        } else {
            bg_texels(s, bg, kinds[bg], cnt, plain_texels(s));
            kMerges[s.blends * 4 + over_backdrop * 2 + s.windowless](s, bg, cnt);
        }
        over_backdrop = false;
    }
    if (over_backdrop) fill_backdrop(s);
}

// ---- colour effects and output ----

// Three 5-bit channels, one per byte, widened to 8 bits each ((v << 3) | (v >> 2)) in one go.
uint32_t widen_rgb(uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t v = r | (g << 8) | (b << 16);
    return (v << 3) | ((v >> 2) & 0x070707u);
}

uint32_t plain_rgb(Pixel p) { return widen_rgb(p & 31u, (p >> 5) & 31u, (p >> 10) & 31u); }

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

// Writes colour(x) of every column: the colours first, in a loop the compiler can vectorise,
// then each as a 4-byte word whose fourth byte the next pixel overwrites.
template <typename Colour>
void store_row(uint8_t* row, Colour&& colour) {
    uint32_t rgb[kScreenWidth];
    for (uint32_t x = 0; x < kScreenWidth; ++x) rgb[x] = colour(x);
#pragma GCC unroll 4
    for (uint32_t x = 0; x + 1 < kScreenWidth; ++x) std::memcpy(row + 3 * x, rgb + x, 4);
    std::memcpy(row + 3 * (kScreenWidth - 1), rgb + kScreenWidth - 1, 3);
}

void compose(const Scanline& s, uint8_t* row) {
    if (!s.blends) {
        store_row(row, [&](uint32_t x) { return plain_rgb(s.top[x]); });
        return;
    }
    const uint16_t alpha = s.io16(ppu_io::kBldAlpha);
    const Effects e{std::min<uint32_t>(alpha & 31u, 16), std::min<uint32_t>((alpha >> 8) & 31u, 16),
                    std::min<uint32_t>(s.io16(ppu_io::kBldY) & 31u, 16), s.bld.effect()};
    store_row(row, [&](uint32_t x) {
        const Pixel t = s.top[x];
        return (t & kFirstTarget) ? effect_rgb(e, t, s.below[x]) : plain_rgb(t);
    });
}

}  // namespace

void render_native_row(uint8_t* row, uint32_t line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                       const uint8_t* oam, const uint8_t* pal) {
    if (line >= kScreenHeight) return;
    const DispCnt disp{dispcnt};
    if (disp.forced_blank()) {
        std::memset(row, 0xFF, kNativeRowBytes);
        return;
    }
    Scanline s(line, disp, io, vram, oam, pal);
    LineObjects objects;
    if (disp.obj_enabled() || disp.obj_window()) collect_line_objects(s, objects);
    // With no effect asked for and no semi-transparent object on the line, no pixel blends.
    s.blends = (s.bld.effect() != 0 && s.bld.first_targets() != 0) || (disp.obj_enabled() && objects.semi_transparent);
    build_window_mask(s, objects);
    draw_backgrounds(s);
    if (disp.obj_enabled()) draw_objects(s, objects);
    compose(s, row);
}

void render_scanline_internal(uint8_t* frame, uint32_t line, uint16_t dispcnt, const uint8_t* io,
                              const uint8_t* vram, const uint8_t* oam, const uint8_t* pal) {
    if (line >= kScreenHeight) return;
    render_native_row(frame + line * kNativeRowBytes, line, dispcnt, io, vram, oam, pal);
}

}  // namespace gba
