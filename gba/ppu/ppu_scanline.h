#pragma once
// The line the scanline renderers draw: its layers' candidate pixels, window mask and the steps
// the native and the extended-view renderer share. Internal to the PPU.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "gba/ppu/ppu_geometry.h"
#include "gba/ppu/ppu_regs.h"
#include "gba/ppu/ppu_render.h"

namespace gba::scanline {

using ppu_geometry::ObjShape;

// A layer's pixel packed into one word whose top bits hold its priority key, so that of two
// pixels the front one is the smaller word (no two layers share a key on one pixel). Objects
// take priority * 256 + index, backgrounds priority * 256 + 128 + number, then the pixels mods
// put in place of the backgrounds, then the backdrop.
using Pixel = uint32_t;
constexpr uint32_t kKeyShift = 22;
constexpr uint32_t kLayerShift = 16;
constexpr Pixel kColourBits = 0xFFFF;
constexpr Pixel kFirstTarget = 1u << 19;
constexpr Pixel kSecondTarget = 1u << 20;
constexpr Pixel kOpaque = 1u << 21;
constexpr uint32_t kLayerObj = 4;
constexpr uint32_t kLayerBackdrop = 5;
constexpr uint32_t kForeignKey = 1021;
constexpr uint32_t kBackdropKey = 1022;
constexpr Pixel kEmpty = (1023u << kKeyShift) | (kLayerBackdrop << kLayerShift);
constexpr uint8_t kWinObjBit = 0x10;
constexpr uint8_t kWinEffectsBit = 0x20;
constexpr uint8_t kAllLayers = 0x3F;
constexpr uint8_t kTargetObjBit = 0x10;
constexpr uint8_t kTargetBackdropBit = 0x20;

constexpr uint32_t layer_of(Pixel p) { return (p >> kLayerShift) & 7u; }

// The texel of each BG palette index as one background draws it, kept while the next background
// (of this row or a later one) draws the same palette alike.
struct PaletteTexels {
    std::array<Pixel, 256> of_index;
    // The same by 16-colour bank and 4-bit index: bank * 16 + index, index 0 transparent.
    std::array<Pixel, 256> of_nibble;
    uint64_t palette = 0;  // the number of the BG palette they were built from (bg_palette_number)
    Pixel opaque = 0, transparent = 0;
    bool built = false;
};

// Where the row lies: `width` columns, native column 0 at column `left`. The native renderer
// draws a row of 240 with no margin.
struct RowGeometry {
    uint32_t width = kScreenWidth;
    int32_t left = 0;
    bool wide = false;
};

// Columns [first, end) over which the window mask keeps one value.
struct WindowRun {
    uint16_t first, end;
    uint8_t win;
};

// The line's layers as they are drawn: the front two pixels of each column, the window mask,
// and one background's texels (kOpaque | colour, 0 where transparent) before they are merged.
// The arrays are left unset: every pass writes all `width` columns before anything reads them.
struct Scanline {
    Scanline(int32_t line_, RowGeometry row_, DispCnt disp_, const uint8_t* io_, const uint8_t* vram_,
             const uint8_t* oam_, const uint8_t* pal_)
        : line(line_), width(row_.width), left(row_.left), wide(row_.wide), disp(disp_), io(io_), vram(vram_),
          oam(oam_), pal(pal_), bld{load_le16(io_ + ppu_io::kBldCnt)} {}

    int32_t line;  // the guest line; outside 0..159 on the margin rows of a wide row
    uint32_t width;
    int32_t left;
    bool wide;
    DispCnt disp;
    const uint8_t* io;
    const uint8_t* vram;
    const uint8_t* oam;
    const uint8_t* pal;
    BldCnt bld;
    std::array<uint8_t, kMaxRowWidth> window;
    // The window mask as runs of one value, left to right, covering the row.
    std::array<WindowRun, kMaxRowWidth> window_runs;
    uint32_t window_run_count = 0;
    std::array<Pixel, kMaxRowWidth> top;
    std::array<Pixel, kMaxRowWidth> below;
    std::array<Pixel, kMaxRowWidth> texels;
    // A background drawn column by column brings its own window gate: bit n where the pixel
    // shows and the effects bit where it may take part in one.
    std::array<uint8_t, kMaxRowWidth> gate;
    // Text background pixels a foreign background keeps (only while one is set).
    std::array<Pixel, kScreenWidth> capture;
    bool capturing = false;
    // Whether any pixel of the line can blend: only then is the pixel below the front one kept.
    bool blends = false;
    // With no window on, every column shows every layer and its effects.
    bool windowless = false;
    // The margin columns are shown black (windows a margin cannot follow).
    bool black_margins = false;
    // The BG palette's number (see bg_palette_number), 0 until a step asks for it.
    uint64_t bg_palette = 0;

    bool visible() const { return line >= 0 && line < static_cast<int32_t>(kScreenHeight); }
    bool margin_column(uint32_t x) const {
        const int32_t native = static_cast<int32_t>(x) - left;
        return !visible() || native < 0 || native >= static_cast<int32_t>(kScreenWidth);
    }
    uint16_t io16(uint32_t offset) const { return load_le16(io + offset); }
    uint16_t bg_colour(uint32_t index) const { return load_le16(pal + index * 2); }
    uint16_t obj_colour(uint32_t index) const { return load_le16(pal + 512 + index * 2); }

    template <bool Blends>
    void place(uint32_t x, Pixel p) {
        const Pixel front = std::min(p, top[x]);
        if (Blends) below[x] = std::min(std::max(p, top[x]), below[x]);
        top[x] = front;
    }
    void place(uint32_t x, Pixel p) { blends ? place<true>(x, p) : place<false>(x, p); }
};

// The objects drawn on this line, the front ones mostly first, and those that make the OBJ
// window, each as it is placed. A drawn object is OAM's own decoded shape, or a copy in `moved`
// where the extended view or a focus transform places it elsewhere.
struct LineObjects {
    std::array<const ObjShape*, 128> drawn;
    uint32_t drawn_count = 0;
    std::array<ObjShape, 128> moved;
    std::array<ObjShape, 128> window;
    uint32_t window_count = 0;
    bool semi_transparent = false;
};

// The BG palette as this thread last saw it, and its number: 0 before the first, as a
// thread's storage starts zeroed (no initializer, so that reaching it needs no guard).
struct SeenPalette {
    std::array<uint8_t, 512> bytes;
    uint64_t number;
};
inline thread_local SeenPalette t_seen_bg_palette;

// A number for the BG palette's bytes, the same while they stay as this thread last saw them and
// never 0: the line's steps that build tables from the palette compare it once between them.
inline uint64_t bg_palette_number(Scanline& s) {
    if (s.bg_palette != 0) return s.bg_palette;
    SeenPalette& seen = t_seen_bg_palette;
    if (seen.number == 0 || std::memcmp(seen.bytes.data(), s.pal, seen.bytes.size()) != 0) {
        std::memcpy(seen.bytes.data(), s.pal, seen.bytes.size());
        ++seen.number;
    }
    return s.bg_palette = seen.number;
}

// A pixel that takes the place of the backgrounds: a foreign background or overlay pixel.
Pixel foreign_pixel(const Scanline& s, uint16_t colour, uint8_t win);

// ---- steps (ppu_render_layers.cpp) ----
// BG palette indices of text tile row y of a map entry, in screen order; 0 is transparent.
// False where every index is 0.
bool text_tile_row(const uint8_t* vram, BgCnt cnt, uint16_t entry, uint32_t y, uint32_t (&out)[8]);
void fill_backdrop(Scanline& s);
// Splits the window mask into its runs.
void find_window_runs(Scanline& s);
void draw_backgrounds(Scanline& s);
// BG2's pixels under the row's columns, where a bitmap mode shows an unrotated row of its frame
// that covers all of them; pixels is null otherwise.
struct BitmapRow {
    const uint8_t* pixels = nullptr;
    uint32_t bytes_per_pixel = 0;
};
BitmapRow whole_bitmap_row(const Scanline& s);

// ---- steps (ppu_render_objects.cpp) ----
void collect_line_objects(const Scanline& s, LineObjects& objects);
void mark_obj_window_scanline(const Scanline& s, const LineObjects& objects, uint8_t* mask);
void draw_objects(Scanline& s, const LineObjects& objects);
void draw_margin_objects(Scanline& s);

// ---- steps (ppu_render.cpp) ----
// Every layer of the row and its composition into RGB888 bytes.
void draw_line(Scanline& s, uint8_t* row);

// ---- steps (ppu_render_wide.cpp) ----
void build_wide_window_mask(Scanline& s, const LineObjects& objects);
bool margin_objects_may_blend(const Scanline& s);
// Whether background n is drawn column by column on this wide row, and that drawing.
bool text_layer_per_column(const Scanline& s, uint32_t n);
void text_layer_columns(Scanline& s, uint32_t n, BgCnt cnt);
bool affine_layer_filtered(const Scanline& s, uint32_t n);
// The window mask at a source position other than the column's own.
uint8_t window_at(const Scanline& s, int32_t x, int32_t y);

}  // namespace gba::scanline
