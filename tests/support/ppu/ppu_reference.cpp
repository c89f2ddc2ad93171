/*
 * Renders one scanline with a plain loop for each layer. reference_render_row fills a Scanline
 * that the passes share: the window mask comes first because the later passes read it, then the
 * backdrop, which writes the top slots outright, then backgrounds and objects, which go through
 * Scanline::place. place keeps the two nearest pixels of each column by sort key, so the order in
 * which layers are drawn doesn't decide what is in front. compose then blends or fades what is
 * left and writes RGB888.
 */
#include "support/ppu/ppu_reference.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "gba/ppu/ppu_colour_math.h"
#include "gba/ppu/ppu_geometry.h"
#include "gba/ppu/ppu_regs.h"
#include "gba/ppu/ppu_render.h"

namespace kvtest {
namespace {

using namespace gba;
using namespace gba::ppu_colour_math;
using namespace gba::ppu_geometry;

// Smaller keys are nearer the viewer. Background and object keys stay at or below 899 (priority 3,
// BG3), so a drawn pixel beats the backdrop and the backdrop beats an empty slot.
constexpr int32_t kEmptyKey = 0x7FFFFFFF;
constexpr int32_t kBackdropKey = 0x70000000;
constexpr uint8_t kLayerObj = 4;
constexpr uint8_t kLayerBackdrop = 5;
constexpr uint8_t kWinObjBit = 0x10;
constexpr uint8_t kWinEffectsBit = 0x20;
constexpr uint8_t kTargetObjBit = 0x10;
constexpr uint8_t kTargetBackdropBit = 0x20;

struct LayerPixel {
    uint16_t colour = 0;
    int32_t key = kEmptyKey;
    uint8_t layer = kLayerBackdrop;
    uint8_t first_target = 0;
    uint8_t second_target = 0;
    // Left at 0 in a slot nothing was placed in, so compose doesn't blend with a below entry that
    // was never filled.
    uint8_t opaque = 0;
};

// The fields up to bld are set by position in reference_render_row, so their order matters.
// Helpers from the gba headers, such as load_obj_shape and text_line, take this struct too and may
// rely on its member names. The memory pointers are borrowed for the length of one call.
struct Scanline {
    uint32_t line;
    DispCnt disp;
    const uint8_t* io;
    const uint8_t* vram;
    const uint8_t* oam;
    const uint8_t* pal;
    BldCnt bld;
    // Six bits per column: 0 to 3 let BG0 to BG3 show, 4 lets objects show, 5 allows colour
    // effects.
    std::array<uint8_t, kScreenWidth> window{};
    std::array<LayerPixel, kScreenWidth> top{};
    std::array<LayerPixel, kScreenWidth> below{};

    uint16_t io16(uint32_t offset) const { return load_le16(io + offset); }
    uint16_t bg_colour(uint32_t index) const { return load_le16(pal + index * 2); }
    // Object colours follow the 256 background entries of two bytes each.
    uint16_t obj_colour(uint32_t index) const { return load_le16(pal + 512 + index * 2); }

    // Keeps the nearest two pixels. With key 384 on top and the backdrop below, key 261 moves 384
    // to below and drops the backdrop, while key 640 replaces just the backdrop. On a tie the
    // pixel already there stays.
    void place(uint32_t x, const LayerPixel& p) {
        if (p.key < top[x].key) {
            below[x] = top[x];
            top[x] = p;
        } else if (p.key < below[x].key) {
            below[x] = p;
        }
    }
};

// ---- objects ----

// Calls fn(screen x, texel x, texel y) for each column of the object's box on this line whose
// texel lies inside the object, straight from the formulas, column by column.
template <typename Fn>
void for_each_reference_texel(const Scanline& s, const ObjShape& o, Fn&& fn) {
    const int32_t dy = static_cast<int32_t>(s.line) - o.y;
    if (dy < 0 || dy >= o.box_h) return;
    // A group's four parameters are spread over 32 bytes of OAM, each in the last halfword of an
    // 8-byte object entry. They are signed 8.8 numbers, hence the int16_t casts before widening.
    const uint8_t* group = s.oam + o.attr.affine_group() * 32;
    const int32_t pa = static_cast<int16_t>(load_le16(group + 6));
    const int32_t pb = static_cast<int16_t>(load_le16(group + 14));
    const int32_t pc = static_cast<int16_t>(load_le16(group + 22));
    const int32_t pd = static_cast<int16_t>(load_le16(group + 30));
    for (int32_t i = 0; i < o.box_w; ++i) {
        const int32_t sx = o.x + i;
        if (sx < 0 || sx >= static_cast<int32_t>(kScreenWidth)) continue;
        int32_t tx = 0, ty = 0;
        if (o.attr.affine()) {
            // Offsets are taken from the centre of the box and mapped to the centre of the object.
            // A 16-wide object in a 32-wide box with pa = 256 gives tx = 8 + u, so box columns 8
            // to 23 pass the range test and the rest are skipped.
            const int32_t u = i - o.box_w / 2, v = dy - o.box_h / 2;
            tx = o.w / 2 + ((pa * u + pb * v) >> 8);
            ty = o.h / 2 + ((pc * u + pd * v) >> 8);
            if (tx < 0 || ty < 0 || tx >= o.w || ty >= o.h) continue;
        } else {
            // Flips apply just here: in an affine object the same attribute bits belong to the
            // group number. With w = 32 and hflip, column 0 reads texel 31.
            tx = o.attr.hflip() ? o.w - 1 - i : i;
            ty = o.attr.vflip() ? o.h - 1 - dy : dy;
        }
        fn(sx, tx, ty);
    }
}

// Opaque texels mark the mask and transparent ones leave it alone, so the window takes the shape
// of the artwork, not of the box. Marks are never cleared, so the order of objects has no effect.
void mark_obj_window_scanline(const Scanline& s, std::array<uint8_t, kScreenWidth>& mask) {
    for (int32_t index = 127; index >= 0; --index) {
        ObjShape o{};
        if (!load_obj_shape(s, static_cast<uint32_t>(index), o) || o.attr.mode() != obj_mode::kWindow) continue;
        for_each_reference_texel(s, o, [&](int32_t sx, int32_t tx, int32_t ty) {
            if (obj_texel_opaque(s, o, tx, ty)) mask[sx] = 1;
        });
    }
}

void draw_objects(Scanline& s) {
    const uint8_t second = (s.bld.second_targets() & kTargetObjBit) ? 1 : 0;
    for (int32_t index = 127; index >= 0; --index) {
        ObjShape o{};
        if (!load_obj_shape(s, static_cast<uint32_t>(index), o)) continue;
        const uint32_t mode = o.attr.mode();
        // Window objects give a shape and no pixels of their own; mode 3 is not a drawable mode.
        if (mode == obj_mode::kWindow || mode == 3) continue;
        const bool semi = mode == obj_mode::kSemiTransparent;
        // The index breaks ties inside a priority, lower in front: object 5 at priority 1 has key
        // 261, object 6 has 262.
        const int32_t key = static_cast<int32_t>(o.attr.priority() * 256) + index;
        for_each_reference_texel(s, o, [&](int32_t sx, int32_t tx, int32_t ty) {
            const uint8_t win = s.window[sx];
            if (!(win & kWinObjBit)) return;
            const uint32_t colour_index = obj_texel_index(s, o, tx, ty);
            // Index 0 is transparent and must not reach place, where it would hide the layers
            // behind it.
            if (colour_index == 0) return;
            LayerPixel p;
            p.colour = s.obj_colour(colour_index);
            p.key = key;
            p.layer = kLayerObj;
            p.first_target = (semi && (win & kWinEffectsBit)) ? 1 : 0;
            p.second_target = second;
            p.opaque = 1;
            s.place(static_cast<uint32_t>(sx), p);
        });
    }
}

// ---- windows ----

// Column by column: WIN0 over WIN1 over the OBJ window over the outside.
void combine_window_mask(Scanline& s, const std::array<uint8_t, kScreenWidth>& obj_window) {
    const auto line = static_cast<uint32_t>(s.line);
    const WindowSpan win0 =
        window_span(s.disp.win0(), WindowRange{s.io16(ppu_io::kWin0H)}, WindowRange{s.io16(ppu_io::kWin0V)}, line);
    const WindowSpan win1 =
        window_span(s.disp.win1(), WindowRange{s.io16(ppu_io::kWin1H)}, WindowRange{s.io16(ppu_io::kWin1V)}, line);
    const uint16_t win_in = s.io16(ppu_io::kWinIn);
    const uint16_t win_out = s.io16(ppu_io::kWinOut);
    for (uint32_t x = 0; x < kScreenWidth; ++x) {
        // Each register holds two masks. The low byte of WININ serves WIN0 and the high byte WIN1;
        // the low byte of WINOUT serves the outside and the high byte the OBJ window. The first
        // match decides alone, and masks are not merged where windows overlap.
        uint32_t mask = win_out;
        if (win0.contains(x)) {
            mask = win_in;
        } else if (win1.contains(x)) {
            mask = win_in >> 8;
        } else if (obj_window[x]) {
            mask = win_out >> 8;
        }
        s.window[x] = static_cast<uint8_t>(mask & 0x3F);
    }
}

void build_window_mask(Scanline& s) {
    if (!s.disp.any_window()) {
        // With no window enabled all layers and effects are allowed everywhere, whatever WININ and
        // WINOUT hold.
        s.window.fill(0x3F);
        return;
    }
    std::array<uint8_t, kScreenWidth> obj_window{};
    // If the OBJ window is off the mask stays zero, and combine_window_mask then falls through to
    // the outside value.
    if (s.disp.obj_window()) mark_obj_window_scanline(s, obj_window);
    combine_window_mask(s, obj_window);
}

// ---- backgrounds ----

void fill_backdrop(Scanline& s) {
    // Writes top without comparing keys, so it has to run before the other layers or it would
    // erase them, and after the window mask, whose effects bit it reads.
    const uint16_t colour = s.bg_colour(0);
    const bool first = s.bld.first_targets() & kTargetBackdropBit;
    const uint8_t second = (s.bld.second_targets() & kTargetBackdropBit) ? 1 : 0;
    for (uint32_t x = 0; x < kScreenWidth; ++x) {
        LayerPixel& p = s.top[x];
        p.colour = colour;
        p.key = kBackdropKey;
        p.layer = kLayerBackdrop;
        p.first_target = (first && (s.window[x] & kWinEffectsBit)) ? 1 : 0;
        p.second_target = second;
        p.opaque = 1;
    }
}

// The caller has already checked that the window shows layer n at x and that the texel is not
// transparent; just the effects bit is tested here.
void place_bg_pixel(Scanline& s, uint32_t n, uint32_t x, int32_t key, uint16_t colour) {
    LayerPixel p;
    p.colour = colour;
    p.key = key;
    p.layer = static_cast<uint8_t>(n);
    p.first_target = ((s.window[x] & kWinEffectsBit) && ((s.bld.first_targets() >> n) & 1u)) ? 1 : 0;
    p.second_target = (s.bld.second_targets() >> n) & 1u;
    p.opaque = 1;
    s.place(x, p);
}

// Adding 128 puts a background behind every object of its own priority. At priority 1 object 127
// has key 383, BG0 384 and BG3 387, so lower-numbered backgrounds win ties.
int32_t bg_key(BgCnt cnt, uint32_t n) { return static_cast<int32_t>(cnt.priority() * 256 + 128 + n); }

// BG palette index of a text-background texel at map position (u, y); 0 is transparent.
uint32_t text_texel_index(const uint8_t* vram, BgCnt cnt, uint16_t entry, uint32_t u, uint32_t y) {
    const uint32_t tile = entry & 0x3FFu;
    // Flips mirror inside the 8 x 8 tile: row 2 becomes row 5.
    const uint32_t row = (entry & 0x0800) ? 7 - y % 8 : y % 8;
    const uint32_t col = (entry & 0x0400) ? 7 - u % 8 : u % 8;
    if (cnt.colour256()) {
        const uint32_t addr = cnt.char_base() + tile * 64 + row * 8 + col;
        return addr < kVramBytes ? vram[addr] : 0;
    }
    // Two texels share a byte, the left one in the low nibble.
    const uint32_t addr = cnt.char_base() + tile * 32 + row * 4 + col / 2;
    if (addr >= kVramBytes) return 0;
    const uint32_t nibble = (col & 1) ? vram[addr] >> 4 : vram[addr] & 15u;
    // Nibble 0 is transparent in each bank, so it is tested before the bank is added. Bank 3 with
    // nibble 5 gives index 53.
    return nibble ? (entry >> 12) * 16u + nibble : 0;
}

void draw_text_bg(Scanline& s, uint32_t n) {
    const BgCnt cnt{s.io16(ppu_io::kBgCnt + 2 * n)};
    const TextLine t = text_line(s, n, cnt);
    const int32_t key = bg_key(cnt, n);
    for (uint32_t x = 0; x < kScreenWidth; ++x) {
        if (!((s.window[x] >> n) & 1u)) continue;
        // Scrolling wraps at the map width: hofs 500 at x = 20 in a 512-wide map reads u = 8.
        const uint32_t u = (t.hofs + x) % t.width;
        const uint16_t entry = text_map_entry(s.vram, t, u);
        const uint32_t index = text_texel_index(s.vram, cnt, entry, u, t.y);
        if (index != 0) place_bg_pixel(s, n, x, key, s.bg_colour(index));
    }
}

// Start of the line in 8.8 texel coordinates: reference point + line * (PB, PD).
void affine_line_start(const Scanline& s, const BgAffine& a, int32_t& x, int32_t& y) {
    x = sign_extend28(a.x + s.line * static_cast<uint32_t>(a.pb));
    y = sign_extend28(a.y + s.line * static_cast<uint32_t>(a.pd));
}

void draw_affine_bg(Scanline& s, uint32_t n) {
    const BgCnt cnt{s.io16(ppu_io::kBgCnt + 2 * n)};
    const BgAffine a = load_bg_affine(s.io, n);
    const int32_t size = 128 << cnt.size();
    const int32_t key = bg_key(cnt, n);
    int32_t x = 0, y = 0;
    affine_line_start(s, a, x, y);
    // The step sits in the loop header so that columns skipped with continue still advance the
    // texel position.
    for (uint32_t col = 0; col < kScreenWidth; ++col, x += a.pa, y += a.pc) {
        if (!((s.window[col] >> n) & 1u)) continue;
        int32_t tx = x >> 8;
        int32_t ty = y >> 8;
        if (cnt.affine_wrap()) {
            // The size is a power of two, so the mask wraps negative positions as well: -1 in a
            // 128-wide map becomes 127.
            tx &= size - 1;
            ty &= size - 1;
        } else if (tx < 0 || ty < 0 || tx >= size || ty >= size) {
            continue;
        }
        const uint32_t utx = static_cast<uint32_t>(tx);
        const uint32_t uty = static_cast<uint32_t>(ty);
        // Affine maps hold one byte per tile in a single square grid, with no flip or bank bits,
        // and their tiles take 64 bytes each.
        const uint32_t tile = s.vram[cnt.screen_base() + (uty / 8) * static_cast<uint32_t>(size / 8) + utx / 8];
        const uint32_t index = s.vram[cnt.char_base() + tile * 64 + (uty % 8) * 8 + utx % 8];
        if (index != 0) place_bg_pixel(s, n, col, key, s.bg_colour(index));
    }
}

void draw_bitmap_bg(Scanline& s) {
    // Valid for modes 3 to 5 alone, as the mode is used as an index from 3.
    const BitmapLayout& layout = kBitmapLayouts[s.disp.mode() - 3];
    const uint32_t frame = (layout.pages && s.disp.frame_select()) ? 0xA000 : 0;
    const BgCnt cnt{s.io16(ppu_io::kBgCnt + 4)};
    const BgAffine a = load_bg_affine(s.io, 2);
    const int32_t key = bg_key(cnt, 2);
    int32_t x = 0, y = 0;
    affine_line_start(s, a, x, y);
    for (uint32_t col = 0; col < kScreenWidth; ++col, x += a.pa, y += a.pc) {
        if (!(s.window[col] & 4u)) continue;
        const int32_t tx = x >> 8;
        const int32_t ty = y >> 8;
        if (tx < 0 || ty < 0 || tx >= layout.width || ty >= layout.height) continue;
        // At x = 10, y = 2 a 240-wide bitmap gives pixel 490, which is byte 980 at two bytes a
        // pixel.
        const uint32_t pixel = static_cast<uint32_t>(ty * layout.width + tx);
        const uint32_t addr = frame + pixel * layout.bytes_per_pixel;
        if (addr + layout.bytes_per_pixel > kVramBytes) continue;
        // Two-byte pixels are direct colours and have no transparent value; one-byte pixels are
        // palette indices, where 0 is transparent.
        if (layout.bytes_per_pixel == 2) {
            place_bg_pixel(s, 2, col, key, load_le16(s.vram + addr));
        } else if (s.vram[addr] != 0) {
            place_bg_pixel(s, 2, col, key, s.bg_colour(s.vram[addr]));
        }
    }
}

void draw_backgrounds(Scanline& s) {
    const BgKind* kinds = kModeLayers[s.disp.mode()];
    for (int32_t n = 3; n >= 0; --n) {
        const uint32_t bg = static_cast<uint32_t>(n);
        if (!s.disp.bg_enabled(bg)) continue;
        // The mode decides how each background is drawn, so an enabled background that the mode
        // lacks is skipped.
        switch (kinds[bg]) {
            case BgKind::kText: draw_text_bg(s, bg); break;
            case BgKind::kAffine: draw_affine_bg(s, bg); break;
            case BgKind::kBitmap: draw_bitmap_bg(s); break;
            case BgKind::kNone: break;
        }
    }
}

// ---- colour effects and output ----

uint8_t widen5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

void compose(const Scanline& s, uint8_t* row) {
    const uint16_t alpha = s.io16(ppu_io::kBldAlpha);
    // The fields are five bits wide but weights stop at 16 sixteenths, so a stored 20 counts as
    // 16.
    const uint32_t eva = std::min<uint32_t>(alpha & 31u, 16);
    const uint32_t evb = std::min<uint32_t>((alpha >> 8) & 31u, 16);
    const uint32_t evy = std::min<uint32_t>(s.io16(ppu_io::kBldY) & 31u, 16);
    const uint32_t effect = s.bld.effect();
    for (uint32_t x = 0; x < kScreenWidth; ++x) {
        const LayerPixel& t = s.top[x];
        const LayerPixel& b = s.below[x];
        const bool t_obj = t.layer == kLayerObj;
        Channels c = expand(t.colour);
        // A semi-transparent object blends whichever effect is selected, while other pixels need
        // effect 1. The pixel below must exist and be a second target, so a bare backdrop is not
        // blended.
        if ((effect == 1 || t_obj) && t.first_target && b.opaque && b.second_target &&
            !(t_obj && b.layer == kLayerObj)) {
            c = alpha_blend(c, expand(b.colour), eva, evb);
        } else if ((effect == 2 || effect == 3) && evy != 0 && t.first_target) {
            c = effect == 2 ? brighten(c, evy) : darken(c, evy);
        }
        row[3 * x] = widen5(c.r);
        // Green loses its lowest bit before widening, to bring it to five bits like red and blue.
        row[3 * x + 1] = widen5(c.g >> 1);
        row[3 * x + 2] = widen5(c.b);
    }
}

}  // namespace

void reference_render_row(uint8_t* row, uint32_t line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                          const uint8_t* oam, const uint8_t* pal) {
    // Lines past the screen leave the row untouched.
    if (line >= kScreenHeight) return;
    const DispCnt disp{dispcnt};
    if (disp.forced_blank()) {
        // Forced blank shows white and reads none of the video memory.
        std::memset(row, 0xFF, kNativeRowBytes);
        return;
    }
    Scanline s{line, disp, io, vram, oam, pal, BldCnt{load_le16(io + ppu_io::kBldCnt)}};
    build_window_mask(s);
    fill_backdrop(s);
    draw_backgrounds(s);
    if (disp.obj_enabled()) draw_objects(s);
    compose(s, row);
}

}  // namespace kvtest
