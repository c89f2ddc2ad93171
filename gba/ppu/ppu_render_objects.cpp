// Objects of one row: which reach it, where the extended view and a mod's focus transform put
// them, the OBJ window they make and the pixels they lay over the backgrounds.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "gba/ppu/extended_view.h"
#include "gba/ppu/foreign_presentation.h"
#include "gba/ppu/ppu_scanline.h"

namespace gba::scanline {
namespace {

using namespace ppu_geometry;

bool on_line(const Scanline& s, const ObjShape& o) {
    const int32_t dy = s.line - o.y;
    return dy >= 0 && dy < o.box_h;
}

// The object's x as the extended view's providers place it; the native renderer keeps OAM's.
void resolve_x(const Scanline& s, ObjShape& o) {
    if (!s.wide) return;
    const int x9 = o.attr.a1 & 0x1FF;
    int x = x9;
    if (g_ws_obj_attr_x_provider &&
        g_ws_obj_attr_x_provider(static_cast<int>(o.index), o.attr.a0, o.attr.a1, o.attr.a2, &x)) {
        o.x = x;
        return;
    }
    x = x9;
    if (g_ws_obj_x_provider && g_ws_obj_x_provider(x9, &x)) o.x = x;
}

// Moves, scales or hides the object as the focus transform says; false when it is hidden.
bool apply_focus(const GbaForeignObjFocusTransform* focus, ObjShape& o) {
    const FocusObject in{o.x, o.y, o.box_w, o.box_h, o.attr.tile(), !o.attr.affine(), o.index};
    const FocusResult r = apply_foreign_obj_focus(focus, in);
    if (r.action == FocusAction::kHidden) return false;
    o.x = r.x;
    o.y = r.y;
    if (r.scale != 256) scale_obj_shape(o, r.scale);
    return true;
}

// The native columns a wide row shows objects in: the whole row, or the picture alone.
struct ObjColumns {
    int32_t lo, hi;
};

ObjColumns obj_columns(const Scanline& s) {
    if (!s.wide || g_ws_obj_native_clip) return ObjColumns{0, static_cast<int32_t>(kScreenWidth)};
    return ObjColumns{-s.left, static_cast<int32_t>(s.width) - s.left};
}

// An object's texels along this line: texel (x >> 8, y >> 8) at box column `from`, stepping
// (dx, dy) a column up to box column `to`. Affine objects and regular ones at their own size
// walk alike.
struct ObjWalk {
    int32_t from, to, x, y, dx, dy;
};

// An affine object's walk over box columns [first, end) of box row dy: the texel position of
// box column 0 stepped by (PA, PC), clipped to exactly the columns whose texel lies inside the
// object.
[[gnu::always_inline]] inline ObjWalk affine_walk(const ObjShape& o, int32_t dy, ColumnRange box) {
    const int32_t x0 = o.tx0 + o.pb * dy;
    const int32_t y0 = o.ty0 + o.pd * dy;
    ColumnRange run = steps_inside(o.pa, x0, o.w * 256, box);
    run = steps_inside(o.pc, y0, o.h * 256, run);
    return ObjWalk{run.first, run.end, x0 + o.pa * run.first, y0 + o.pc * run.first, o.pa, o.pc};
}

// A regular object's walk; false for one the focus transform scales, whose texels do not step
// evenly.
bool obj_walk(const Scanline& s, const ObjShape& o, ObjColumns columns, ObjWalk* walk) {
    const int32_t dy = s.line - o.y;
    const int32_t first = std::max(0, columns.lo - o.x);
    const int32_t end = std::min(o.box_w, columns.hi - o.x);
    if (dy < 0 || dy >= o.box_h) {
        *walk = ObjWalk{};
        return true;
    }
    if (o.box_w != o.w || o.box_h != o.h) return false;
    const int32_t ty = o.attr.vflip() ? o.h - 1 - dy : dy;
    const bool flip = o.attr.hflip();
    *walk = ObjWalk{first, end, (flip ? o.w - 1 - first : first) * 256, ty * 256, flip ? -256 : 256, 0};
    return true;
}

// An object's picture as OBJ palette indices, a row of w texels after another, decoded from
// VRAM once and used while the bytes it came from stay the same: an affine line reads its texels
// across the picture's rows, where finding each in its tile costs more than the pixel itself.
struct ObjPicture {
    // Where the texels lie; what decoding depends on besides the bytes.
    struct Key {
        uint32_t tile, row_tiles;
        int32_t w, h;
        bool c256;
    };
    static constexpr uint32_t kMaxBytes = 64 * 64;  // a 64 x 64 object in 256 colours
    Key key{};
    uint64_t attr_key = 0;  // picture_key of the objects it shows; 0 for none
    uint64_t checked = 0;  // the drawing pass that last found it current
    std::array<uint8_t, kMaxBytes> source;  // the VRAM bytes it was decoded from, row of cells by row
    std::array<uint8_t, kMaxBytes> index;
};

// A few pictures at a time: the objects of a line mostly share a handful.
struct ObjPictures {
    std::array<ObjPicture, 16> pictures;
    uint32_t next = 0;
    uint64_t pass = 0;  // one per line drawn: VRAM stays the same while a line is drawn
};
thread_local ObjPictures t_obj_pictures;

// Calls fn(offset, bytes) for the VRAM bytes of each row of cells of the object, clipped to VRAM.
template <typename Fn>
void for_each_picture_run(const ObjPicture::Key& k, Fn&& fn) {
    const uint32_t cell_bytes = k.c256 ? 64 : 32;
    const auto cells_w = static_cast<uint32_t>(k.w / 8), cells_h = static_cast<uint32_t>(k.h / 8);
    for (uint32_t cy = 0; cy < cells_h; ++cy) {
        const uint32_t start = kObjTileBase + (k.tile + cy * k.row_tiles) * 32;
        const uint32_t end = std::min(start + cells_w * cell_bytes, kVramBytes);
        fn(start, start < end ? end - start : 0);
    }
}

bool picture_current(const ObjPicture& p, const uint8_t* vram) {
    uint32_t at = 0;
    bool same = true;
    for_each_picture_run(p.key, [&](uint32_t start, uint32_t bytes) {
        same = same && std::memcmp(p.source.data() + at, vram + start, bytes) == 0;
        at += bytes;
    });
    return same;
}

void build_picture(ObjPicture& p, const uint8_t* vram, const ObjTexelLayout& layout) {
    uint32_t at = 0;
    for_each_picture_run(p.key, [&](uint32_t start, uint32_t bytes) {
        std::memcpy(p.source.data() + at, vram + start, bytes);
        at += bytes;
    });
    for (int32_t ty = 0; ty < p.key.h; ++ty)
        for (int32_t tx = 0; tx < p.key.w; ++tx)
            p.index[static_cast<size_t>(ty * p.key.w + tx)] =
                static_cast<uint8_t>(obj_texel_index(vram, layout, tx, ty));
}

// The attribute bits an object's picture is decoded from, in one word: its tile, in 16 colours
// its bank, its shape, size and colours; the mapping joins them per line.
uint64_t picture_bits(const ObjAttr& a) {
    const uint32_t tile = a.colour256() ? a.tile() : a.a2 & 0xF3FFu;
    return tile | uint64_t{a.a0 & 0xE000u} << 16 | uint64_t{a.a1 & 0xC000u} << 20 | uint64_t{1} << 63;
}

uint64_t picture_key(const Scanline& s, const ObjShape& o) { return o.picture_bits | uint64_t{s.disp.obj_1d()} << 40; }

// The object's picture as it stands in VRAM now, found among those kept or decoded.
const ObjPicture& find_picture(const Scanline& s, const ObjShape& o, uint64_t key) {
    ObjPictures& all = t_obj_pictures;
    const ObjTexelLayout l = obj_texel_layout(s, o);
    for (uint32_t i = 0; i < all.pictures.size(); ++i) {
        ObjPicture& p = all.pictures[i];
        if (p.attr_key != key) continue;
        if (p.checked != all.pass) {
            if (!picture_current(p, s.vram)) build_picture(p, s.vram, l);
            p.checked = all.pass;
        }
        return p;
    }
    ObjPicture& p = all.pictures[all.next];
    all.next = (all.next + 1) % all.pictures.size();
    p.key = ObjPicture::Key{l.tile, l.row_tiles, o.w, o.h, l.c256};
    p.attr_key = key;
    build_picture(p, s.vram, l);
    p.checked = all.pass;
    return p;
}

// The picture found last while one line's objects are drawn, which the objects that follow it
// mostly share: VRAM stays the same over the line, and no other picture was found since.
struct LastPicture {
    uint64_t key = 0;  // no object's
    const uint8_t* index = nullptr;
};

[[gnu::always_inline]] inline const uint8_t* obj_picture(const Scanline& s, const ObjShape& o, LastPicture& last) {
    const uint64_t key = picture_key(s, o);
    if (key != last.key) last = LastPicture{key, find_picture(s, o, key).index.data()};
    return last.index;
}

// Entry `index` of the OBJ palette in one host load: the compiler does not fold the two byte loads
// of load_le16 into one in a pixel loop.
[[gnu::always_inline]] inline uint16_t obj_palette_entry(const uint8_t* colours, uint32_t index) {
    uint16_t c = 0;
    std::memcpy(&c, colours + 2 * size_t{index}, 2);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    c = __builtin_bswap16(c);
#endif
    return c;
}

// Each byte of a 16-colour tile row as the OBJ palette indices of its two texels, left one in the
// low byte, for each bank: index 0 stays transparent.
struct NibblePairs {
    constexpr NibblePairs() {
        for (uint32_t bank = 0; bank < 16; ++bank) {
            for (uint32_t byte = 0; byte < 256; ++byte) {
                const uint32_t lo = byte & 15u, hi = byte >> 4;
                pairs[bank * 256 + byte] =
                    static_cast<uint16_t>((lo ? bank * 16 + lo : 0) | (hi ? bank * 16 + hi : 0) << 8);
            }
        }
    }
    uint16_t pairs[16 * 256] = {};
};
constexpr NibblePairs kNibblePairs;

// Texels [first, end) of texel row ty of a regular object as OBJ palette indices, at row[tx]: a
// cell's row is read once, not once a texel. A cell past VRAM shows nothing.
template <bool C256>
void decode_obj_row_cells(const uint8_t* vram, const ObjTexelLayout& l, uint32_t ty, uint32_t first, uint32_t end,
                          uint8_t* row) {
    constexpr uint32_t kCellBytes = C256 ? 64 : 32;  // a 256-colour cell is two tile numbers
    constexpr uint32_t kRowBytes = C256 ? 8 : 4;
    uint32_t addr = kObjTileBase + (l.tile + (ty / 8) * l.row_tiles) * 32 + (ty % 8) * kRowBytes + first / 8 * kCellBytes;
    const uint16_t* pairs = kNibblePairs.pairs + l.palette_base * 16;
    for (uint8_t *out = row + first / 8 * 8, *stop = row + end; out < stop; out += 8, addr += kCellBytes) {
        if (addr >= kVramBytes) {
            std::memset(out, 0, 8);
            continue;
        }
        const uint8_t* cell = vram + addr;
        if (C256) {
            std::memcpy(out, cell, 8);
        } else {
            for (uint32_t k = 0; k < 4; ++k) std::memcpy(out + 2 * k, &pairs[cell[k]], 2);
        }
    }
}

// The texels a regular object at its own size walks, decoded into row at their texel x: the walk
// starts at w.x >> 8 and steps one texel right, or left where the object is flipped.
void decode_walked_row(const uint8_t* vram, const ObjShape& o, const ObjTexelLayout& l, const ObjWalk& w,
                       std::array<uint8_t, 64>& row) {
    const bool flip = w.dx < 0;
    const auto ty = static_cast<uint32_t>(w.y >> 8);
    const auto first = static_cast<uint32_t>(flip ? o.w - w.to : w.from);
    const auto end = static_cast<uint32_t>(flip ? o.w - w.from : w.to);
    l.c256 ? decode_obj_row_cells<true>(vram, l, ty, first, end, row.data())
           : decode_obj_row_cells<false>(vram, l, ty, first, end, row.data());
}

// An object's pixels at columns [column, end), the palette index of each from walk.texel(), the
// walk stepped a column by walk.step(): over the front two of each column, where the window mask
// lets objects show. Windowed: the mask decides where the object shows and may take part in
// effects. A key belongs to one object, so a pixel already there is in front of every pixel of
// this one or behind every one: a column whose front two (or front one, where nothing blends) are
// in front keeps them, and its texel is not read; drawn front to back, a line's objects find most
// of the columns they share with another so.
template <bool Blends, bool Windowed, typename Walk>
[[gnu::always_inline]] inline void place_object_run(Scanline& s, uint32_t column, uint32_t end, Pixel base,
                                                    Pixel first, Walk walk) {
    const uint8_t* __restrict colours = s.pal + 512;
    const uint8_t* __restrict window = s.window.data();
    Pixel* __restrict top = s.top.data();
    Pixel* __restrict below = s.below.data();
    if (!Windowed) base |= first;
#pragma GCC unroll 4
    for (; column < end; ++column, walk.step()) {
        const Pixel front = top[column];
        if (front < base && (!Blends || below[column] < base)) continue;
        const uint32_t index = walk.texel();
        if (index == 0) continue;
        Pixel p = base | obj_palette_entry(colours, index);
        if (Windowed) {
            const uint8_t win = window[column];
            if (!(win & kWinObjBit)) continue;
            if (win & kWinEffectsBit) p |= first;
        }
        if (Blends) {
            below[column] = std::min(std::max(p, front), below[column]);
            top[column] = std::min(p, front);
        } else {
            top[column] = p;  // the front pixel is behind it
        }
    }
}

// A regular object's decoded row walked one texel a column, forwards or, flipped, backwards.
struct RowTexels {
    const uint8_t* texels;
    ptrdiff_t tx, dir;
    uint32_t texel() const { return texels[tx]; }
    void step() { tx += dir; }
};

// A regular object at its own size along its walk: its row decoded, then walked.
template <bool Blends>
void draw_regular_row(Scanline& s, const ObjShape& o, const ObjTexelLayout& l, ObjWalk w, Pixel base, Pixel first) {
    if (w.to <= w.from) return;
    std::array<uint8_t, 64> row;
    decode_walked_row(s.vram, o, l, w, row);
    const RowTexels walk{row.data(), w.x >> 8, w.dx < 0 ? -1 : 1};
    const auto column = static_cast<uint32_t>(o.x + w.from + s.left);
    const uint32_t end = column + static_cast<uint32_t>(w.to - w.from);
    s.windowless ? place_object_run<Blends, false>(s, column, end, base, first, walk)
                 : place_object_run<Blends, true>(s, column, end, base, first, walk);
}

// An affine object's decoded picture walked from a packed texel position. The walk keeps each
// texel coordinate (8.8) below 64 * 256 and at least 0, so both fit one word, y above x: one add
// steps both, the x half never borrowing from or carrying into the y half.
struct PictureTexels {
    const uint8_t* picture;
    int64_t at, delta;
    uint32_t shift;  // log2 of the picture's width
    uint32_t texel() const { return picture[((at >> 24) << shift) + (at >> 8 & 0xFF)]; }
    void step() { at += delta; }
};

template <bool Blends>
void draw_affine_picture(Scanline& s, const ObjShape& o, const uint8_t* __restrict picture, ObjWalk w, Pixel base,
                         Pixel first) {
    const PictureTexels walk{picture, int64_t{w.y} * 65536 + w.x, int64_t{w.dy} * 65536 + w.dx,
                             static_cast<uint32_t>(__builtin_ctz(static_cast<uint32_t>(o.w)))};
    const auto column = static_cast<uint32_t>(o.x + w.from + s.left);
    const uint32_t end = column + static_cast<uint32_t>(w.to - w.from);
    s.windowless ? place_object_run<Blends, false>(s, column, end, base, first, walk)
                 : place_object_run<Blends, true>(s, column, end, base, first, walk);
}

// An affine object on this line (taken only once it reaches it): a line of its box that
// crosses none of its texels costs only the finding of that.
template <bool Blends>
void draw_affine_object(Scanline& s, const ObjShape& o, Pixel base, Pixel first, ObjColumns columns,
                        LastPicture& last) {
    const ColumnRange box{std::max(0, columns.lo - o.x), std::min(o.box_w, columns.hi - o.x)};
    const ObjWalk walk = affine_walk(o, s.line - o.y, box);
    if (walk.to <= walk.from) return;
    draw_affine_picture<Blends>(s, o, obj_picture(s, o, last), walk, base, first);
}

// The bits an object draws with that its attributes alone decide.
void prepare_shape(ObjShape& o) {
    const uint32_t key = o.attr.priority() * 256 + o.index;
    o.pixel_base = (key << kKeyShift) | (kLayerObj << kLayerShift) | kOpaque;
    o.pixel_first = o.attr.mode() == obj_mode::kSemiTransparent ? kFirstTarget : 0;
    o.picture_bits = picture_bits(o.attr);
}

template <bool Blends>
void draw_object(Scanline& s, const ObjShape& o, Pixel second, ObjColumns columns, LastPicture& last) {
    const Pixel first = o.pixel_first;
    const Pixel base = o.pixel_base | second;
    if (o.attr.affine()) {
        draw_affine_object<Blends>(s, o, base, first, columns, last);
        return;
    }
    const ObjTexelLayout layout = obj_texel_layout(s, o);
    ObjWalk walk{};
    if (obj_walk(s, o, columns, &walk)) {
        draw_regular_row<Blends>(s, o, layout, walk, base, first);
        return;
    }
    for_each_obj_texel_in(s, o, columns.lo, columns.hi, [&](int32_t sx, int32_t tx, int32_t ty) {
        const uint32_t x = static_cast<uint32_t>(sx + s.left);
        const uint8_t win = s.window[x];
        if (!(win & kWinObjBit)) return;
        const uint32_t colour_index = obj_texel_index(s.vram, layout, tx, ty);
        if (colour_index == 0) return;
        s.place<Blends>(x, base | s.obj_colour(colour_index) | ((win & kWinEffectsBit) ? first : 0));
    });
}

bool valid_margin_run(int start, int count) {
    constexpr int kMax = static_cast<int>(kMaxRowWidth);
    return count >= 1 && count <= kMax && start >= -kMax && start <= kMax;
}

// The objects OAM shows, from index 0 up to 127, decoded once for every line drawn while OAM
// and the bitmap modes' rule stay as they were: a line asks only which of them reach it. Once
// OAM has stayed the same for some lines, each line's list of the objects that reach it is kept
// too: OAM rewritten every few lines never pays for lists it would not use.
struct OamShapes {
    std::array<uint8_t, 128 * 8> oam;
    std::array<ObjShape, 128> shapes;
    uint32_t count = 0;
    bool bitmap_mode = false;
    bool built = false;
    bool listed = false;
    uint32_t same_lines = 0;  // lines drawn since OAM was decoded
    std::array<std::array<uint8_t, 128>, kScreenHeight> line_shapes;  // indices into shapes
    std::array<uint8_t, kScreenHeight> line_counts;
    std::array<uint8_t, kScreenHeight> line_kinds;  // kLineWindow, kLineSemi: what reaches the line
};
thread_local OamShapes t_oam_shapes;
constexpr uint32_t kLinesBeforeListing = 8;
constexpr uint8_t kLineWindow = 1;  // an OBJ window object
constexpr uint8_t kLineSemi = 2;    // a semi-transparent object

// The box rows of an object that can show a texel. An affine object's lie between the box rows
// its matrix takes its picture's corners to, widened by a row for the rounding of the division;
// a matrix that folds the picture onto a line leaves every row.
ColumnRange texel_rows(const ObjShape& o) {
    const ColumnRange all{0, o.box_h};
    const int64_t det = int64_t{o.pa} * o.pd - int64_t{o.pb} * o.pc;
    if (!o.attr.affine() || det == 0) return all;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const int64_t x : {int64_t{0}, int64_t{o.w} * 256}) {
        for (const int64_t y : {int64_t{0}, int64_t{o.h} * 256}) {
            // Box column i and row dy reach texel position (x, y) where PA i + PB dy = x - tx0 and
            // PC i + PD dy = y - ty0.
            const double dy = static_cast<double>(o.pa * (y - o.ty0) - o.pc * (x - o.tx0)) / static_cast<double>(det);
            lo = std::min(lo, dy);
            hi = std::max(hi, dy);
        }
    }
    const double rows = o.box_h;
    return ColumnRange{static_cast<int32_t>(std::clamp(std::floor(lo) - 1, 0.0, rows)),
                       static_cast<int32_t>(std::clamp(std::floor(hi) + 2, 0.0, rows))};
}

// Each line's objects listed front to back, by priority and then index, so that most of the
// pixels an object shares with another are found covered before its texels are read; an affine
// object only on the rows it can show a texel on.
void list_line_shapes(OamShapes& o) {
    o.line_counts.fill(0);
    o.line_kinds.fill(0);
    for (uint32_t k = 0; k < 4 * o.count; ++k) {
        const uint32_t i = k % o.count;
        const ObjShape& shape = o.shapes[i];
        const uint32_t mode = shape.attr.mode();
        if (shape.attr.priority() != k / o.count || mode == 3) continue;
        const uint8_t kind = mode == obj_mode::kWindow ? kLineWindow : mode == obj_mode::kSemiTransparent ? kLineSemi : 0;
        const ColumnRange rows = texel_rows(shape);
        const int32_t first = std::max(shape.y + rows.first, 0);
        const int32_t end = std::min(shape.y + rows.end, static_cast<int32_t>(kScreenHeight));
        for (int32_t line = first; line < end; ++line) {
            const auto at = static_cast<size_t>(line);
            o.line_shapes[at][o.line_counts[at]++] = static_cast<uint8_t>(i);
            o.line_kinds[at] |= kind;
        }
    }
    o.listed = true;
}

const OamShapes& oam_shapes(const Scanline& s) {
    OamShapes& o = t_oam_shapes;
    const bool bitmap_mode = s.disp.bitmap_mode();
    if (o.built && o.bitmap_mode == bitmap_mode && std::memcmp(o.oam.data(), s.oam, o.oam.size()) == 0) {
        if (!o.listed && ++o.same_lines >= kLinesBeforeListing) list_line_shapes(o);
        return o;
    }
    std::memcpy(o.oam.data(), s.oam, o.oam.size());
    o.count = 0;
    for (uint32_t index = 0; index < 128; ++index) {
        ObjShape& shape = o.shapes[o.count];
        if (!load_obj_shape(s, index, shape)) continue;
        prepare_shape(shape);
        ++o.count;
    }
    o.bitmap_mode = bitmap_mode;
    o.built = true;
    o.listed = false;
    o.same_lines = 0;
    return o;
}

[[gnu::always_inline]] inline void take_line_object(const Scanline& s, const ObjShape& shape,
                                                  const GbaForeignObjFocusTransform* focus, bool focused,
                                                  LineObjects& objects) {
    const uint32_t mode = shape.attr.mode();
    if (mode == obj_mode::kWindow) {
        if (on_line(s, shape)) objects.window[objects.window_count++] = shape;
        return;
    }
    if (mode == 3) return;
    // The focus transform moves objects onto or off the line, so it is applied before the test.
    if (!focused && !on_line(s, shape)) return;
    const ObjShape* drawn = &shape;
    if (s.wide || focused) {
        ObjShape& o = objects.moved[objects.drawn_count];  // copied only once it reaches the line
        o = shape;
        resolve_x(s, o);
        if (focused && (!apply_focus(focus, o) || !on_line(s, o))) return;
        drawn = &o;
    }
    objects.semi_transparent |= mode == obj_mode::kSemiTransparent;
    objects.drawn[objects.drawn_count++] = drawn;
}

}  // namespace

void collect_line_objects(const Scanline& s, LineObjects& objects) {
    const GbaForeignObjFocusTransform* focus = foreign_presentation_internal::obj_focus();
    const bool focused = s.disp.obj_enabled() && valid_foreign_obj_focus(focus);
    const OamShapes& oam = oam_shapes(s);
    if (oam.listed && !focused && s.visible()) {
        const auto line = static_cast<size_t>(s.line);
        // Without an OBJ window object or a move, every listed object is drawn where OAM puts it.
        if (!s.wide && !(oam.line_kinds[line] & kLineWindow)) {
            const uint32_t count = oam.line_counts[line];
            for (uint32_t k = 0; k < count; ++k) objects.drawn[k] = &oam.shapes[oam.line_shapes[line][k]];
            objects.drawn_count = count;
            objects.semi_transparent = oam.line_kinds[line] & kLineSemi;
            return;
        }
        for (uint32_t k = 0; k < oam.line_counts[line]; ++k)
            take_line_object(s, oam.shapes[oam.line_shapes[line][k]], focus, focused, objects);
        return;
    }
    for (uint32_t i = 0; i < oam.count; ++i) take_line_object(s, oam.shapes[i], focus, focused, objects);
}

// The columns an affine object's opaque texels mark in the OBJ window, from its picture.
void mark_affine_picture(const ObjShape& o, const uint8_t* picture, ObjWalk w, uint8_t* mask) {
    const auto shift = static_cast<uint32_t>(__builtin_ctz(static_cast<uint32_t>(o.w)));
    int32_t x = w.x, y = w.y;
    for (int32_t i = w.from; i < w.to; ++i, x += w.dx, y += w.dy) {
        if (picture[(static_cast<uint32_t>(y >> 8) << shift) + static_cast<uint32_t>(x >> 8)] != 0) mask[o.x + i] = 1;
    }
}

// The same for a regular object at its own size, from its decoded row.
void mark_regular_row(const Scanline& s, const ObjShape& o, ObjWalk w, uint8_t* mask) {
    if (w.to <= w.from) return;
    std::array<uint8_t, 64> row;
    decode_walked_row(s.vram, o, obj_texel_layout(s, o), w, row);
    const int32_t step = w.dx < 0 ? -1 : 1;
    for (int32_t i = w.from, tx = w.x >> 8; i < w.to; ++i, tx += step) {
        if (row[static_cast<size_t>(tx)] != 0) mask[o.x + i] = 1;
    }
}

void mark_obj_window_scanline(const Scanline& s, const LineObjects& objects, uint8_t* mask) {
    ++t_obj_pictures.pass;
    constexpr ObjColumns kNative{0, static_cast<int32_t>(kScreenWidth)};
    LastPicture last;
    for (uint32_t i = 0; i < objects.window_count; ++i) {
        const ObjShape& o = objects.window[i];
        if (o.attr.affine()) {
            const ColumnRange box{std::max(0, kNative.lo - o.x), std::min(o.box_w, kNative.hi - o.x)};
            const ObjWalk walk = affine_walk(o, s.line - o.y, box);
            if (walk.to > walk.from) mark_affine_picture(o, obj_picture(s, o, last), walk, mask);
            continue;
        }
        ObjWalk walk{};
        if (obj_walk(s, o, kNative, &walk)) {
            mark_regular_row(s, o, walk, mask);
            continue;
        }
        const ObjTexelLayout layout = obj_texel_layout(s, o);
        for_each_obj_texel(s, o, [&](int32_t sx, int32_t tx, int32_t ty) {
            if (obj_texel_index(s.vram, layout, tx, ty) != 0) mask[sx] = 1;
        });
    }
}

namespace {

template <bool Blends>
void draw_line_objects(Scanline& s, const LineObjects& objects, Pixel second, ObjColumns columns) {
    LastPicture last;
    for (uint32_t i = 0; i < objects.drawn_count; ++i) draw_object<Blends>(s, *objects.drawn[i], second, columns, last);
}

}  // namespace

void draw_objects(Scanline& s, const LineObjects& objects) {
    if (objects.drawn_count == 0) return;
    ++t_obj_pictures.pass;
    const Pixel second = (s.bld.second_targets() & kTargetObjBit) ? kSecondTarget : 0;
    const ObjColumns columns = obj_columns(s);
    s.blends ? draw_line_objects<true>(s, objects, second, columns) : draw_line_objects<false>(s, objects, second, columns);
}

// Object pixels only the game can supply, for the margins of every drawn row.
void draw_margin_objects(Scanline& s) {
    if (!s.disp.obj_enabled() || !g_ws_obj_margin_provider || g_ws_pillarbox) return;
    int start = 0;
    int count = 0;
    const WsObjMarginPixel* records = g_ws_obj_margin_provider(s.line, &start, &count);
    if (!records || !valid_margin_run(start, count)) return;
    const Pixel second = (s.bld.second_targets() & kTargetObjBit) ? kSecondTarget : 0;
    for (int k = 0; k < count; ++k) {
        const WsObjMarginPixel& r = records[k];
        const int32_t x = s.left + start + k;
        if (x < 0 || x >= static_cast<int32_t>(s.width) || !s.margin_column(static_cast<uint32_t>(x))) continue;
        if ((r.colour & 0x8000) || r.priority > 3) continue;
        const uint8_t win = s.window[static_cast<uint32_t>(x)];
        if (!(win & kWinObjBit) && !g_ws_authored_margin_layers) continue;
        const uint32_t key = r.priority * 256u + (r.order & 0x7Fu);
        const Pixel first = (r.semi_transparent && (win & kWinEffectsBit)) ? kFirstTarget : 0;
        s.place(static_cast<uint32_t>(x),
                (key << kKeyShift) | (kLayerObj << kLayerShift) | kOpaque | second | first | r.colour);
    }
}

}  // namespace gba::scanline
