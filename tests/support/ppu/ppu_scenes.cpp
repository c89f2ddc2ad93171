/*
 * Builds test pictures for the PPU by writing registers, palettes, tiles, maps and objects into a
 * PpuMemory, then renders them to RGB888 frames. ppu_scenes lists each scene as a build function
 * and an optional per-line function. render_scene runs build once, then for each line calls the
 * per-line function before rendering, so register changes made there show on that same line. The
 * build functions start with common, directly or through mode1_layers, because it lays down the
 * palettes and tiles that the maps refer to and disables the objects.
 */
#include "support/ppu/ppu_scenes.h"

#include <cmath>

#include "gba/ppu/gba_ppu.h"

namespace kvtest {

// Changes the stored bytes and nothing else. A PPU that must learn of a write, as with the affine
// reference points in raster_line, has to be told separately.
void PpuMemory::io16(uint32_t offset, uint16_t v) {
    io[offset] = static_cast<uint8_t>(v);
    io[offset + 1] = static_cast<uint8_t>(v >> 8);
}

void PpuMemory::io32(uint32_t offset, uint32_t v) {
    io16(offset, static_cast<uint16_t>(v));
    io16(offset + 2, static_cast<uint16_t>(v >> 16));
}

uint16_t PpuMemory::io16(uint32_t offset) const {
    return static_cast<uint16_t>(io[offset] | (io[offset + 1] << 8));
}

void PpuMemory::bg_colour(uint32_t index, uint16_t c) {
    pal[index * 2] = static_cast<uint8_t>(c);
    pal[index * 2 + 1] = static_cast<uint8_t>(c >> 8);
}

// Object palettes follow the 256 background entries, so object colour 0 is at byte 512.
void PpuMemory::obj_colour(uint32_t index, uint16_t c) { bg_colour(256 + index, c); }

void PpuMemory::vram16(uint32_t addr, uint16_t v) {
    vram[addr] = static_cast<uint8_t>(v);
    vram[addr + 1] = static_cast<uint8_t>(v >> 8);
}

// Writes the first six bytes of the 8-byte entry and leaves the last two alone, since they hold a
// piece of an affine group. obj and obj_affine can therefore be called in any order.
void PpuMemory::obj(uint32_t index, uint16_t a0, uint16_t a1, uint16_t a2) {
    for (uint32_t i = 0; i < 3; ++i) {
        const uint16_t v = i == 0 ? a0 : i == 1 ? a1 : a2;
        oam[index * 8 + i * 2] = static_cast<uint8_t>(v);
        oam[index * 8 + i * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
}

void PpuMemory::obj_affine(uint32_t group, int16_t pa, int16_t pb, int16_t pc, int16_t pd) {
    const int16_t params[4] = {pa, pb, pc, pd};
    for (uint32_t i = 0; i < 4; ++i) {
        // Each parameter sits in the last halfword of one of four neighbouring object entries: pb
        // of group 1 goes to byte 32 + 8 + 6 = 46.
        const uint32_t at = group * 32 + i * 8 + 6;
        oam[at] = static_cast<uint8_t>(params[i]);
        oam[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(params[i]) >> 8);
    }
}

void PpuMemory::hide_all_objects() {
    // Bit 9 without the affine bit 8 disables an object. An all-zero entry would instead be an
    // enabled 8 x 8 object at the top left.
    for (uint32_t i = 0; i < 128; ++i) obj(i, 0x0200, 0, 0);
}

namespace {

// Hex digits 0-F, 8 x 8, bit 7 = left column.
constexpr uint8_t kGlyphs[16][8] = {
    {0x70, 0x88, 0x98, 0xA8, 0xC8, 0x88, 0x70, 0x00}, {0x20, 0x60, 0x20, 0x20, 0x20, 0x20, 0x70, 0x00},
    {0x70, 0x88, 0x08, 0x10, 0x20, 0x40, 0xF8, 0x00}, {0xF8, 0x10, 0x20, 0x10, 0x08, 0x88, 0x70, 0x00},
    {0x10, 0x30, 0x50, 0x90, 0xF8, 0x10, 0x10, 0x00}, {0xF8, 0x80, 0xF0, 0x08, 0x08, 0x88, 0x70, 0x00},
    {0x30, 0x40, 0x80, 0xF0, 0x88, 0x88, 0x70, 0x00}, {0xF8, 0x08, 0x10, 0x20, 0x40, 0x40, 0x40, 0x00},
    {0x70, 0x88, 0x88, 0x70, 0x88, 0x88, 0x70, 0x00}, {0x70, 0x88, 0x88, 0x78, 0x08, 0x10, 0x60, 0x00},
    {0x70, 0x88, 0x88, 0xF8, 0x88, 0x88, 0x88, 0x00}, {0xF0, 0x88, 0x88, 0xF0, 0x88, 0x88, 0xF0, 0x00},
    {0x70, 0x88, 0x80, 0x80, 0x80, 0x88, 0x70, 0x00}, {0xE0, 0x90, 0x88, 0x88, 0x88, 0x90, 0xE0, 0x00},
    {0xF8, 0x80, 0x80, 0xF0, 0x80, 0x80, 0xF8, 0x00}, {0xF8, 0x80, 0x80, 0xF0, 0x80, 0x80, 0x80, 0x00},
};

// Red, green and blue from 0 to 31. None may exceed 31, because bank_colour subtracts them from 31
// in unsigned arithmetic.
constexpr uint16_t kHues[16][3] = {
    {31, 8, 8},  {31, 20, 4}, {28, 28, 4}, {12, 30, 6},  {4, 28, 16}, {4, 26, 28}, {6, 14, 31}, {16, 8, 31},
    {26, 8, 30}, {31, 8, 20}, {20, 20, 20}, {30, 24, 16}, {16, 24, 30}, {24, 30, 16}, {30, 16, 24}, {10, 16, 12},
};

// k must be 1 to 15, since k - 2 would wrap for 0. Entry 1 is a dark shade for tile backgrounds:
// hue 31, 8, 8 gives 6, 1, 1. In the mix, a component of 8 stays 8 at k = 2 and reaches 8 + 23 *
// 13 / 16 = 26 at k = 15.
uint16_t bank_colour(uint32_t bank, uint32_t k) {
    const uint16_t* hue = kHues[bank & 15];
    if (k == 1) return rgb15(hue[0] / 5, hue[1] / 5, hue[2] / 5);
    // 2..15 run from the hue towards white.
    auto mix = [&](uint32_t c) { return c + (31 - c) * (k - 2) / 16; };
    return rgb15(mix(hue[0]), mix(hue[1]), mix(hue[2]));
}

void base_palettes(PpuMemory& m) {
    for (uint32_t bank = 0; bank < 16; ++bank) {
        for (uint32_t k = 1; k < 16; ++k) {
            m.bg_colour(bank * 16 + k, bank_colour(bank, k));
            // Objects take the hues in reverse, so an object and a background using the same bank
            // number can be told apart.
            m.obj_colour(bank * 16 + k, bank_colour(15 - bank, k));
        }
    }
    // Background entry 0 is the backdrop colour, seen where no layer is opaque.
    m.bg_colour(0, rgb15(3, 5, 9));
}

bool glyph_bit(uint32_t glyph, uint32_t x, uint32_t y) { return (kGlyphs[glyph & 15][y] >> (7 - x)) & 1; }

// 16-colour tile: texel indices fg / bg (0 = transparent).
void put_tile4(PpuMemory& m, uint32_t char_base, uint32_t tile, uint32_t glyph, uint8_t fg, uint8_t bg) {
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            const uint8_t index = glyph_bit(glyph, x, y) ? fg : bg;
            uint8_t& byte = m.vram[char_base + tile * 32 + y * 4 + x / 2];
            // Even columns go in the low nibble and odd ones in the high nibble. The other nibble
            // is kept, since the neighbouring texel may already be there. Indices must fit in four
            // bits.
            byte = (x & 1) ? static_cast<uint8_t>((byte & 0x0F) | (index << 4))
                           : static_cast<uint8_t>((byte & 0xF0) | index);
        }
    }
}

void put_tile8(PpuMemory& m, uint32_t char_base, uint32_t tile, uint32_t glyph, uint8_t fg, uint8_t bg) {
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) m.vram[char_base + tile * 64 + y * 8 + x] = glyph_bit(glyph, x, y) ? fg : bg;
}

// Text map entry at tile (mx, my) of a map `width_tiles` (32 or 64) wide, blocks of 32 x 32.
void put_map(PpuMemory& m, uint32_t screen_block, uint32_t width_tiles, uint32_t mx, uint32_t my, uint16_t entry) {
    // Wide maps are made of 32 x 32 blocks stored one after another, not of long rows. In a
    // 64-wide map tile (40, 35) falls in block 1 + 1 * 2 = 3, at byte 3 * 64 + 8 * 2 = 208 of that
    // block.
    const uint32_t block = mx / 32 + (my / 32) * (width_tiles / 32);
    m.vram16((screen_block + block) * 0x800 + (my % 32) * 64 + (mx % 32) * 2, entry);
}

uint16_t map_entry(uint32_t tile, uint32_t bank, bool hflip = false, bool vflip = false) {
    // Nothing is masked: a tile above 1023 would spill into the flip bits.
    return static_cast<uint16_t>(tile | (hflip ? 0x400 : 0) | (vflip ? 0x800 : 0) | (bank << 12));
}

// Coordinates wrap in their fields, nine bits for x and eight for y: x = -8 is stored as 504, and
// y = -56 is the same as y = 200.
uint16_t obj_x(int32_t x) { return static_cast<uint16_t>(x & 0x1FF); }
uint16_t obj_y(int32_t y) { return static_cast<uint16_t>(y & 0xFF); }

// Common tile sets.
// BG 16-colour at char block 0: tiles 1..64 digits on transparent, 65..128 digits on dark.
// BG 256-colour at char block 1: tiles 1..32 digits on dark in bank t%16, tile 0 empty.
// OBJ 16-colour units 0..703 digits on dark (bank from the unit), 704..767 digits on transparent,
// 256-colour tiles from unit 768.
void tile_sets(PpuMemory& m) {
    // Foreground indices cycle through 2 to 15, staying clear of 0, which is transparent, and of
    // 1, the dark background shade. Glyph numbers repeat every 16 tiles.
    for (uint32_t t = 1; t <= 64; ++t) put_tile4(m, 0, t, t - 1, static_cast<uint8_t>(2 + (t % 14)), 0);
    for (uint32_t t = 65; t <= 128; ++t) put_tile4(m, 0, t, t - 65, 15, 1);
    for (uint32_t t = 1; t <= 32; ++t)
        put_tile8(m, 0x4000, t, t - 1, static_cast<uint8_t>(16 * (t % 16) + 12), static_cast<uint8_t>(16 * (t % 16) + 1));
    // Object units are 32 bytes, so 768 of them end at 0x16000. The 64-byte tiles below start at
    // 384 * 64 = 0x6000 past the base, the same address, and fill VRAM to its end. Object
    // attributes therefore name tile 384 as unit 768.
    for (uint32_t u = 0; u < 768; ++u)
        put_tile4(m, 0x10000, u, u & 15, static_cast<uint8_t>(2 + (u >> 4) % 14), u >= 704 ? 0 : 1);
    for (uint32_t t = 384; t < 512; ++t)
        put_tile8(m, 0x10000, t, t & 15, static_cast<uint8_t>(16 * ((t >> 4) % 16) + 10),
                  static_cast<uint8_t>(16 * ((t >> 2) % 16) + 1));
}

// Sparse digits on transparent, 256 x 256 map at `block`.
void sparse_text_layer(PpuMemory& m, uint32_t block) {
    // Writes just the cells where mx + my divides by three and leaves the others as they were.
    // Cell (7, 2) gets tile 1 + 17 = 18 in bank 0, flipped horizontally because 7 divides by 7.
    for (uint32_t my = 0; my < 32; ++my)
        for (uint32_t mx = 0; mx < 32; ++mx)
            if ((mx + my) % 3 == 0)
                put_map(m, block, 32, mx, my,
                        map_entry(1 + (mx + my * 5) % 64, (my / 4) % 16, mx % 7 == 0, my % 5 == 0));
}

// Opaque checker of digits on dark, 256 x 256 map at `block`.
void opaque_text_layer(PpuMemory& m, uint32_t block) {
    // Tiles 65 to 128 have a dark background instead of a transparent one, which makes the layer
    // opaque. Banks 6 and 10 alternate in squares of 2 x 2 tiles.
    for (uint32_t my = 0; my < 32; ++my)
        for (uint32_t mx = 0; mx < 32; ++mx)
            put_map(m, block, 32, mx, my, map_entry(65 + (mx + my) % 64, ((mx / 2 + my / 2) % 2) ? 6 : 10));
}

void affine_map(PpuMemory& m, uint32_t block, uint32_t tiles) {
    // One byte per tile, `tiles` to a row. Each eighth tile in both directions is the empty tile
    // 0, which leaves holes where the layer behind can be seen.
    for (uint32_t ty = 0; ty < tiles; ++ty)
        for (uint32_t tx = 0; tx < tiles; ++tx)
            m.vram[block * 0x800 + ty * tiles + tx] =
                (tx % 8 == 0 && ty % 8 == 0) ? 0 : static_cast<uint8_t>(1 + (tx + 3 * ty) % 32);
}

void set_affine(PpuMemory& m, uint32_t bg, int16_t pa, int16_t pb, int16_t pc, int16_t pd, int32_t x, int32_t y) {
    // Valid for BG2 (registers from 0x20) and BG3 (from 0x30). Matrix values are 8.8 texel steps,
    // so 256 is one texel per pixel, and x and y are 28-bit values with eight fraction bits: -30 *
    // 256 is stored as 0x0FFFE200.
    const uint32_t base = 0x20 + 16 * (bg - 2);
    m.io16(base, static_cast<uint16_t>(pa));
    m.io16(base + 2, static_cast<uint16_t>(pb));
    m.io16(base + 4, static_cast<uint16_t>(pc));
    m.io16(base + 6, static_cast<uint16_t>(pd));
    m.io32(base + 8, static_cast<uint32_t>(x) & 0x0FFFFFFF);
    m.io32(base + 12, static_cast<uint32_t>(y) & 0x0FFFFFFF);
}

// Has to run before a scene places anything, because it disables all 128 objects and writes the
// tile areas.
void common(PpuMemory& m) {
    base_palettes(m);
    tile_sets(m);
    m.hide_all_objects();
}

// ---- scenes ----

void mode0_text_scroll(PpuMemory& m) {
    // The four maps use separate screen blocks: BG3 16 and 17, BG2 20 and 21, BG1 24 to 27, BG0
    // 28. The tiles lie below them in character blocks 0 and 1.
    common(m);
    m.io16(0, 0x0F00);
    // BG0: 16 colours, 256 x 256, sparse digits, small scroll.
    m.io16(0x08, 0x1C00);
    sparse_text_layer(m, 28);
    m.io16(0x10, 13);
    m.io16(0x12, 7);
    // BG1: 256 colours, 512 x 512; each quadrant shows its own digit, so the wrap is visible.
    m.io16(0x0A, 0xD885);
    // Tiles 33 to 40 are two sets of the digits 0 to 3. Both sets use the quadrant's own bank, and
    // the second has a lighter background.
    for (uint32_t t = 1; t <= 8; ++t) {
        const uint32_t q = (t - 1) % 4;
        put_tile8(m, 0x4000, 32 + t, q, static_cast<uint8_t>(16 * (4 + q) + 12),
                  static_cast<uint8_t>(16 * (4 + q) + (t <= 4 ? 1 : 5)));
    }
    for (uint32_t my = 0; my < 64; ++my)
        for (uint32_t mx = 0; mx < 64; ++mx) {
            // Tile (40, 36) is in quadrant 3. It is filled, as 20 + 18 is even, and gets tile 33 +
            // 3 = 36, the digit 3.
            const uint32_t q = mx / 32 + 2 * (my / 32);
            const bool filled = (mx / 2 + my / 2) % 2 == 0;
            put_map(m, 24, 64, mx, my, map_entry(filled ? 33 + q + 4 * ((mx + my) % 2) : 0, 0));
        }
    m.io16(0x14, 400);
    m.io16(0x16, 400);
    // BG2: 16 colours, 512 x 256, wraps horizontally.
    m.io16(0x0C, 0x5402);
    for (uint32_t my = 0; my < 32; ++my)
        for (uint32_t mx = 0; mx < 64; ++mx)
            if ((mx / 2 + my / 2) % 2 == 1) put_map(m, 20, 64, mx, my, map_entry(65 + mx / 32 * 8 + my % 8, 8 + mx / 32));
    // Wraps after 12 columns, as 500 + 12 = 512.
    m.io16(0x18, 500);
    // BG3: 16 colours, 256 x 512, opaque, wraps vertically.
    m.io16(0x0E, 0x9003);
    for (uint32_t my = 0; my < 64; ++my)
        for (uint32_t mx = 0; mx < 32; ++mx) put_map(m, 16, 32, mx, my, map_entry(65 + 12 + my / 32, 12 + my / 32));
    m.io16(0x1E, 480);
}

// Mode 1: BG0 text over a wrapping 256 x 256 affine BG2, whose transform the caller sets.
void mode1_layers(PpuMemory& m) {
    common(m);
    m.io16(0, 0x0501);
    m.io16(0x08, 0x1C00);
    sparse_text_layer(m, 28);
    m.io16(0x0C, 0x7805);  // prio 1, char 1, block 24, wrap, 256 x 256
    affine_map(m, 24, 32);
}

void mode1_affine_wrap(PpuMemory& m) {
    mode1_layers(m);
    // A rotation by 30 degrees at full size (256 * cos is about 222, 256 * sin is 128). Starting
    // 30 texels left of the map makes wrapping matter from the first pixel.
    set_affine(m, 2, 222, -128, 128, 222, -30 * 256, 40 * 256);
}

void mode2_affine_clip(PpuMemory& m) {
    common(m);
    m.io16(0, 0x0C02);
    m.io16(0x0C, 0x1804);  // BG2: prio 0, char 1, block 24, no wrap, 128 x 128
    affine_map(m, 24, 16);
    set_affine(m, 2, 128, 32, 0, 128, -16 * 256, -20 * 256);
    m.io16(0x0E, 0xBA05);  // BG3: prio 1, char 1, block 26, wrap, 512 x 512
    affine_map(m, 26, 64);
    // A 45-degree turn at half size: the step (362, -362) is 512 long, or two texels per pixel.
    set_affine(m, 3, 362, 362, -362, 362, 100 * 256, 50 * 256);
}

void mode3_bitmap_obj(PpuMemory& m) {
    common(m);
    m.io16(0, 0x1443);
    set_affine(m, 2, 256, 0, 0, 256, 0, 0);
    // The bitmap takes 76800 bytes, up to 0x12C00, so it overwrites the background tiles and the
    // first object units. Units from 512, at 0x14000, keep their digits.
    for (uint32_t y = 0; y < 160; ++y)
        for (uint32_t x = 0; x < 240; ++x) {
            const bool grid = x % 16 == 0 || y % 16 == 0;
            m.vram16((y * 240 + x) * 2, grid ? rgb15(31, 31, 31) : rgb15(x * 31 / 239, y * 31 / 159, ((x + y) / 8) & 31));
        }
    m.obj(0, obj_y(20), 0x8000 | obj_x(20), 100);        // tile below 512: not drawn
    m.obj(1, obj_y(20), 0x8000 | obj_x(80), 600);        // drawn
    m.obj(2, obj_y(60) | 0x2000, 0xC000 | obj_x(150), 768);  // 64 x 64, 256 colours
    // Just below the limit: in 1D order this 32 x 32 object spans units 511 to 526, so all but its
    // first unit lie in the range that can be drawn.
    m.obj(3, obj_y(100), 0x8000 | obj_x(20), 511);       // not drawn
}

void mode4_page_flip(PpuMemory& m) {
    common(m);
    // Bit 4 selects the second page, at 0xA000. The first is filled with a single index below, so
    // showing it by mistake would give a flat picture.
    m.io16(0, 0x0414);
    set_affine(m, 2, 128, 0, 0, 128, 20 * 256, 0);
    for (uint32_t i = 0; i < 240 * 160; ++i) m.vram[i] = 5;
    for (uint32_t y = 0; y < 160; ++y)
        for (uint32_t x = 0; x < 240; ++x) {
            const bool hole = x >= 60 && x < 80 && y >= 30 && y < 50;
            m.vram[0xA000 + y * 240 + x] =
                hole ? 0 : static_cast<uint8_t>(16 * ((x / 10 + y / 10) % 16) + 2 + (x * 13 / 240));
        }
}

void mode5_small(PpuMemory& m) {
    common(m);
    m.io16(0, 0x0405);
    set_affine(m, 2, 256, 40, 0, 256, -40 * 256, -16 * 256);
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 160; ++x) {
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            m.vram16((y * 160 + x) * 2, light ? rgb15(x / 5, 31 - y / 4, 16) : rgb15(31 - x / 5, y / 4, 4));
            // The second page is plain red and is not selected, so red on screen means the page
            // choice failed.
            m.vram16(0xA000 + (y * 160 + x) * 2, rgb15(31, 0, 0));
        }
}

void obj_1d_regular(PpuMemory& m) {
    common(m);
    m.io16(0, 0x1140);
    m.io16(0x08, 0x1C02);  // BG0 prio 2
    sparse_text_layer(m, 28);
    uint32_t next = 0;
    // Takes the next OAM index on each call, so at equal priority an object put earlier is in
    // front. Objects that need other bits in their first attribute call m.obj directly.
    auto put = [&](uint32_t shape, uint32_t size, int32_t x, int32_t y, uint16_t extra1, uint16_t a2) {
        m.obj(next++, static_cast<uint16_t>(obj_y(y) | (shape << 14)),
              static_cast<uint16_t>(obj_x(x) | (size << 14) | extra1), a2);
    };
    // Every shape and size; the digits read 0.. in 1D order across each object.
    const int32_t square_x[4] = {2, 14, 34, 70};
    const int32_t wide_x[4] = {2, 22, 58, 94};
    const int32_t tall_x[4] = {2, 14, 26, 46};
    // First units 0, 16 and 32 all hold the digit 0, so each shape starts its count at 0. Each of
    // the twelve objects has a palette bank of its own.
    for (uint32_t size = 0; size < 4; ++size) {
        put(0, size, square_x[size], 2, 0, static_cast<uint16_t>(size << 12));
        put(1, size, wide_x[size], 70, 0, static_cast<uint16_t>(16 | ((4 + size) << 12)));
        put(2, size, tall_x[size], 110, 0, static_cast<uint16_t>(32 | ((8 + size) << 12)));
    }
    put(1, 2, 140, 70, 0x1000, 0x1000);          // hflip
    put(1, 2, 180, 70, 0x2000, 0x2000);          // vflip
    put(1, 2, 140, 100, 0x3000, 0x3000);         // both
    m.obj(next++, 0x2000 | obj_y(2), 0x9000 | obj_x(200), 768);  // 256 colours, hflip
    put(0, 2, 150, 36, 0, 0x0C00 | 64);         // priority 3, behind BG0
    put(0, 1, -8, 140, 0, 0x5000);              // partly left of the screen
    put(0, 3, 170, 200, 0, 0x6000);             // y 200 = -56: last rows at the top
    put(1, 1, 230, 40, 0, 0x7000);              // cut at the right edge
    put(0, 2, 170, 110, 0, 0x0400 | 128);       // overlap pair: lower index in front
    put(0, 2, 180, 118, 0, 0x0400 | 192);
    m.obj(next++, 0xC000 | obj_y(120), obj_x(120), 0);  // shape 3: never drawn
}

void obj_2d_affine(PpuMemory& m) {
    common(m);
    // Bit 6 is clear, which selects 2D mapping: rows of an object's tiles are 32 units apart.
    m.io16(0, 0x1100);
    m.io16(0x08, 0x1C03);
    opaque_text_layer(m, 28);
    m.obj(0, obj_y(8), 0x8000 | obj_x(8), 0);
    m.obj(1, 0x4000 | obj_y(8), 0xC000 | obj_x(48), 4);
    m.obj(2, 0x0100 | obj_y(60), 0x8000 | obj_x(8), 0);           // affine, group 0
    // Uses the same rotation as object 2. A 32 x 32 square turned by 45 degrees is about 45 wide,
    // so object 2 loses its corners at the edges of its box while this doubled box holds it whole.
    m.obj(3, 0x0300 | obj_y(44), 0x8000 | obj_x(60), 0);          // affine double size
    m.obj(4, 0x0300 | obj_y(40), 0x4000 | (1 << 9) | obj_x(140), 8);   // group 1, shrunk
    m.obj(5, 0x0300 | obj_y(80), 0xC000 | (2 << 9) | obj_x(120), 16);  // group 2, magnified
    m.obj(6, 0x0200 | obj_y(120), 0x4000 | obj_x(8), 0);          // disabled
    m.obj(7, 0x2000 | obj_y(8), 0x4000 | obj_x(200), 768);        // 256 colours, 2D
    m.obj(8, 0x2300 | obj_y(96), 0x8000 | (3 << 9) | obj_x(40), 768);
    m.obj_affine(0, 181, -181, 181, 181);   // 45 degrees
    m.obj_affine(1, 512, 0, 0, 512);        // half size
    m.obj_affine(2, 128, 40, -20, 128);     // twice the size, sheared
    m.obj_affine(3, -256, 0, 30, 256);      // mirrored and sheared
}

void windows(PpuMemory& m) {
    common(m);
    // Enables BG0, BG1, objects and all three windows, with 1D object mapping.
    m.io16(0, 0xF340);
    m.io16(0x08, 0x1C00);
    sparse_text_layer(m, 28);
    m.io16(0x0A, 0x1D01);
    opaque_text_layer(m, 29);
    m.io16(0x40, (20 << 8) | 120);
    m.io16(0x44, (20 << 8) | 100);
    m.io16(0x42, (90 << 8) | 200);
    m.io16(0x46, (60 << 8) | 200);  // bottom past the screen: open to the end
    m.io16(0x48, 0x0211);          // WIN0: BG0 + OBJ; WIN1: BG1
    m.io16(0x4A, 0x0312);          // OBJ window: BG0 + BG1; outside: BG1 + OBJ
    m.obj(0, 0x0800 | obj_y(10), 0xC000 | obj_x(150), 704);  // OBJ window: the digits' shapes
    m.obj(1, obj_y(10), 0x8000 | obj_x(10), 0x1000 | 16);
    m.obj(2, obj_y(50), 0x8000 | obj_x(100), 0x2000 | 32);
    m.obj(3, obj_y(100), 0x8000 | obj_x(180), 0x3000 | 48);
    m.obj(4, obj_y(120), 0x8000 | obj_x(60), 0x4000 | 64);
}

void effects(PpuMemory& m) {
    common(m);
    m.io16(0, 0x1340);
    m.io16(0x08, 0x1C00);
    sparse_text_layer(m, 28);
    m.io16(0x0A, 0x1D01);
    opaque_text_layer(m, 29);
    // Weights of 10 and 6 sixteenths add up to 16, so blending two equal colours leaves them
    // unchanged.
    m.io16(0x52, (6 << 8) | 10);
    m.obj(0, 0x0400 | obj_y(30), 0x8000 | obj_x(20), 0);     // semi-transparent
    m.obj(1, 0x0400 | obj_y(80), 0x8000 | obj_x(100), 16);
    m.obj(2, 0x0400 | obj_y(120), 0x8000 | obj_x(170), 32);
    m.obj(4, 0x0400 | obj_y(40), 0x8000 | obj_x(70), 64);    // semi-transparent over an OBJ
    m.obj(5, obj_y(30), 0x8000 | obj_x(60), 48);             // normal, never faded
}

void effects_line(PpuMemory& m, gba::GbaPpu&, uint32_t line) {
    if (line == 0) m.io16(0x50, 0x3000 | 0x0200 | 0x0040 | 0x0001);  // alpha: BG0 over BG1/OBJ/backdrop
    if (line == 54) {
        m.io16(0x50, 0x0080 | 0x0013);  // brighten BG0, BG1, OBJ
        // Half way to white, as the full weight is 16.
        m.io16(0x54, 8);
    }
    if (line == 107) {
        m.io16(0x50, 0x00C0 | 0x0032);  // darken BG1, OBJ, backdrop
        m.io16(0x54, 12);
    }
}

void raster_latch_blank(PpuMemory& m) {
    mode1_layers(m);
    // A quarter texel of shear per line, which raster_line changes part way down the screen.
    set_affine(m, 2, 256, 64, 0, 256, 0, 0);
}

void raster_line(PpuMemory& m, gba::GbaPpu& ppu, uint32_t line) {
    const int32_t wave = static_cast<int32_t>(std::lround(8.0 * std::sin(line / 8.0)));
    m.io16(0x10, static_cast<uint16_t>(wave & 0x1FF));
    if (line == 40) {
        m.io32(0x28, 50 * 256);
        // Tells the PPU that the reference point was rewritten, since storing bytes in m doesn't
        // reach it. The flag is false for X and true for Y.
        ppu.note_affine_reference_write(2, false);
    }
    // Reverses the shear without touching the reference point, so no note is sent.
    if (line == 100) m.io16(0x22, static_cast<uint16_t>(-64));
    if (line == 120) {
        m.io32(0x2C, static_cast<uint32_t>(-16 * 256) & 0x0FFFFFFF);
        ppu.note_affine_reference_write(2, true);
    }
    const uint16_t dispcnt = static_cast<uint16_t>(m.dispcnt() & ~0x0080);
    m.io16(0, (line >= 70 && line < 80) ? static_cast<uint16_t>(dispcnt | 0x0080) : dispcnt);
}

}  // namespace

const std::vector<PpuScene>& ppu_scenes() {
    // Built on the first call and kept until the program ends, so references to scenes stay valid.
    // A null last field means the scene has no per-line step.
    static const std::vector<PpuScene> scenes = {
        {"mode0_text_scroll", mode0_text_scroll, nullptr},
        {"mode1_affine_wrap", mode1_affine_wrap, nullptr},
        {"mode2_affine_clip", mode2_affine_clip, nullptr},
        {"mode3_bitmap_obj", mode3_bitmap_obj, nullptr},
        {"mode4_page_flip", mode4_page_flip, nullptr},
        {"mode5_small", mode5_small, nullptr},
        {"obj_1d_regular", obj_1d_regular, nullptr},
        {"obj_2d_affine", obj_2d_affine, nullptr},
        {"windows", windows, nullptr},
        {"effects", effects, effects_line},
        {"raster_latch_blank", raster_latch_blank, raster_line},
    };
    return scenes;
}

std::vector<uint8_t> render_scene(const PpuScene& scene) {
    PpuMemory m;
    scene.build(m);
    // A fresh PPU for each scene, so nothing carries over from an earlier one. Lines must then run
    // in order from 0, as the per-line functions build on registers set on earlier lines.
    gba::GbaPpu ppu;
    for (uint32_t line = 0; line < gba::kScreenHeight; ++line) {
        if (scene.before_line) scene.before_line(m, ppu, line);
        ppu.render_scanline(line, m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(), m.pal.data());
    }
    const uint8_t* frame = ppu.live_frame();
    // Copies the pixels out because the PPU is destroyed on return.
    return std::vector<uint8_t>(frame, frame + gba::kScreenHeight * gba::kNativeRowBytes);
}

}  // namespace kvtest
