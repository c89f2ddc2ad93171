#pragma once
// Layer geometry both the scanline renderer and its test reference draw from: sprite sizes, the
// layers of each mode, bitmap layouts, object texel walks and window spans. The line type needs
// line, disp, oam and vram.
#include <algorithm>
#include <array>
#include <cstdint>

#include "gba/ppu/ppu_regs.h"
#include "gba/ppu/ppu_render.h"

namespace gba::ppu_geometry {

struct SpriteSize {
    int32_t w, h;
};

// Indexed by shape * 4 + size; shape 3 is never drawn.
constexpr SpriteSize kSpriteWH[12] = {
    {8, 8},  {16, 16}, {32, 32}, {64, 64},  // square
    {16, 8}, {32, 8},  {32, 16}, {64, 32},  // horizontal
    {8, 16}, {8, 32},  {16, 32}, {32, 64},  // vertical
};

enum class BgKind : uint8_t { kNone, kText, kAffine, kBitmap };

// Background kind of BG0..BG3 per display mode.
constexpr BgKind kModeLayers[8][4] = {
    {BgKind::kText, BgKind::kText, BgKind::kText, BgKind::kText},
    {BgKind::kText, BgKind::kText, BgKind::kAffine, BgKind::kNone},
    {BgKind::kNone, BgKind::kNone, BgKind::kAffine, BgKind::kAffine},
    {BgKind::kNone, BgKind::kNone, BgKind::kBitmap, BgKind::kNone},
    {BgKind::kNone, BgKind::kNone, BgKind::kBitmap, BgKind::kNone},
    {BgKind::kNone, BgKind::kNone, BgKind::kBitmap, BgKind::kNone},
    {BgKind::kNone, BgKind::kNone, BgKind::kNone, BgKind::kNone},
    {BgKind::kNone, BgKind::kNone, BgKind::kNone, BgKind::kNone},
};

struct BitmapLayout {
    int32_t width, height;
    uint32_t bytes_per_pixel;
    bool pages;  // DISPCNT bit 4 selects the frame at 0xA000
};

constexpr BitmapLayout kBitmapLayouts[3] = {
    {240, 160, 2, false},  // mode 3
    {240, 160, 1, true},   // mode 4
    {160, 128, 2, true},   // mode 5
};

// box_w x box_h is what the object covers on the screen: its size, doubled for a double-size
// affine object, or scaled for a regular one (scale in 1/256).
struct ObjShape {
    ObjAttr attr;
    uint32_t index;
    int32_t x, y, w, h, box_w, box_h;
    int32_t scale;
    int16_t pa, pb, pc, pd;  // an affine object's matrix, read with the attributes
    // An affine object's texel position (8.8) at box column 0 of box row 0, its centre folded
    // in: box row dy starts at (tx0 + pb * dy, ty0 + pd * dy) and steps (pa, pc) a column.
    int32_t tx0, ty0;
    // What the scanline renderer draws it with, worked out once it is decoded: its pixels' bits
    // but the second target's, the first target's where it may blend, and its picture's key but
    // the tile mapping's.
    uint32_t pixel_base, pixel_first;
    uint64_t picture_bits;
};

inline void set_affine_origin(ObjShape& o) {
    const int32_t u = -(o.box_w / 2), v = -(o.box_h / 2);
    o.tx0 = o.pa * u + o.pb * v + o.w / 2 * 256;
    o.ty0 = o.pc * u + o.pd * v + o.h / 2 * 256;
}

// A regular object drawn at `scale`: (size * scale + 128) >> 8 pixels a side, at least 1.
inline int32_t scaled_obj_side(int32_t size, int32_t scale) {
    return size * scale < 384 ? 1 : (size * scale + 128) >> 8;
}

inline void scale_obj_shape(ObjShape& o, int32_t scale) {
    o.scale = scale;
    o.box_w = scaled_obj_side(o.w, scale);
    o.box_h = scaled_obj_side(o.h, scale);
    set_affine_origin(o);
}

template <typename Line>
bool load_obj_shape(const Line& s, uint32_t index, ObjShape& o) {
    o.attr = load_obj_attr(s.oam, index);
    o.index = index;
    if (o.attr.disabled() || o.attr.shape() == 3) return false;
    // Bitmap modes take the lower half of OBJ tile memory for the frame.
    if (s.disp.bitmap_mode() && o.attr.tile() < 512) return false;
    const SpriteSize size = kSpriteWH[o.attr.shape() * 4 + o.attr.size()];
    o.x = o.attr.x();
    o.y = o.attr.y();
    o.w = size.w;
    o.h = size.h;
    const int32_t scale = o.attr.double_size() ? 2 : 1;
    o.box_w = size.w * scale;
    o.box_h = size.h * scale;
    o.scale = 256;
    const uint8_t* group = s.oam + o.attr.affine_group() * 32;
    o.pa = o.attr.affine() ? static_cast<int16_t>(load_le16(group + 6)) : 256;
    o.pb = o.attr.affine() ? static_cast<int16_t>(load_le16(group + 14)) : 0;
    o.pc = o.attr.affine() ? static_cast<int16_t>(load_le16(group + 22)) : 0;
    o.pd = o.attr.affine() ? static_cast<int16_t>(load_le16(group + 30)) : 256;
    set_affine_origin(o);
    return true;
}

// Source texel of drawn pixel i of a side drawn `drawn` pixels long for a `size`-pixel object.
inline int32_t scaled_obj_texel(int32_t i, int32_t size, int32_t drawn) {
    return drawn == size ? i : ((2 * i + 1) * size) / (2 * drawn);
}

constexpr int32_t floor_div(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct ColumnRange {
    int32_t first, end;
};

// The columns i of an affine object's box whose texel coordinate size / 2 + ((p * (i - half_w) +
// c) >> 8) lies in 0..size-1: one run, as the coordinate moves by p / 256 a column.
constexpr ColumnRange affine_texel_columns(int32_t p, int32_t c, int32_t size, int32_t half_w) {
    constexpr int32_t kAll = 1 << 20;
    const int32_t lo = -(size / 2) * 256 - c;  // p * k >= lo
    const int32_t hi = (size - size / 2) * 256 - c;  // p * k < hi
    if (p == 0) return lo <= 0 && 0 < hi ? ColumnRange{-kAll, kAll} : ColumnRange{0, 0};
    if (p > 0) return ColumnRange{half_w - floor_div(-lo, p), half_w - floor_div(-hi, p)};
    const int32_t q = -p;  // -q * k >= lo, -q * k < hi
    return ColumnRange{half_w + floor_div(-hi, q) + 1, half_w + floor_div(-lo, q) + 1};
}

// Division truncates towards zero, which is the ceiling for a negative a: only a positive
// remainder rounds up. q > 0.
constexpr int32_t ceil_div(int32_t a, int32_t q) { return a / q + (a % q > 0); }

// The columns i of `within` where c + p * i lies in 0..limit-1: one run, as the value moves
// steadily. For p > 0 it is ceil(-c / p) .. ceil((limit - c) / p); a negative p walks the same
// run the other way.
[[gnu::always_inline]] inline ColumnRange steps_inside(int32_t p, int32_t c, int32_t limit, ColumnRange within) {
    if (p == 0) return c >= 0 && c < limit ? within : ColumnRange{within.first, within.first};
    const bool back = p < 0;
    const int32_t q = back ? -p : p;
    const int32_t first = ceil_div(back ? limit - c : -c, q);
    const int32_t end = ceil_div(back ? -c : limit - c, q);
    const ColumnRange r = back ? ColumnRange{1 - first, 1 - end} : ColumnRange{first, end};
    return ColumnRange{std::max(r.first, within.first), std::min(r.end, within.end)};
}

// An affine object's line: box columns [from, to) are those whose texel falls inside the
// object, and box column i shows texel (w / 2 + ((pa * (i - half_w) + row_x) >> 8),
// h / 2 + ((pc * (i - half_w) + row_y) >> 8)).
struct AffineObjLine {
    int32_t from, to;
    int32_t pa, pc, half_w, row_x, row_y;
};

// The same for box row dy, within box columns [first, end).
template <typename Line>
AffineObjLine affine_obj_line(const Line& s, const ObjShape& o, int32_t dy, int32_t first, int32_t end) {
    const uint8_t* group = s.oam + o.attr.affine_group() * 32;
    AffineObjLine l{};
    l.pa = static_cast<int16_t>(load_le16(group + 6));
    const int32_t pb = static_cast<int16_t>(load_le16(group + 14));
    l.pc = static_cast<int16_t>(load_le16(group + 22));
    const int32_t pd = static_cast<int16_t>(load_le16(group + 30));
    l.half_w = o.box_w / 2;
    l.row_x = pb * (dy - o.box_h / 2);
    l.row_y = pd * (dy - o.box_h / 2);
    // Only the columns whose texel falls inside the object are walked.
    const ColumnRange inside_x = affine_texel_columns(l.pa, l.row_x, o.w, l.half_w);
    const ColumnRange inside_y = affine_texel_columns(l.pc, l.row_y, o.h, l.half_w);
    l.from = std::max({first, inside_x.first, inside_y.first});
    l.to = std::min({end, inside_x.end, inside_y.end});
    return l;
}

// Calls fn(screen x, texel x, texel y) for every object texel on this line with lo <= screen x < hi.
template <typename Line, typename Fn>
void for_each_obj_texel_in(const Line& s, const ObjShape& o, int32_t lo, int32_t hi, Fn&& fn) {
    const int32_t dy = static_cast<int32_t>(s.line) - o.y;
    if (dy < 0 || dy >= o.box_h) return;
    const int32_t first = std::max(0, lo - o.x);
    const int32_t end = std::min(o.box_w, hi - o.x);
    if (o.attr.affine()) {
        const AffineObjLine l = affine_obj_line(s, o, dy, first, end);
        for (int32_t i = l.from; i < l.to; ++i) {
            const int32_t tx = o.w / 2 + ((l.pa * (i - l.half_w) + l.row_x) >> 8);
            const int32_t ty = o.h / 2 + ((l.pc * (i - l.half_w) + l.row_y) >> 8);
            if (tx < 0 || ty < 0 || tx >= o.w || ty >= o.h) continue;
            fn(o.x + i, tx, ty);
        }
        return;
    }
    const int32_t row = scaled_obj_texel(dy, o.h, o.box_h);
    const int32_t ty = o.attr.vflip() ? o.h - 1 - row : row;
    for (int32_t i = first; i < end; ++i) {
        const int32_t col = scaled_obj_texel(i, o.w, o.box_w);
        fn(o.x + i, o.attr.hflip() ? o.w - 1 - col : col, ty);
    }
}

// The same over the native columns 0..239.
template <typename Line, typename Fn>
void for_each_obj_texel(const Line& s, const ObjShape& o, Fn&& fn) {
    for_each_obj_texel_in(s, o, 0, static_cast<int32_t>(kScreenWidth), fn);
}

// Where one object's texels lie in OBJ tile memory: what every texel of it shares.
struct ObjTexelLayout {
    uint32_t tile;
    uint32_t row_tiles;       // tile numbers from one row of 8 texels to the next
    uint32_t tiles_per_cell;  // tile numbers per 8 x 8 cell: 2 in 256 colours
    uint32_t palette_base;    // the 16-colour bank's first index
    bool c256;
};

template <typename Line>
ObjTexelLayout obj_texel_layout(const Line& s, const ObjShape& o) {
    const bool c256 = o.attr.colour256();
    const uint32_t tiles_per_cell = c256 ? 2 : 1;
    const uint32_t row_tiles = s.disp.obj_1d() ? static_cast<uint32_t>(o.w) / 8 * tiles_per_cell : 32;
    return ObjTexelLayout{o.attr.tile(), row_tiles, tiles_per_cell, o.attr.palette() * 16, c256};
}

// OBJ palette index of a texel; 0 is transparent.
[[gnu::always_inline]] inline uint32_t obj_texel_index(const uint8_t* vram, const ObjTexelLayout& l, int32_t tx,
                                                       int32_t ty) {
    const uint32_t utx = static_cast<uint32_t>(tx);
    const uint32_t uty = static_cast<uint32_t>(ty);
    const uint32_t unit = l.tile + (uty / 8) * l.row_tiles + (utx / 8) * l.tiles_per_cell;
    const uint32_t base = kObjTileBase + unit * 32;
    if (l.c256) {
        const uint32_t addr = base + (uty % 8) * 8 + utx % 8;
        return addr < kVramBytes ? vram[addr] : 0;
    }
    const uint32_t addr = base + (uty % 8) * 4 + (utx % 8) / 2;
    if (addr >= kVramBytes) return 0;
    const uint32_t nibble = (utx & 1) ? vram[addr] >> 4 : vram[addr] & 15u;
    return nibble ? l.palette_base + nibble : 0;
}

template <typename Line>
uint32_t obj_texel_index(const Line& s, const ObjShape& o, int32_t tx, int32_t ty) {
    return obj_texel_index(s.vram, obj_texel_layout(s, o), tx, ty);
}

template <typename Line>
bool obj_texel_opaque(const Line& s, const ObjShape& o, int32_t tx, int32_t ty) {
    return obj_texel_index(s, o, tx, ty) != 0;
}

struct WindowSpan {
    bool active = false;
    uint32_t left = 0, right = 0;
    bool contains(uint32_t x) const { return active && x >= left && x < right; }
};

inline WindowSpan window_span(bool enabled, WindowRange h, WindowRange v, uint32_t line) {
    WindowSpan span;
    const uint32_t top = v.low_edge();
    const uint32_t bottom = v.high_edge();
    // A bottom edge past the screen or above the top edge runs to the end of the frame.
    const bool bottom_applies = bottom <= kScreenHeight && bottom >= top;
    span.active = enabled && line >= top && (!bottom_applies || line < bottom);
    span.left = h.low_edge();
    span.right = h.high_edge();
    if (span.right > kScreenWidth || span.right < span.left) span.right = kScreenWidth;
    return span;
}

inline void fill_window_span(uint8_t* out, const WindowSpan& span, uint8_t mask) {
    if (span.active && span.left < span.right) std::fill(out + span.left, out + span.right, mask);
}

// The window mask of a line from WIN0, WIN1, the OBJ window and the outside: bits 0-5 say which
// layers and whether effects show at each column. obj_window is null while the OBJ window is off.
template <typename Line>
void combine_window_mask_into(const Line& s, const uint8_t* obj_window, uint8_t* out) {
    const WindowSpan win0 = window_span(s.disp.win0(), WindowRange{s.io16(ppu_io::kWin0H)},
                                        WindowRange{s.io16(ppu_io::kWin0V)}, static_cast<uint32_t>(s.line));
    const WindowSpan win1 = window_span(s.disp.win1(), WindowRange{s.io16(ppu_io::kWin1H)},
                                        WindowRange{s.io16(ppu_io::kWin1V)}, static_cast<uint32_t>(s.line));
    const uint16_t win_in = s.io16(ppu_io::kWinIn);
    const uint16_t win_out = s.io16(ppu_io::kWinOut);
    // The outside and the OBJ window, then WIN1 and WIN0 over them, each over those before.
    const auto outside = static_cast<uint8_t>(win_out & 0x3F);
    const auto in_obj = static_cast<uint8_t>((win_out >> 8) & 0x3F);
    if (obj_window) {
        for (uint32_t x = 0; x < kScreenWidth; ++x) out[x] = obj_window[x] ? in_obj : outside;
    } else {
        std::fill(out, out + kScreenWidth, outside);
    }
    fill_window_span(out, win1, static_cast<uint8_t>((win_in >> 8) & 0x3F));
    fill_window_span(out, win0, static_cast<uint8_t>(win_in & 0x3F));
}

// Where a text background's line lies in its map: the map's size, the scroll, the line's texel
// row y and the offset of its row of map entries.
struct TextLine {
    uint32_t width, height, hofs, y, map_row;
};

// The same for any guest line, the rows above the picture negative.
template <typename Line>
TextLine text_line_at(const Line& s, uint32_t n, BgCnt cnt, int32_t line) {
    TextLine t;
    t.width = (cnt.size() & 1) ? 512 : 256;
    t.height = (cnt.size() & 2) ? 512 : 256;
    t.hofs = s.io16(ppu_io::kBgHofs + 4 * n) & 0x1FFu;
    const uint32_t vofs = s.io16(ppu_io::kBgVofs + 4 * n) & 0x1FFu;
    // Heights are powers of two: the mask wraps lines above the picture too.
    t.y = (vofs + static_cast<uint32_t>(line)) & (t.height - 1);
    const uint32_t lower_blocks = t.y >= 256 ? (t.width == 512 ? 2 : 1) : 0;
    t.map_row = cnt.screen_base() + lower_blocks * 2048 + ((t.y / 8) % 32) * 64;
    return t;
}

template <typename Line>
TextLine text_line(const Line& s, uint32_t n, BgCnt cnt) {
    return text_line_at(s, n, cnt, static_cast<int32_t>(s.line));
}

// The map entry for texel column u of that line.
inline uint16_t text_map_entry(const uint8_t* vram, const TextLine& t, uint32_t u) {
    return load_le16(vram + t.map_row + (u / 256) * 2048 + ((u / 8) % 32) * 2);
}

}  // namespace gba::ppu_geometry
