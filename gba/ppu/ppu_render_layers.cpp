// Backgrounds of one row: the backdrop, text, affine and bitmap layers, merged back to front.
#include <algorithm>
#include <array>
#include <cstring>

#include "gba/ppu/foreign_presentation.h"
#include "gba/ppu/ppu_scanline.h"

namespace gba::scanline {
namespace {

using namespace ppu_geometry;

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

uint32_t bg_key(BgCnt cnt, uint32_t n) { return cnt.priority() * 256 + 128 + n; }

// Background n's pixel for a texel, before the window's effects bit.
Pixel bg_base(const Scanline& s, uint32_t n, BgCnt cnt) {
    const Pixel second = ((s.bld.second_targets() >> n) & 1u) ? kSecondTarget : 0;
    return (bg_key(cnt, n) << kKeyShift) | (n << kLayerShift) | second;
}

Pixel bg_first(const Scanline& s, uint32_t n) { return ((s.bld.first_targets() >> n) & 1u) ? kFirstTarget : 0; }

// Columns [first, last) of a row.
struct ColumnSpan {
    uint32_t first = 0, last = 0;
};

// Places background n's texels over the line's window runs, where the run's mask has bit n.
// Backgrounds are drawn back to front, so a shown texel is always the new front pixel and the
// one it covers the pixel below. The first background drawn meets only the backdrop, so it lays
// the backdrop in the same pass.
// Over another background only the columns of `texels` are read: the texels outside it are
// transparent and may be left unset.
template <bool Blends, bool OverBackdrop>
void merge_background(Scanline& s, uint32_t n, BgCnt cnt, ColumnSpan texels_set) {
    const Pixel first = bg_first(s, n);
    const Pixel base = bg_base(s, n, cnt);
    const Backdrop back_of = line_backdrop(s);
    Pixel* __restrict top = s.top.data();
    Pixel* __restrict below = s.below.data();
    const Pixel* __restrict texels = s.texels.data();
    for (uint32_t r = 0; r < s.window_run_count; ++r) {
        const WindowRun run = s.window_runs[r];
        const Pixel back = back_of.at(run.win);
        if (!((run.win >> n) & 1u)) {
            if (OverBackdrop) {
                std::fill(top + run.first, top + run.end, back);
                if (Blends) std::fill(below + run.first, below + run.end, kEmpty);
            }
            continue;
        }
        const Pixel p = base | ((run.win & kWinEffectsBit) ? first : 0);
        const uint32_t from = OverBackdrop ? run.first : std::max<uint32_t>(run.first, texels_set.first);
        const uint32_t end = OverBackdrop ? run.end : std::min<uint32_t>(run.end, texels_set.last);
#pragma GCC unroll 4
        for (uint32_t x = from; x < end; ++x) {
            const Pixel texel = texels[x];
            if (OverBackdrop) {
                top[x] = texel ? p | texel : back;
                if (Blends) below[x] = texel ? back : kEmpty;
            } else if (texel) {
                if (Blends) below[x] = top[x];
                top[x] = p | texel;
            }
        }
    }
}

// Background n's texels drawn column by column through their own gate, which is set wherever a
// texel shows; the backdrop is already laid.
void merge_gated_columns(Scanline& s, uint32_t n, BgCnt cnt) {
    const Pixel first = bg_first(s, n);
    const Pixel base = bg_base(s, n, cnt);
    for (uint32_t x = 0; x < s.width; ++x) {
        const Pixel texel = s.texels[x];
        if (!texel) continue;
        if (s.blends) s.below[x] = s.top[x];
        s.top[x] = base | texel | ((s.gate[x] & kWinEffectsBit) ? first : 0);
    }
}

// Where a background's texels go and what they look like there. Passed by value and held apart
// from the line, so that writing texels does not make the compiler read its fields again.
struct TexelOut {
    Pixel* out;
    const Pixel* of_index;   // the texel of each BG palette index
    const Pixel* of_nibble;  // the texel of each 16-colour bank's 4-bit index
    Pixel opaque;           // added to every colour
    Pixel transparent;      // for palette index 0 and for texels off the layer
    uint32_t count;         // columns of the row

    Pixel texel(uint32_t index) const { return of_index[index]; }
    Pixel direct(uint16_t colour) const { return opaque | colour; }
};

// Rows are drawn one at a time and most draw with the palette of the row before, so the texels
// outlive the row, one set for each of the few ways a row's backgrounds draw them; checking the
// palette costs far less than building them.
constexpr size_t kPaletteTexelSets = 4;
thread_local std::array<PaletteTexels, kPaletteTexelSets> t_palette_texels;
thread_local size_t t_palette_texels_next = 0;

PaletteTexels& palette_texels_for(Pixel opaque, Pixel transparent) {
    for (PaletteTexels& p : t_palette_texels) {
        if (p.built && p.opaque == opaque && p.transparent == transparent) return p;
    }
    PaletteTexels& p = t_palette_texels[t_palette_texels_next];
    t_palette_texels_next = (t_palette_texels_next + 1) % kPaletteTexelSets;
    p.built = false;
    return p;
}

TexelOut texels_into(Scanline& s, Pixel* out, Pixel opaque, Pixel transparent) {
    PaletteTexels& p = palette_texels_for(opaque, transparent);
    const uint64_t palette = bg_palette_number(s);
    if (!p.built || p.palette != palette) {
        p.palette = palette;
        for (uint32_t i = 0; i < 256; ++i) p.of_index[i] = opaque | s.bg_colour(i);
        p.of_index[0] = transparent;
        p.of_nibble = p.of_index;
        for (uint32_t bank = 0; bank < 256; bank += 16) p.of_nibble[bank] = transparent;
        p.opaque = opaque;
        p.transparent = transparent;
        p.built = true;
    }
    return TexelOut{out, p.of_index.data(), p.of_nibble.data(), opaque, transparent, s.width};
}

// The texels alone, for merging with what lies under them.
TexelOut plain_texels(Scanline& s) { return texels_into(s, s.texels.data(), kOpaque, 0); }

// Background n drawn straight over the backdrop: with no window and nothing to blend, its pixels
// are final, so it writes the front pixels itself and no merge pass is needed.
TexelOut over_backdrop_texels(Scanline& s, uint32_t n, BgCnt cnt) {
    const Pixel base = bg_base(s, n, cnt) | bg_first(s, n) | kOpaque;
    return texels_into(s, s.top.data(), base, line_backdrop(s).at(kAllLayers));
}

// Background n's texels as the front pixels they make, and the empty pixel where it shows
// nothing: with no window and nothing to blend, merging them is keeping the front one.
TexelOut front_texels(Scanline& s, uint32_t n, BgCnt cnt) {
    return texels_into(s, s.texels.data(), bg_base(s, n, cnt) | bg_first(s, n) | kOpaque, kEmpty);
}

// Background n's texels written over the front pixels where they show: with no window and
// nothing to blend, a background drawn after another is in front of it wherever it shows.
TexelOut over_front_texels(Scanline& s, uint32_t n, BgCnt cnt) {
    return texels_into(s, s.top.data(), bg_base(s, n, cnt) | bg_first(s, n) | kOpaque, 0);
}

// Whether background n's texels can be drawn over the front pixels: a filtered affine layer
// and a bitmap are merged with what lies under them.
bool drawn_over(const Scanline& s, uint32_t n, BgKind kind) {
    return kind == BgKind::kText || (kind == BgKind::kAffine && !affine_layer_filtered(s, n));
}

void keep_front(Scanline& s) {
    Pixel* __restrict top = s.top.data();
    const Pixel* __restrict texels = s.texels.data();
    const uint32_t width = s.width;
    for (uint32_t x = 0; x < width; ++x) top[x] = std::min(top[x], texels[x]);
}

// A texel stored as the pixel of its column, or, drawn over the front pixels (Over), only where
// it shows: a transparent texel is 0 there and leaves the pixel as it was.
template <bool Over>
void put(Pixel& out, Pixel texel) {
    out = (Over && !texel) ? out : texel;
}

// The same as a store only where the texel shows, for a loop that fetches its texels one by one.
template <bool Over>
void put_shown(Pixel& out, Pixel texel) {
    if (!Over || texel) out = texel;
}

// Columns a layer shows nothing in: drawn over the front pixels, they keep them.
template <bool Over>
void put_transparent(TexelOut o, uint32_t first, uint32_t end) {
    if (!Over) std::fill(o.out + first, o.out + end, o.transparent);
}

// The texels of n palette indices.
template <bool Over, typename Index>
void texel_run(TexelOut o, Pixel* out, const Index* indices, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) put<Over>(out[i], o.texel(indices[i]));
}

// The eight nibbles of a word in the opposite order: a horizontally flipped 4-bit tile row.
uint32_t reversed_nibbles(uint32_t v) {
    v = __builtin_bswap32(v);
    return ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
}

// One text tile row as it shows on the screen: column c in bits 4c to 4c + 3 in 16 colours,
// 8c to 8c + 7 in 256; no bit is set where every texel is transparent.
struct TextTileBits {
    uint64_t bits;
    uint32_t bank;  // the 16-colour bank's first index

    template <bool C256>
    uint32_t index(uint32_t c) const {
        if (C256) return static_cast<uint32_t>(bits >> (8 * c)) & 0xFFu;
        const uint32_t nibble = static_cast<uint32_t>(bits >> (4 * c)) & 15u;
        return nibble ? bank + nibble : 0;
    }
    // The texels its columns' fields pick, a 16-colour bank folded into the table's start.
    template <bool C256>
    const Pixel* texels(const TexelOut& o) const {
        return C256 ? o.of_index : o.of_nibble + bank;
    }
    template <bool C256>
    uint32_t field(uint32_t c) const {
        return static_cast<uint32_t>(bits >> ((C256 ? 8 : 4) * c)) & (C256 ? 0xFFu : 15u);
    }
};

template <bool C256>
[[gnu::always_inline]] inline TextTileBits text_tile_bits(const uint8_t* vram, BgCnt cnt, uint16_t entry, uint32_t y) {
    constexpr uint32_t kBytes = C256 ? 8 : 4;
    const uint32_t tile = entry & 0x3FFu;
    const uint32_t row = (entry & 0x0800) ? 7 - y % 8 : y % 8;
    const uint32_t addr = cnt.char_base() + tile * kBytes * 8 + row * kBytes;
    // A row starts at a multiple of its size, as VRAM's end is: it lies inside VRAM or past it.
    static_assert(kVramBytes % 8 == 0, "no tile row crosses the end of VRAM");
    if (addr >= kVramBytes) return TextTileBits{0, 0};
    const bool flip = entry & 0x0400;
    const uint32_t bank = (entry >> 12) * 16u;
    if (C256) {
        const uint64_t bits = load_le32(vram + addr) | uint64_t{load_le32(vram + addr + 4)} << 32;
        return TextTileBits{flip ? __builtin_bswap64(bits) : bits, bank};
    }
    const uint32_t bits = load_le32(vram + addr);
    return TextTileBits{flip ? reversed_nibbles(bits) : bits, bank};
}

// Whether every map entry of the line's row of the map is the one at its start: the line then
// shows one tile row over and over, wherever it starts.
bool uniform_map_row(const uint8_t* vram, const TextLine& t, uint16_t* entry) {
    const uint8_t* row = vram + t.map_row;
    uint16_t raw = 0;
    std::memcpy(&raw, row, 2);
    const uint64_t all = 0x0001000100010001ull * raw;  // the entry's bytes four times over
    for (uint32_t block = 0; block < t.width / 256; ++block) {
        for (uint32_t at = 0; at < 64; at += 8) {
            uint64_t word = 0;
            std::memcpy(&word, row + block * 2048 + at, 8);
            if (word != all) return false;
        }
    }
    *entry = load_le16(row);
    return true;
}

// One map entry and one tile row fetched per eight columns, from native column 0 at row column
// `left` (text layers wrap, so the margins continue the map). Most rows of a sparse layer show
// nothing and cost one load; a row of the map that repeats one empty tile row costs a compare.
// Sparse: transparent texels left of the first shown one and right of the last are left unset.
template <bool C256, bool Over, bool Sparse>
ColumnSpan text_bg_texels(const Scanline& s, uint32_t n, BgCnt cnt, TexelOut o) {
    const TextLine t = text_line(s, n, cnt);
    uint16_t repeated = 0;
    if (uniform_map_row(s.vram, t, &repeated) && text_tile_bits<C256>(s.vram, cnt, repeated, t.y).bits == 0) {
        put_transparent<Over || Sparse>(o, 0, o.count);
        return Sparse ? ColumnSpan{o.count, 0} : ColumnSpan{0, o.count};
    }
    uint32_t u = (t.hofs - static_cast<uint32_t>(s.left)) & (t.width - 1);
    ColumnSpan shown{o.count, 0};
    // Columns [x, x + run) from column `first` of the tile under u; then u moves past them.
    auto tile = [&](uint32_t x, uint32_t first, uint32_t run) __attribute__((always_inline)) {
        const TextTileBits row = text_tile_bits<C256>(s.vram, cnt, text_map_entry(s.vram, t, u), t.y);
        u = (u + run) & (t.width - 1);
        Pixel* out = o.out + x;
        if (row.bits == 0) {
            if (!Sparse && !Over) std::fill(out, out + run, o.transparent);
            return;
        }
        // A sparse row leaves its transparent columns unset until a shown tile follows them.
        if (Sparse) {
            if (shown.last != 0) put_transparent<Over>(o, shown.last, x);
            shown.first = std::min(shown.first, x);
            shown.last = x + run;
        }
        const Pixel* texels = row.texels<C256>(o);
        for (uint32_t c = 0; c < run; ++c) put<Over>(out[c], texels[row.field<C256>(first + c)]);
    };
    // The tile the row starts inside, then whole tiles, a fixed count of columns each.
    uint32_t x = std::min((8 - u % 8) % 8, o.count);
    if (x != 0) tile(0, u % 8, x);
    for (; x + 8 <= o.count; x += 8) tile(x, 0, 8);
    if (x < o.count) tile(x, 0, o.count - x);
    return Sparse ? shown : ColumnSpan{0, o.count};
}

// Start of the row in 8.8 texel coordinates: reference point + line * (PB, PD), stepped back
// to the row's first column.
void affine_line_start(const Scanline& s, const BgAffine& a, int32_t& x, int32_t& y) {
    const uint32_t line = static_cast<uint32_t>(s.line);
    x = sign_extend28(a.x + line * static_cast<uint32_t>(a.pb)) - s.left * a.pa;
    y = sign_extend28(a.y + line * static_cast<uint32_t>(a.pd)) - s.left * a.pc;
}

// PA = 1.0 and PC = 0: the line runs along one texel row, one texel per column.
bool unrotated(const BgAffine& a) { return a.pa == 256 && a.pc == 0; }

// Where texel column tx + col lies inside 0..width-1.
ColumnSpan columns_inside(int32_t tx, int32_t width, uint32_t count) {
    const int32_t columns = static_cast<int32_t>(count);
    const int32_t first = std::clamp(-tx, 0, columns);
    const int32_t last = std::clamp(width - tx, first, columns);
    return ColumnSpan{static_cast<uint32_t>(first), static_cast<uint32_t>(last)};
}

template <bool Over = false>
void clear_outside(TexelOut o, ColumnSpan span) {
    put_transparent<Over>(o, 0, span.first);
    put_transparent<Over>(o, span.last, o.count);
}

// Fills the line's texels with fetch(texel x, texel y) from (x, y), stepping (PA, PC) per column.
template <typename Fetch>
void walk_affine_line(TexelOut o, const BgAffine& a, int32_t x, int32_t y, Fetch&& fetch) {
    const int32_t pa = a.pa, pc = a.pc;  // held apart from the stores, as the texels' fields are
    for (uint32_t col = 0; col < o.count; ++col, x += pa, y += pc) o.out[col] = fetch(x, y);
}

// One texel row ty of an affine map: its map row and the row within the tiles, found once for
// a line that keeps to it.
struct AffineRow {
    AffineRow(const uint8_t* map, const uint8_t* tiles, uint32_t row_shift, uint32_t ty)
        : map_row(map + ((ty >> 3) << row_shift)), chars(tiles + ((ty & 7) << 3)) {}

    // The palette indices of the row in the tile under texel column tx.
    const uint8_t* tile_row(uint32_t tx) const { return chars + (uint32_t{map_row[tx >> 3]} << 6); }

    const uint8_t* map_row;
    const uint8_t* chars;
};

// An affine background: a square map of size / 8 entries a side over 256-colour tiles.
struct AffineMap {
    AffineMap(const Scanline& s, BgCnt cnt)
        : map(s.vram + cnt.screen_base()),
          chars(s.vram + cnt.char_base()),
          size(128u << cnt.size()),
          row_shift(4 + cnt.size()) {}

    // Shifts, not a product: a rotated line asks for every texel.
    AffineRow row(uint32_t ty) const { return AffineRow(map, chars, row_shift, ty); }

    // The palette index at a texel, 0 off a layer that does not wrap.
    template <bool Wrap>
    uint32_t index_at(int32_t tx, int32_t ty) const {
        uint32_t utx = static_cast<uint32_t>(tx);
        uint32_t uty = static_cast<uint32_t>(ty);
        if (Wrap) {
            utx &= size - 1;
            uty &= size - 1;
        } else if ((utx | uty) >= size) {
            return 0;  // the size is a power of two: one compare finds either axis negative or past it
        }
        return row(uty).tile_row(utx)[utx % 8];
    }

    const uint8_t* map;
    const uint8_t* chars;
    uint32_t size;
    uint32_t row_shift;  // log2 of the map's entries a side
};

// The span's columns of texel row ty from texel column u on, a tile row at a time; u wraps at
// the map's edge, which is a tile's edge too.
template <bool Over>
void affine_row_texels(TexelOut o, const AffineMap& m, uint32_t u, uint32_t ty, ColumnSpan span) {
    const uint32_t mask = m.size - 1;
    const AffineRow r = m.row(ty);
    uint32_t col = span.first;
    // The tile the span starts inside, then whole tiles, then the tile it ends inside.
    const uint32_t lead = std::min((8 - u % 8) % 8, span.last - col);
    if (lead != 0) {
        texel_run<Over>(o, o.out + col, r.tile_row(u) + u % 8, lead);
        col += lead;
        u = (u + lead) & mask;
    }
    const Pixel* __restrict of_index = o.of_index;
    Pixel* __restrict out = o.out + col;
    // Whole tiles two a step, by their map entries' place in the row, which wraps with u.
    const uint32_t entry_mask = mask >> 3;
    uint32_t entry = u >> 3;
    auto whole_tile = [&](Pixel* __restrict to) __attribute__((always_inline)) {
        const uint8_t* __restrict row = r.chars + (uint32_t{r.map_row[entry]} << 6);
        entry = (entry + 1) & entry_mask;
#pragma GCC unroll 8
        for (uint32_t k = 0; k < 8; ++k) put<Over>(to[k], of_index[row[k]]);
    };
    for (; col + 16 <= span.last; col += 16, out += 16) {
        whole_tile(out);
        whole_tile(out + 8);
    }
    if (col + 8 <= span.last) {
        whole_tile(out);
        col += 8;
        out += 8;
    }
    if (col < span.last) texel_run<Over>(o, out, r.chars + (uint32_t{r.map_row[entry]} << 6), span.last - col);
}

template <bool Wrap, bool Over>
void unrotated_affine_texels(TexelOut o, const AffineMap& m, int32_t tx, int32_t ty) {
    const uint32_t mask = m.size - 1;
    if (Wrap) {
        affine_row_texels<Over>(o, m, static_cast<uint32_t>(tx) & mask, static_cast<uint32_t>(ty) & mask,
                          ColumnSpan{0, o.count});
        return;
    }
    const bool row_inside = static_cast<uint32_t>(ty) < m.size;
    const ColumnSpan span = row_inside ? columns_inside(tx, static_cast<int32_t>(m.size), o.count) : ColumnSpan{};
    clear_outside<Over>(o, span);
    affine_row_texels<Over>(o, m, static_cast<uint32_t>(tx) + span.first, static_cast<uint32_t>(ty), span);
}

// One 5-bit channel of four colours weighted by the fractions of a texel position.
uint32_t bilinear_channel(const uint16_t (&c)[4], uint32_t shift, uint32_t fx, uint32_t fy) {
    auto v = [&](int i) { return (c[i] >> shift) & 31u; };
    const uint32_t sum = v(0) * (256 - fx) * (256 - fy) + v(1) * fx * (256 - fy) + v(2) * (256 - fx) * fy +
                         v(3) * fx * fy + 0x8000;
    return sum >> 16;
}

// A texel blended with its right, lower and lower-right neighbours; where any of them shows
// nothing the texel stands alone.
template <bool Wrap>
Pixel filtered_texel(const Scanline& s, TexelOut o, const AffineMap& m, int32_t x, int32_t y) {
    const int32_t tx = x >> 8;
    const int32_t ty = y >> 8;
    const uint32_t i00 = m.index_at<Wrap>(tx, ty);
    if (i00 == 0) return o.transparent;
    const uint32_t neighbours[3] = {m.index_at<Wrap>(tx + 1, ty), m.index_at<Wrap>(tx, ty + 1),
                                    m.index_at<Wrap>(tx + 1, ty + 1)};
    if (neighbours[0] == 0 || neighbours[1] == 0 || neighbours[2] == 0) return o.texel(i00);
    const uint16_t c[4] = {s.bg_colour(i00), s.bg_colour(neighbours[0]), s.bg_colour(neighbours[1]),
                           s.bg_colour(neighbours[2])};
    const uint32_t fx = static_cast<uint32_t>(x) & 255u;
    const uint32_t fy = static_cast<uint32_t>(y) & 255u;
    return o.direct(static_cast<uint16_t>(bilinear_channel(c, 0, fx, fy) | (bilinear_channel(c, 5, fx, fy) << 5) |
                                          (bilinear_channel(c, 10, fx, fy) << 10)));
}

// Four columns' positions at a time, as the host's vector registers take them.
using Lanes = uint32_t __attribute__((vector_size(16)));
constexpr uint32_t kLanes = 4;
constexpr Lanes kLaneIndex = {0, 1, 2, 3};
constexpr uint32_t kChunk = 16;  // columns whose places are found before their texels are fetched

constexpr uint32_t log2_of(uint32_t v) { return v <= 1 ? 0 : 1 + log2_of(v / 2); }

// The columns of the row whose texel lies on a layer that does not wrap: a straight walk
// enters the square once and leaves it once.
ColumnSpan columns_on_map(int32_t x, int32_t y, int32_t pa, int32_t pc, uint32_t size, uint32_t count) {
    const int32_t limit = static_cast<int32_t>(size * 256);
    ColumnRange run = steps_inside(pa, x, limit, ColumnRange{0, static_cast<int32_t>(count)});
    run = steps_inside(pc, y, limit, run);
    if (run.first >= run.end) return ColumnSpan{};
    return ColumnSpan{static_cast<uint32_t>(run.first), static_cast<uint32_t>(run.end)};
}

// Two fields of each column of a chunk, found before the chunk's texels are fetched.
struct ChunkFields {
    uint32_t first[kChunk], second[kChunk];
};

// Columns [span.first, span.last) of a line, a chunk at a time: find(first, second) gives the
// next kLanes columns' fields, in a loop the compiler does several columns at a time; then
// texel(fields, k) gives column k's texel from its own.
template <bool Over, typename Find, typename Texel>
void chunked_walk(Pixel* __restrict out, ColumnSpan span, Find&& find, Texel&& texel) {
    for (uint32_t col = span.first; col < span.last; col += kChunk) {
        ChunkFields fields;
        for (uint32_t k = 0; k < kChunk; k += kLanes) find(fields.first + k, fields.second + k);
        // Read back from memory, one load a column, rather than taken apart in vector registers.
        asm volatile("" : : "r"(&fields) : "memory");
        Pixel* dst = out + col;
        auto fetch = [&](uint32_t k) __attribute__((always_inline)) {
            Pixel t = texel(fields, k);
            asm("" : "+r"(t));  // stored alone: gathered into a vector it costs more than it saves
            put_shown<Over>(dst[k], t);
        };
        if (span.last - col >= kChunk) {
            // A whole chunk: a fixed count, unrolled.
#pragma GCC unroll 16
            for (uint32_t k = 0; k < kChunk; ++k) fetch(k);
        } else {
            for (uint32_t k = 0; k < span.last - col; ++k) fetch(k);
        }
    }
}

// The same for an affine map, whose columns' fields are their map entries and their places in
// their tiles.
template <bool Over, typename Places>
void chunked_affine_texels(TexelOut o, const uint8_t* __restrict map, const uint8_t* __restrict chars, ColumnSpan span,
                           Places&& places) {
    const Pixel* __restrict of_index = o.of_index;
    auto texel = [&](const ChunkFields& f, uint32_t k) __attribute__((always_inline)) {
        return of_index[chars[uint32_t{map[f.first[k]]} * 64 + f.second[k]]];
    };
    chunked_walk<Over>(o.out, span, places, texel);
}

// Any PA and PC: each column steps across rows and columns of the map; off a layer that does
// not wrap only the columns on it are walked.
template <bool Wrap, bool Over, uint32_t Size>
void rotated_affine_texels(TexelOut o, const AffineMap& m, int32_t x, int32_t y, int32_t pa, int32_t pc) {
    ColumnSpan span{0, o.count};
    if (!Wrap) {
        span = columns_on_map(x, y, pa, pc, Size, o.count);
        clear_outside<Over>(o, span);
    }
    // Unsigned: the low bits of a wrapping position are those of its texel either way.
    const auto upa = static_cast<uint32_t>(pa), upc = static_cast<uint32_t>(pc);
    Lanes ux = static_cast<uint32_t>(x) + span.first * upa + kLaneIndex * upa;
    Lanes uy = static_cast<uint32_t>(y) + span.first * upc + kLaneIndex * upc;
    const uint32_t lane_step_x = kLanes * upa, lane_step_y = kLanes * upc;
    constexpr uint32_t kEntryShift = log2_of(Size) - 3;  // log2 of the map's entries a side
    constexpr uint32_t kEntryRow = (Size / 8 - 1) << kEntryShift;
    auto places = [&](uint32_t* entry, uint32_t* place) __attribute__((always_inline)) {
        // Texel (tx, ty) = the positions' bits 8 up: its map entry ((ty >> 3) << kEntryShift) +
        // (tx >> 3) and its place (ty & 7) * 8 + (tx & 7), each field masked out in place.
        const Lanes e = ((uy >> (11 - kEntryShift)) & kEntryRow) + ((ux >> 11) & (Size / 8 - 1));
        const Lanes pl = ((uy >> 5) & 0x38u) + ((ux >> 8) & 7u);
        std::memcpy(entry, &e, sizeof(e));
        std::memcpy(place, &pl, sizeof(pl));
        ux += lane_step_x;
        uy += lane_step_y;
    };
    chunked_affine_texels<Over>(o, m.map, m.chars, span, places);
}

// PC = 0 with a PA that reaches more texel columns than the row has: the same walk along texel
// row uty, whose map row and tile row are fixed.
template <bool Wrap, bool Over, uint32_t Size>
void level_chunked_texels(TexelOut o, const AffineMap& m, int32_t x, uint32_t uty, int32_t pa) {
    ColumnSpan span{0, o.count};
    if (!Wrap) {
        span = columns_on_map(x, static_cast<int32_t>(uty * 256), pa, 0, Size, o.count);
        clear_outside<Over>(o, span);
    }
    const auto upa = static_cast<uint32_t>(pa);
    Lanes ux = static_cast<uint32_t>(x) + span.first * upa + kLaneIndex * upa;
    const uint32_t lane_step = kLanes * upa;
    const uint8_t* map_row = m.map + (uty >> 3) * (Size / 8);
    const uint8_t* chars = m.chars + (uty & 7) * 8;
    auto places = [&](uint32_t* entry, uint32_t* place) __attribute__((always_inline)) {
        const Lanes e = (ux >> 11) & (Size / 8 - 1);
        const Lanes pl = (ux >> 8) & 7u;
        std::memcpy(entry, &e, sizeof(e));
        std::memcpy(place, &pl, sizeof(pl));
        ux += lane_step;
    };
    chunked_affine_texels<Over>(o, map_row, chars, span, places);
}

// A level line that reaches few texel columns of its row for its width: the texels of those
// columns are fetched once, a tile row at a time, and each column picks its own, found several
// columns at a time. Off a layer that does not wrap only the columns on it pick. False where the
// line reaches too many texel columns for this to pay.
template <bool Wrap, bool Over, uint32_t Size>
bool level_row_walk(TexelOut o, const AffineMap& m, int32_t x, uint32_t uty, int32_t pa) {
    const int32_t last = x + pa * static_cast<int32_t>(o.count - 1);
    int32_t lo = std::min(x, last) >> 8;
    int32_t hi = std::max(x, last) >> 8;  // inclusive
    const bool whole_row = Wrap && hi - lo >= static_cast<int32_t>(Size);
    if (whole_row) {
        lo = 0;
        hi = static_cast<int32_t>(Size) - 1;
    } else if (!Wrap) {
        lo = std::clamp(lo, 0, static_cast<int32_t>(Size) - 1);
        hi = std::clamp(hi, lo, static_cast<int32_t>(Size) - 1);
    }
    const auto texels = static_cast<uint32_t>(hi - lo + 1);
    if (texels > o.count) return false;
    ColumnSpan span{0, o.count};
    if (!Wrap) {
        span = columns_on_map(x, 0, pa, 0, Size, o.count);
        clear_outside<Over>(o, span);
        if (span.first == span.last) return true;
    }
    std::array<Pixel, kMaxRowWidth> row;
    TexelOut fetch = o;
    fetch.out = row.data();
    fetch.count = texels;
    affine_row_texels<false>(fetch, m, static_cast<uint32_t>(lo) & (Size - 1), uty, ColumnSpan{0, texels});
    // Column c picks texel ((x + c * PA) >> 8) - lo, or that of the whole row wrapped.
    using SignedLanes = int32_t __attribute__((vector_size(16)));
    const auto upa = static_cast<uint32_t>(pa);
    Lanes ux = static_cast<uint32_t>(x) + span.first * upa + kLaneIndex * upa;
    const uint32_t lane_step = kLanes * upa;
    const auto base = static_cast<uint32_t>(lo);
    const uint32_t wrap = whole_row ? Size - 1 : ~0u;
    auto places = [&](uint32_t* at, uint32_t*) __attribute__((always_inline)) {
        const Lanes tx = __builtin_convertvector(__builtin_convertvector(ux, SignedLanes) >> 8, Lanes);
        const Lanes a = (tx - base) & wrap;
        std::memcpy(at, &a, sizeof(a));
        ux += lane_step;
    };
    const Pixel* __restrict picked = row.data();
    chunked_walk<Over>(o.out, span, places, [picked](const ChunkFields& f, uint32_t k) { return picked[f.first[k]]; });
    return true;
}

// PC = 0 with any PA: the line keeps to one texel row, and each column steps along x alone.
// The map's size is a constant of each copy, so that its masks and shifts are too.
template <bool Wrap, bool Over, uint32_t Size>
void level_affine_texels(TexelOut o, const AffineMap& m, int32_t x, int32_t ty, int32_t pa) {
    uint32_t uty = static_cast<uint32_t>(ty);
    if (Wrap) {
        uty &= Size - 1;
    } else if (uty >= Size) {
        put_transparent<Over>(o, 0, o.count);
        return;
    }
    if (!level_row_walk<Wrap, Over, Size>(o, m, x, uty, pa)) level_chunked_texels<Wrap, Over, Size>(o, m, x, uty, pa);
}

using AffineWalk = void (*)(TexelOut, const AffineMap&, int32_t, int32_t, int32_t, int32_t);

template <bool Wrap, bool Over, uint32_t Size>
void level_affine_walk(TexelOut o, const AffineMap& m, int32_t x, int32_t y, int32_t pa, int32_t) {
    level_affine_texels<Wrap, Over, Size>(o, m, x, y >> 8, pa);
}

// Indexed by the map's size field; the level walks for PC = 0, then the rotated ones.
template <bool Wrap, bool Over>
constexpr AffineWalk kAffineWalks[2][4] = {
    {level_affine_walk<Wrap, Over, 128>, level_affine_walk<Wrap, Over, 256>, level_affine_walk<Wrap, Over, 512>,
     level_affine_walk<Wrap, Over, 1024>},
    {rotated_affine_texels<Wrap, Over, 128>, rotated_affine_texels<Wrap, Over, 256>,
     rotated_affine_texels<Wrap, Over, 512>, rotated_affine_texels<Wrap, Over, 1024>},
};

template <bool Wrap, bool Over>
void affine_bg_texels(Scanline& s, uint32_t n, BgCnt cnt, TexelOut o) {
    const AffineMap m(s, cnt);
    const BgAffine a = load_bg_affine(s.io, n);
    int32_t x = 0, y = 0;
    affine_line_start(s, a, x, y);
    if (!Over && affine_layer_filtered(s, n)) {
        walk_affine_line(o, a, x, y, [&](int32_t fx, int32_t fy) { return filtered_texel<Wrap>(s, o, m, fx, fy); });
        return;
    }
    if (unrotated(a)) {
        unrotated_affine_texels<Wrap, Over>(o, m, x >> 8, y >> 8);
        return;
    }
    // Index 0's texel is the transparent one.
    kAffineWalks<Wrap, Over>[a.pc != 0][cnt.size()](o, m, x, y, a.pa, a.pc);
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
    const ColumnSpan span = row_inside ? columns_inside(tx, l.width, o.count) : ColumnSpan{};
    clear_outside(o, span);
    if (span.first == span.last) return;
    const int32_t first_pixel = ty * l.width + tx + static_cast<int32_t>(span.first);
    const uint8_t* p = frame + static_cast<uint32_t>(first_pixel) * BytesPerPixel;
#pragma GCC unroll 4
    for (uint32_t col = span.first; col < span.last; ++col, p += BytesPerPixel)
        o.out[col] = bitmap_texel<BytesPerPixel>(o, p);
}

const uint8_t* bitmap_frame(const Scanline& s, const BitmapLayout& layout) {
    return s.vram + ((layout.pages && s.disp.frame_select()) ? 0xA000 : 0);
}

template <uint32_t BytesPerPixel>
void bitmap_texels(const Scanline& s, const BitmapLayout& layout, TexelOut o) {
    const uint8_t* frame = bitmap_frame(s, layout);
    const BgAffine a = load_bg_affine(s.io, 2);
    int32_t x = 0, y = 0;
    affine_line_start(s, a, x, y);
    if (unrotated(a)) {
        unrotated_bitmap_texels<BytesPerPixel>(o, layout, frame, x >> 8, y >> 8);
        return;
    }
    walk_affine_line(o, a, x, y, [&](int32_t fx, int32_t fy) -> Pixel {
        const int32_t tx = fx >> 8;
        const int32_t ty = fy >> 8;
        if (tx < 0 || ty < 0 || tx >= layout.width || ty >= layout.height) return o.transparent;
        return bitmap_texel<BytesPerPixel>(o, frame + static_cast<uint32_t>(ty * layout.width + tx) * BytesPerPixel);
    });
}

// Over: the texels go straight over the front pixels, which only text and unfiltered affine
// layers do (see drawn_over).
// The columns the texels were written in: all of them, or for a sparse text row its shown span.
template <bool Over = false, bool Sparse = false>
ColumnSpan bg_texels(Scanline& s, uint32_t n, BgKind kind, BgCnt cnt, TexelOut o) {
    switch (kind) {
        case BgKind::kText:
            return cnt.colour256() ? text_bg_texels<true, Over, Sparse>(s, n, cnt, o)
                                   : text_bg_texels<false, Over, Sparse>(s, n, cnt, o);
        case BgKind::kAffine:
            if (cnt.affine_wrap()) {
                affine_bg_texels<true, Over>(s, n, cnt, o);
            } else {
                affine_bg_texels<false, Over>(s, n, cnt, o);
            }
            break;
        case BgKind::kBitmap: {
            if (Over) break;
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
    return ColumnSpan{0, o.count};
}

using MergeFn = void (*)(Scanline&, uint32_t, BgCnt, ColumnSpan);

// Indexed by blends * 2 + over backdrop.
constexpr MergeFn kMerges[4] = {
    merge_background<false, false>,
    merge_background<false, true>,
    merge_background<true, false>,
    merge_background<true, true>,
};

// A foreign background keeps the text pixels of the focus transform's capture rectangles.
void capture_text_layer(Scanline& s, uint32_t n, BgCnt cnt) {
    const GbaForeignObjFocusTransform& f = *foreign_presentation_internal::obj_focus();
    if (!((f.capture_layers >> n) & 1u)) return;
    const int32_t line = s.line;
    if (line < f.capture_screen_y || line >= f.capture_screen_y + f.capture_screen_height) return;
    const TextLine t = text_line(s, n, cnt);
    const uint32_t tile_row = t.y / 8;
    if (tile_row < f.capture_map_y || tile_row >= uint32_t{f.capture_map_y} + f.capture_map_height) return;
    const Pixel first = bg_first(s, n);
    const Pixel base = bg_base(s, n, cnt);
    const uint32_t end = uint32_t{f.capture_screen_x} + f.capture_screen_width;
    for (uint32_t x = f.capture_screen_x; x < end; ++x) {
        const uint32_t tile_column = ((t.hofs + x) & (t.width - 1)) / 8;
        const uint8_t win = s.window[x];
        if (s.texels[x] == 0 || !((win >> n) & 1u)) continue;
        if (tile_column < f.capture_map_x || tile_column >= uint32_t{f.capture_map_x} + f.capture_map_width) continue;
        s.capture[x] = base | s.texels[x] | ((win & kWinEffectsBit) ? first : 0);
    }
}

// Background n drawn column by column by the extended view, through its own window gate.
void draw_layer_columns(Scanline& s, uint32_t n, BgCnt cnt, bool over_backdrop) {
    if (over_backdrop) fill_backdrop(s);
    text_layer_columns(s, n, cnt);
    merge_gated_columns(s, n, cnt);
}

bool layer_drawn(const Scanline& s, uint32_t n, BgKind kind) {
    if (!s.disp.bg_enabled(n) || kind == BgKind::kNone) return false;
    // Only text layers reach the rows above and below the picture.
    return kind == BgKind::kText || s.visible();
}

void draw_background(Scanline& s, uint32_t bg, BgKind kind, BgCnt cnt, bool over_backdrop) {
    if (kind == BgKind::kText && text_layer_per_column(s, bg)) {
        draw_layer_columns(s, bg, cnt, over_backdrop);
    } else if (over_backdrop && s.windowless && !s.blends && !s.capturing) {
        bg_texels(s, bg, kind, cnt, over_backdrop_texels(s, bg, cnt));
    } else if (s.windowless && !s.blends && !s.capturing && drawn_over(s, bg, kind)) {
        bg_texels<true>(s, bg, kind, cnt, over_front_texels(s, bg, cnt));
    } else if (s.windowless && !s.blends && !s.capturing) {
        bg_texels(s, bg, kind, cnt, front_texels(s, bg, cnt));
        keep_front(s);
    } else {
        // Text pixels a foreign background keeps are read from every column.
        const bool sparse = !over_backdrop && !s.capturing;
        const ColumnSpan set = sparse ? bg_texels<false, true>(s, bg, kind, cnt, plain_texels(s))
                                      : bg_texels(s, bg, kind, cnt, plain_texels(s));
        kMerges[s.blends * 2 + over_backdrop](s, bg, cnt, set);
        if (s.capturing && kind == BgKind::kText) capture_text_layer(s, bg, cnt);
    }
}

}  // namespace

BitmapRow whole_bitmap_row(const Scanline& s) {
    if (kModeLayers[s.disp.mode()][2] != BgKind::kBitmap || !layer_drawn(s, 2, BgKind::kBitmap)) return {};
    const BitmapLayout& layout = kBitmapLayouts[s.disp.mode() - 3];
    const BgAffine a = load_bg_affine(s.io, 2);
    if (!unrotated(a)) return {};
    int32_t x = 0, y = 0;
    affine_line_start(s, a, x, y);
    const int32_t tx = x >> 8;
    const int32_t ty = y >> 8;
    if (ty < 0 || ty >= layout.height || tx < 0 || tx > layout.width - static_cast<int32_t>(s.width)) return {};
    const auto first = static_cast<uint32_t>(ty * layout.width + tx) * layout.bytes_per_pixel;
    return BitmapRow{bitmap_frame(s, layout) + first, layout.bytes_per_pixel};
}

bool text_tile_row(const uint8_t* vram, BgCnt cnt, uint16_t entry, uint32_t y, uint32_t (&out)[8]) {
    const bool c256 = cnt.colour256();
    const TextTileBits row = c256 ? text_tile_bits<true>(vram, cnt, entry, y) : text_tile_bits<false>(vram, cnt, entry, y);
    for (uint32_t c = 0; c < 8; ++c) out[c] = c256 ? row.index<true>(c) : row.index<false>(c);
    return row.bits != 0;
}

Pixel foreign_pixel(const Scanline& s, uint16_t colour, uint8_t win) {
    const Pixel first = (win & kWinEffectsBit) ? bg_first(s, 2) : 0;
    const Pixel second = ((s.bld.second_targets() >> 2) & 1u) ? kSecondTarget : 0;
    return (kForeignKey << kKeyShift) | (2u << kLayerShift) | kOpaque | first | second | colour;
}

void find_window_runs(Scanline& s) {
    if (s.windowless) {
        s.window_runs[0] = WindowRun{0, static_cast<uint16_t>(s.width), kAllLayers};
        s.window_run_count = 1;
        return;
    }
    const uint8_t* win = s.window.data();
    const uint32_t width = s.width;
    uint32_t count = 0;
    if (!s.wide && !s.disp.obj_window()) {
        // Without the OBJ window a line's mask changes only at the edges of WIN0 and WIN1.
        const auto line = static_cast<uint32_t>(s.line);
        const WindowSpan spans[2] = {
            window_span(s.disp.win0(), WindowRange{s.io16(ppu_io::kWin0H)}, WindowRange{s.io16(ppu_io::kWin0V)}, line),
            window_span(s.disp.win1(), WindowRange{s.io16(ppu_io::kWin1H)}, WindowRange{s.io16(ppu_io::kWin1V)}, line)};
        std::array<uint32_t, 6> edges{0, width};
        uint32_t edge_count = 2;
        auto add_edge = [&](uint32_t edge) {  // in order, by insertion
            uint32_t at = edge_count++;
            for (; at > 0 && edges[at - 1] > edge; --at) edges[at] = edges[at - 1];
            edges[at] = edge;
        };
        for (const WindowSpan& span : spans) {
            if (!span.active || span.left >= span.right) continue;
            add_edge(span.left);
            add_edge(span.right);
        }
        for (uint32_t i = 0; i + 1 < edge_count; ++i) {
            const uint32_t first = edges[i], end = edges[i + 1];
            if (first < end) s.window_runs[count++] = WindowRun{static_cast<uint16_t>(first), static_cast<uint16_t>(end), win[first]};
        }
        s.window_run_count = count;
        return;
    }
    for (uint32_t x = 0; x < width;) {
        const uint8_t w = win[x];
        const uint64_t eight = 0x0101010101010101ull * w;
        uint32_t end = x + 1;
        for (uint64_t next = 0; end + 8 <= width; end += 8) {  // eight columns at a time while they match
            std::memcpy(&next, win + end, 8);
            if (next != eight) break;
        }
        while (end < width && win[end] == w) ++end;
        s.window_runs[count++] = WindowRun{static_cast<uint16_t>(x), static_cast<uint16_t>(end), w};
        x = end;
    }
    s.window_run_count = count;
}

void fill_backdrop(Scanline& s) {
    const Backdrop back = line_backdrop(s);
    for (uint32_t x = 0; x < s.width; ++x) s.top[x] = back.at(s.window[x]);
    if (s.blends) std::fill(s.below.begin(), s.below.begin() + s.width, kEmpty);
}

// Lays the backdrop and the enabled backgrounds, back to front: by priority, and of one
// priority the higher number first.
void draw_backgrounds(Scanline& s) {
    const BgKind* kinds = kModeLayers[s.disp.mode()];
    struct Layer {
        uint32_t n;
        BgCnt cnt;
        uint32_t key() const { return bg_key(cnt, n); }
    };
    std::array<Layer, 4> order;
    uint32_t count = 0;
    for (uint32_t n = 0; n < 4; ++n) {
        if (!layer_drawn(s, n, kinds[n])) continue;
        const Layer layer{n, BgCnt{s.io16(ppu_io::kBgCnt + 2 * n)}};
        uint32_t at = count++;
        for (; at > 0 && order[at - 1].key() < layer.key(); --at) order[at] = order[at - 1];
        order[at] = layer;
    }
    for (uint32_t i = 0; i < count; ++i) draw_background(s, order[i].n, kinds[order[i].n], order[i].cnt, i == 0);
    if (count == 0) fill_backdrop(s);
}

}  // namespace gba::scanline
