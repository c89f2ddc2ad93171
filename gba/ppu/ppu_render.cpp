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
constexpr uint8_t kTargetObjBit = 0x10;
constexpr uint8_t kTargetBackdropBit = 0x20;

constexpr uint32_t layer_of(Pixel p) { return (p >> kLayerShift) & 7u; }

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
    // Whether any pixel of the line can blend: only then is the pixel below the front one kept.
    bool blends = false;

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
    if (!s.disp.any_window()) {
        s.window.fill(0x3F);
        return;
    }
    std::array<uint8_t, kScreenWidth> obj_window{};
    if (s.disp.obj_window()) mark_obj_window_scanline(s, objects, obj_window);
    combine_window_mask(s, obj_window);
}

// ---- backgrounds ----

void fill_backdrop(Scanline& s) {
    const Pixel second = (s.bld.second_targets() & kTargetBackdropBit) ? kSecondTarget : 0;
    const Pixel first = (s.bld.first_targets() & kTargetBackdropBit) ? kFirstTarget : 0;
    const Pixel base = (kBackdropKey << kKeyShift) | (kLayerBackdrop << kLayerShift) | kOpaque | second |
                       s.bg_colour(0);
    for (uint32_t x = 0; x < kScreenWidth; ++x) s.top[x] = base | ((s.window[x] & kWinEffectsBit) ? first : 0);
    if (s.blends) s.below.fill(kEmpty);
}

uint32_t bg_key(BgCnt cnt, uint32_t n) { return cnt.priority() * 256 + 128 + n; }

// Places background n's texels where its window bit is set.
template <bool Blends>
void merge_background(Scanline& s, uint32_t n, BgCnt cnt) {
    const Pixel second = ((s.bld.second_targets() >> n) & 1u) ? kSecondTarget : 0;
    const Pixel first = ((s.bld.first_targets() >> n) & 1u) ? kFirstTarget : 0;
    const Pixel base = (bg_key(cnt, n) << kKeyShift) | (n << kLayerShift) | second;
    for (uint32_t x = 0; x < kScreenWidth; ++x) {
        const uint8_t win = s.window[x];
        const Pixel texel = s.texels[x];
        const bool shown = texel != 0 && ((win >> n) & 1u);
        s.place<Blends>(x, shown ? (base | texel | ((win & kWinEffectsBit) ? first : 0)) : kEmpty);
    }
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
void text_bg_texels(Scanline& s, uint32_t n, BgCnt cnt) {
    const TextLine t = text_line(s, n, cnt);
    uint32_t u = t.hofs % t.width;
    uint32_t x = 0;
    while (x < kScreenWidth) {
        const uint16_t entry = text_map_entry(s.vram, t, u);
        uint32_t indices[8];
        text_tile_row(s.vram, cnt, entry, t.y, indices);
        for (uint32_t c = u % 8; c < 8 && x < kScreenWidth; ++c, ++x)
            s.texels[x] = indices[c] ? kOpaque | s.bg_colour(indices[c]) : 0;
        u = ((u | 7u) + 1) % t.width;
    }
}

// Start of the line in 8.8 texel coordinates: reference point + line * (PB, PD).
void affine_line_start(const Scanline& s, const BgAffine& a, int32_t& x, int32_t& y) {
    x = sign_extend28(a.x + s.line * static_cast<uint32_t>(a.pb));
    y = sign_extend28(a.y + s.line * static_cast<uint32_t>(a.pd));
}

// Fills the line's texels with fetch(texel x, texel y). An unrotated, unscaled line (PA = 1.0,
// PC = 0) stays on one texel row, so whatever depends on the row is worked out once.
template <typename Fetch>
void walk_affine_line(Scanline& s, const BgAffine& a, Fetch&& fetch) {
    int32_t x = 0, y = 0;
    affine_line_start(s, a, x, y);
    if (a.pa == 256 && a.pc == 0) {
        const int32_t tx = x >> 8;
        const int32_t ty = y >> 8;
        for (uint32_t col = 0; col < kScreenWidth; ++col) s.texels[col] = fetch(tx + static_cast<int32_t>(col), ty);
        return;
    }
    for (uint32_t col = 0; col < kScreenWidth; ++col, x += a.pa, y += a.pc) s.texels[col] = fetch(x >> 8, y >> 8);
}

template <bool Wrap>
void affine_bg_texels(Scanline& s, uint32_t n, BgCnt cnt) {
    const int32_t size = 128 << cnt.size();
    const uint32_t map_width = static_cast<uint32_t>(size / 8);
    const uint8_t* map = s.vram + cnt.screen_base();
    const uint8_t* chars = s.vram + cnt.char_base();
    walk_affine_line(s, load_bg_affine(s.io, n), [&](int32_t tx, int32_t ty) -> Pixel {
        if (Wrap) {
            tx &= size - 1;
            ty &= size - 1;
        } else if (tx < 0 || ty < 0 || tx >= size || ty >= size) {
            return 0;
        }
        const uint32_t utx = static_cast<uint32_t>(tx);
        const uint32_t uty = static_cast<uint32_t>(ty);
        const uint32_t tile = map[(uty / 8) * map_width + utx / 8];
        const uint32_t index = chars[tile * 64 + (uty % 8) * 8 + utx % 8];
        return index ? kOpaque | s.bg_colour(index) : 0;
    });
}

constexpr bool bitmap_fits_vram(const BitmapLayout& l) {
    return (l.pages ? 0xA000u : 0u) + static_cast<uint32_t>(l.width * l.height) * l.bytes_per_pixel <= kVramBytes;
}
static_assert(bitmap_fits_vram(kBitmapLayouts[0]) && bitmap_fits_vram(kBitmapLayouts[1]) &&
                  bitmap_fits_vram(kBitmapLayouts[2]),
              "every pixel inside a bitmap frame lies inside VRAM");

template <uint32_t BytesPerPixel>
void bitmap_texels(Scanline& s, const BitmapLayout& layout) {
    const uint8_t* frame = s.vram + ((layout.pages && s.disp.frame_select()) ? 0xA000 : 0);
    walk_affine_line(s, load_bg_affine(s.io, 2), [&](int32_t tx, int32_t ty) -> Pixel {
        if (tx < 0 || ty < 0 || tx >= layout.width || ty >= layout.height) return 0;
        const uint8_t* p = frame + static_cast<uint32_t>(ty * layout.width + tx) * BytesPerPixel;
        if (BytesPerPixel == 2) return kOpaque | load_le16(p);
        return *p ? kOpaque | s.bg_colour(*p) : 0;
    });
}

void bg_texels(Scanline& s, uint32_t n, BgKind kind, BgCnt cnt) {
    switch (kind) {
        case BgKind::kText: text_bg_texels(s, n, cnt); break;
        case BgKind::kAffine:
            if (cnt.affine_wrap()) {
                affine_bg_texels<true>(s, n, cnt);
            } else {
                affine_bg_texels<false>(s, n, cnt);
            }
            break;
        case BgKind::kBitmap: {
            const BitmapLayout& layout = kBitmapLayouts[s.disp.mode() - 3];
            if (layout.bytes_per_pixel == 2) {
                bitmap_texels<2>(s, layout);
            } else {
                bitmap_texels<1>(s, layout);
            }
            break;
        }
        case BgKind::kNone: break;
    }
}

void draw_backgrounds(Scanline& s) {
    const BgKind* kinds = kModeLayers[s.disp.mode()];
    for (int32_t n = 3; n >= 0; --n) {
        const uint32_t bg = static_cast<uint32_t>(n);
        if (!s.disp.bg_enabled(bg) || kinds[bg] == BgKind::kNone) continue;
        const BgCnt cnt{s.io16(ppu_io::kBgCnt + 2 * bg)};
        bg_texels(s, bg, kinds[bg], cnt);
        if (s.blends) {
            merge_background<true>(s, bg, cnt);
        } else {
            merge_background<false>(s, bg, cnt);
        }
    }
}

// ---- colour effects and output ----

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "output pixels are stored as little-endian words");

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

// Each pixel is stored as a 4-byte word whose fourth byte the next pixel overwrites.
void store_rgb(uint8_t* row, uint32_t x, uint32_t rgb) {
    if (x + 1 < kScreenWidth) {
        std::memcpy(row + 3 * x, &rgb, 4);
    } else {
        std::memcpy(row + 3 * x, &rgb, 3);
    }
}

void compose(const Scanline& s, uint8_t* row) {
    if (!s.blends) {
        for (uint32_t x = 0; x < kScreenWidth; ++x) store_rgb(row, x, plain_rgb(s.top[x]));
        return;
    }
    const uint16_t alpha = s.io16(ppu_io::kBldAlpha);
    const Effects e{std::min<uint32_t>(alpha & 31u, 16), std::min<uint32_t>((alpha >> 8) & 31u, 16),
                    std::min<uint32_t>(s.io16(ppu_io::kBldY) & 31u, 16), s.bld.effect()};
    for (uint32_t x = 0; x < kScreenWidth; ++x) {
        const Pixel t = s.top[x];
        store_rgb(row, x, (t & kFirstTarget) ? effect_rgb(e, t, s.below[x]) : plain_rgb(t));
    }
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
    fill_backdrop(s);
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
