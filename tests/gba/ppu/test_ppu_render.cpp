// Scanline renderer rules checked pixel by pixel on small hand-built inputs.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "gba/ppu/ppu_geometry.h"
#include "gba/ppu/ppu_render.h"
#include "support/ppu/ppu_pixels.h"
#include "support/ppu/ppu_scenes.h"

namespace {

using kvtest::PpuMemory;
using kvtest::rgb15;

using kvtest::rgb;
using kvtest::Rgb;

// Four distinct colours, so a pixel's value alone tells which layer it came from.
constexpr uint16_t kBackdrop = rgb15(2, 4, 6);
constexpr uint16_t kColourA = rgb15(31, 0, 0);
constexpr uint16_t kColourB = rgb15(0, 31, 0);
constexpr uint16_t kObjColour = rgb15(0, 0, 31);

struct Line {
    std::array<uint8_t, gba::kNativeRowBytes> bytes{};
    Rgb at(uint32_t x) const { return Rgb{bytes[3 * x], bytes[3 * x + 1], bytes[3 * x + 2]}; }
};

// Draws one row into a fresh buffer from the registers and memory as they stand, so a test can
// change a register between two calls and compare the results.
Line draw(const PpuMemory& m, uint32_t line) {
    Line out;
    gba::render_native_row(out.bytes.data(), line, m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(),
                           m.pal.data());
    return out;
}

// BG0 and BG1 cover the screen with solid tiles: BG0 in colour A (index 1), BG1 in colour B (index 2).
PpuMemory two_solid_layers(uint16_t dispcnt) {
    // Objects are hidden first, so a test that turns OBJ on sees just the entries it sets itself.
    PpuMemory m;
    m.hide_all_objects();
    m.bg_colour(0, kBackdrop);
    m.bg_colour(1, kColourA);
    m.bg_colour(2, kColourB);
    m.obj_colour(1, kObjColour);
    for (uint32_t i = 0; i < 32; ++i) {
        // Tiles are 32 bytes with two pixels to a byte, so tile 1 starts at byte 32 and 0x11 gives
        // index 1 to both pixels.
        m.vram[32 + i] = 0x11;  // tile 1: index 1
        m.vram[64 + i] = 0x22;  // tile 2: index 2
        m.vram[0x10000 + i] = 0x11;  // OBJ unit 0: index 1
    }
    for (uint32_t e = 0; e < 1024; ++e) {
        m.vram16(0xE000 + e * 2, 1);  // BG0 map, block 28
        m.vram16(0xE800 + e * 2, 2);  // BG1 map, block 29
    }
    // Bits 8 to 12 select the map block in steps of 0x800: 0x1C is 28, and 28 * 0x800 = 0xE000,
    // where the BG0 map was written. Both layers get priority 0 and 16-colour tiles from character
    // block 0.
    m.io16(0x08, 0x1C00);
    m.io16(0x0A, 0x1D00);
    m.io16(0, dispcnt);
    return m;
}

// Rows drawn one after another show the palette each is drawn with, whichever layers the row
// before drew and whatever it drew them with.
TEST(PpuRender, EachRowShowsThePaletteItIsDrawnWith) {
    struct Step {
        uint16_t dispcnt;
        uint16_t colour_a, colour_b;  // indices 1 (BG0) and 2 (BG1)
        Rgb left;                     // column 0: BG0 in front where it is on
    };
    const Rgb a = rgb(kColourA), b = rgb(kColourB), c = rgb(uint16_t{rgb15(3, 9, 27)}), d = rgb(uint16_t{rgb15(20, 1, 7)});
    const Step steps[] = {
        {0x0100, kColourA, kColourB, a},
        {0x0100, rgb15(3, 9, 27), kColourB, c},  // one colour changed, the same layer alone
        {0x0300, rgb15(3, 9, 27), kColourB, c},  // BG1 under it as well
        {0x0200, rgb15(3, 9, 27), rgb15(20, 1, 7), d},
        {0x0300, kColourA, kColourB, a},
        {0x0200, kColourA, kColourB, b},
        {0x0100, rgb15(20, 1, 7), kColourB, d},
    };
    PpuMemory m = two_solid_layers(0x0100);
    uint32_t line = 0;
    // The order of the table matters, because each row follows the one before it on the same
    // memory. Step 1 changes just colour 1 under an unchanged DISPCNT, so colours carried over
    // from step 0 would show a where c is expected.
    for (const Step& k : steps) {
        m.io16(0, k.dispcnt);
        m.bg_colour(1, k.colour_a);
        m.bg_colour(2, k.colour_b);
        EXPECT_EQ(draw(m, line).at(0), k.left) << "step " << line;
        ++line;
    }
}

TEST(PpuRender, ForcedBlankIsWhiteWhateverElse) {
    PpuMemory m;
    std::mt19937 rng(7);
    // The random fill also covers DISPCNT, so the value under test has to be written after it. The
    // fixed seed repeats the same bytes on every run.
    for (auto* v : {&m.io, &m.vram, &m.oam, &m.pal})
        for (uint8_t& b : *v) b = static_cast<uint8_t>(rng());
    // Bit 7 is forced blank and is set in all three values; the other bits range from all clear to
    // all set.
    for (uint16_t dispcnt : {0x0080, 0xFFFF, 0x1F83}) {
        m.io16(0, dispcnt);
        for (uint32_t line : {0u, 77u, 159u}) {
            const Line out = draw(m, line);
            for (uint32_t x = 0; x < 240; ++x) ASSERT_EQ(out.at(x), (Rgb{255, 255, 255})) << x;
        }
    }
}

TEST(PpuRender, EmptyLineShowsTheBackdrop) {
    PpuMemory m;
    m.bg_colour(0, 0x7FFF);
    for (uint32_t x : {0u, 239u}) EXPECT_EQ(draw(m, 10).at(x), (Rgb{255, 255, 255}));
    m.bg_colour(0, rgb15(1, 16, 30));
    // Five bits widen to eight by repeating the top bits below, (c << 3) | (c >> 2): 1 gives 8, 16
    // gives 128 + 4 = 132, and 30 gives 240 + 7 = 247.
    EXPECT_EQ(draw(m, 10).at(5), (Rgb{8, 132, 247}));
}

TEST(PpuRender, LinesPastTheScreenWriteNothing) {
    PpuMemory m;
    m.bg_colour(0, 0x7FFF);
    // The buffer has one row more than the screen, so a stray write to row 160 would land inside
    // it and show up as a changed byte.
    std::vector<uint8_t> frame(240 * 161 * 3, 0x33);
    gba::render_scanline_internal(frame.data(), 160, 0, m.io.data(), m.vram.data(), m.oam.data(), m.pal.data());
    EXPECT_EQ(frame, std::vector<uint8_t>(240 * 161 * 3, 0x33));
}

TEST(PpuRender, WindowHorizontalRanges) {
    // The columns expected inside the window, from first up to but not including end.
    struct Case {
        uint32_t left, right, first, end;
    };
    // Equal edges give an empty window. A right edge left of the left one (10, 5) or past the
    // screen (0, 250) lets the window run to column 240.
    const Case cases[] = {
        {0, 0, 0, 0}, {10, 5, 10, 240}, {0, 250, 0, 240}, {20, 100, 20, 100}, {239, 240, 239, 240},
    };
    for (const Case& c : cases) {
        PpuMemory m = two_solid_layers(0x2100);
        m.io16(0x40, static_cast<uint16_t>((c.left << 8) | c.right));
        m.io16(0x44, 160);  // lines 0..159
        // Inside the window BG0 is shown and outside it nothing, so the backdrop marks the columns
        // the window leaves out.
        m.io16(0x48, 0x01);
        m.io16(0x4A, 0x00);
        const Line out = draw(m, 80);
        for (uint32_t x = 0; x < 240; ++x) {
            const bool inside = x >= c.first && x < c.end;
            ASSERT_EQ(out.at(x), rgb(inside ? kColourA : kBackdrop)) << c.left << "/" << c.right << " x " << x;
        }
    }
}

TEST(PpuRender, WindowVerticalRanges) {
    struct Case {
        uint32_t top, bottom, first, end;
    };
    // Lines follow the same rules as columns: 100 to 20 runs on to the bottom of the screen, 50 to
    // 200 is cut at 160, and 30 to 30 holds no line.
    const Case cases[] = {
        {50, 200, 50, 160}, {100, 20, 100, 160}, {30, 30, 0, 0}, {0, 160, 0, 160}, {10, 90, 10, 90},
    };
    for (const Case& c : cases) {
        PpuMemory m = two_solid_layers(0x2100);
        // Left 0 and right 240 span the full width, so column 120 depends on the line alone.
        m.io16(0x40, 240);
        m.io16(0x44, static_cast<uint16_t>((c.top << 8) | c.bottom));
        m.io16(0x48, 0x01);
        for (uint32_t line = 0; line < 160; ++line) {
            const bool inside = line >= c.first && line < c.end;
            ASSERT_EQ(draw(m, line).at(120), rgb(inside ? kColourA : kBackdrop))
                << c.top << "/" << c.bottom << " line " << line;
        }
    }
}

TEST(PpuRender, WindowZeroWinsOverWindowOneAndObjWindow) {
    // 0xF300 turns on both windows, the OBJ window, OBJ, BG0 and BG1. The ranges overlap on
    // purpose: WIN0 covers columns 0 to 99, WIN1 50 to 199 and the OBJ window 190 to 205.
    PpuMemory m = two_solid_layers(0xF300);
    m.io16(0x40, (0 << 8) | 100);
    m.io16(0x44, 160);
    m.io16(0x42, (50 << 8) | 200);
    m.io16(0x46, 160);
    m.io16(0x48, 0x0201);  // WIN0: BG0, WIN1: BG1
    m.io16(0x4A, 0x0300);  // OBJ window: BG0 + BG1, outside: nothing
    m.obj(0, 0x0800 | 10, 0x4000 | 190, 0);  // OBJ window, 16 x 16 at x 190
    for (uint32_t i = 0; i < 128; ++i) m.vram[0x10000 + 32 + i] = 0x11;
    const Line out = draw(m, 12);
    EXPECT_EQ(out.at(60), rgb(kColourA));    // WIN0 over WIN1
    EXPECT_EQ(out.at(150), rgb(kColourB));   // WIN1
    EXPECT_EQ(out.at(195), rgb(kColourB));   // WIN1 over the OBJ window
    EXPECT_EQ(out.at(205), rgb(kColourA));   // OBJ window: BG0 in front
    EXPECT_EQ(out.at(220), rgb(kBackdrop));  // outside
}

TEST(PpuRender, PriorityKeys) {
    struct Case {
        const char* name;
        uint16_t bg0cnt, bg1cnt;
        bool obj;
        uint16_t obj_priority;
        uint16_t expected;
    };
    // The low two bits of each background control value are its priority, so 0x1C01 is BG0 at
    // priority 1 with its map unchanged.
    const Case cases[] = {
        {"equal priority: BG0 over BG1", 0x1C00, 0x1D00, false, 0, kColourA},
        {"lower priority number wins", 0x1C01, 0x1D00, false, 0, kColourB},
        {"OBJ over backgrounds of its priority", 0x1C00, 0x1D00, true, 0, kObjColour},
        {"OBJ behind a background of lower number", 0x1C01, 0x1D00, true, 1, kColourB},
        {"OBJ in front of a background of its priority", 0x1C01, 0x1D02, true, 1, kObjColour},
    };
    for (const Case& c : cases) {
        PpuMemory m = two_solid_layers(c.obj ? 0x1300 : 0x0300);
        m.io16(0x08, c.bg0cnt);
        m.io16(0x0A, c.bg1cnt);
        // The object is placed in every case, but without bit 12 of DISPCNT it is not drawn. Its
        // priority sits in bits 10 and 11 of the third attribute.
        m.obj(0, 0, 0, static_cast<uint16_t>(c.obj_priority << 10));
        EXPECT_EQ(draw(m, 3).at(3), rgb(c.expected)) << c.name;
    }
}

TEST(PpuRender, LowerOamIndexIsInFront) {
    PpuMemory m = two_solid_layers(0x1000);
    m.obj_colour(2, kColourB);
    for (uint32_t i = 0; i < 32; ++i) m.vram[0x10020 + i] = 0x22;
    // Entry 5 covers columns 0 to 7 and entry 9 columns 4 to 11, so column 6 lies in both and
    // shows which one is in front.
    m.obj(5, 0, 0, 1);
    m.obj(9, 0, 4, 0);
    const Line out = draw(m, 0);
    EXPECT_EQ(out.at(2), rgb(kColourB));
    EXPECT_EQ(out.at(6), rgb(kColourB));
    EXPECT_EQ(out.at(10), rgb(kObjColour));
}

TEST(PpuRender, DisabledAndDoubleSizeObjects) {
    PpuMemory m = two_solid_layers(0x1000);
    // 256 is 1.0 in 8.8 fixed point, so the matrix leaves the object at its own size and only the
    // box can move it.
    m.obj_affine(0, 256, 0, 0, 256);
    // Bit 9 without bit 8 disables a plain object; with bit 8 as well, as in 0x0300 below, it
    // means double size.
    m.obj(0, 0x0200, 0, 0);
    for (uint32_t line = 0; line < 16; ++line)
        for (uint32_t x = 0; x < 16; ++x) ASSERT_EQ(draw(m, line).at(x), rgb(kBackdrop));
    // Affine with double size: the 8 x 8 object sits centred in a 16 x 16 box.
    m.obj(0, 0x0300, 0, 0);
    for (uint32_t line = 0; line < 16; ++line) {
        const Line out = draw(m, line);
        for (uint32_t x = 0; x < 16; ++x) {
            const bool inside = line >= 4 && line < 12 && x >= 4 && x < 12;
            ASSERT_EQ(out.at(x), rgb(inside ? kObjColour : kBackdrop)) << line << "," << x;
        }
    }
}

// The run of columns an affine object's line is cut to, checked against every column, one by one.
TEST(PpuRender, AffineObjectColumnsAreExactlyThoseInsideTheObject) {
    std::mt19937 rng(0xAFF1);
    std::uniform_int_distribution<int32_t> matrix(-0x8000, 0x7FFF);
    std::uniform_int_distribution<int32_t> offset(-0x200000, 0x200000);
    const int32_t sizes[] = {8, 16, 32, 64};
    for (int round = 0; round < 4000; ++round) {
        const int32_t size = sizes[round % 4];
        // Half the width of the drawn box: half the object, or the whole of it for double size.
        // The choice flips every four rounds while the size cycles every four, so each size meets
        // both boxes.
        const int32_t half_w = size / 2 * (round % 8 < 4 ? 1 : 2);
        // Steps of every size, small ones and exact texel steps the most telling.
        int32_t p = matrix(rng);
        if (round % 3 == 1) p = p % 600;
        // Exact texel steps of -512 to 512, zero included. With a zero step the texel never moves,
        // so the run must hold either all columns or none.
        if (round % 5 == 2) p = (p % 3) * 256;
        const int32_t c = round % 2 ? offset(rng) : offset(rng) % 0x4000;
        const gba::ppu_geometry::ColumnRange run = gba::ppu_geometry::affine_texel_columns(p, c, size, half_w);
        for (int32_t i = 0; i < 2 * half_w; ++i) {
            // Texel column for screen column i, measured from the centre of the box. With p = 256,
            // c = 0, size 8 and half_w 8 it is 4 + (i - 8), so the run must be columns 4 to 11.
            const int32_t t = size / 2 + ((p * (i - half_w) + c) >> 8);
            ASSERT_EQ(t >= 0 && t < size, i >= run.first && i < run.end)
                << "p=" << p << " c=" << c << " size=" << size << " column " << i;
        }
    }
}

// The run of steps that keeps a stepping 8.8 value inside 0..limit-1, for objects and map
// layers alike, checked against every step: any step (none, backwards, huge), far starts.
TEST(PpuRender, StepsInsideAreExactlyThoseWhoseValueLiesInside) {
    std::mt19937 rng(0x51DE);
    std::uniform_int_distribution<int32_t> step(-0x8000, 0x7FFF);
    std::uniform_int_distribution<int32_t> start(-(1 << 27), (1 << 27) - 1);
    const int32_t limits[] = {8 * 256, 64 * 256, 128 * 256, 1024 * 256};
    for (int round = 0; round < 4000; ++round) {
        const int32_t limit = limits[round % 4];
        int32_t p = step(rng);
        if (round % 3 == 1) p = p % 600;
        if (round % 5 == 2) p = (p % 3) * 256;
        // The remainder keeps the start within four times the limit on either side of zero, near
        // enough for many runs to cross an edge, and leaves c + p * i well inside 32 bits.
        const int32_t c = round % 2 ? start(rng) % (4 * limit) : start(rng) % 0x4000;
        // Some rounds begin at step 13, so a run has to respect a first step other than 0 while
        // still counting steps from 0.
        const gba::ppu_geometry::ColumnRange within{round % 7 == 0 ? 13 : 0, 240};
        const gba::ppu_geometry::ColumnRange run = gba::ppu_geometry::steps_inside(p, c, limit, within);
        for (int32_t i = within.first; i < within.end; ++i) {
            // For p = 256, c = -512 and limit 2048 the value is 0 at step 2 and reaches 2048 at
            // step 10, so the run is 2 to 9, and it is empty when the range begins at 13.
            const int32_t v = c + p * i;
            ASSERT_EQ(v >= 0 && v < limit, i >= run.first && i < run.end)
                << "p=" << p << " c=" << c << " limit=" << limit << " step " << i;
        }
    }
}

TEST(PpuRender, ObjectAboveTheScreenShowsItsLastRows) {
    PpuMemory m = two_solid_layers(0x1040);
    // 64 x 64, 256 colours, 1D: texel row ty has colour index 1 + ty.
    for (uint32_t tr = 0; tr < 8; ++tr)
        for (uint32_t tc = 0; tc < 8; ++tc)
            for (uint32_t r = 0; r < 8; ++r)
                for (uint32_t c = 0; c < 8; ++c) m.vram[0x10000 + (tr * 8 + tc) * 64 + r * 8 + c] = 1 + tr * 8 + r;
    // Red takes the low five bits of the index and green the rest, so all 64 rows get different
    // colours.
    for (uint32_t i = 1; i <= 64; ++i) m.obj_colour(i, rgb15(i % 32, i / 32, 0));
    m.obj(0, 0x2000 | 200, 0xC000 | 30, 0);
    for (uint32_t line = 0; line < 10; ++line) {
        const uint32_t index = 57 + line;
        EXPECT_EQ(draw(m, line).at(40), rgb(line < 8 ? rgb15(index % 32, index / 32, 0) : kBackdrop)) << line;
    }
}

TEST(PpuRender, BitmapModesHideLowObjectTiles) {
    for (uint32_t tile : {100u, 511u, 512u, 600u}) {
        PpuMemory m = two_solid_layers(0x1403);
        for (uint32_t i = 0; i < 32; ++i) m.vram[0x10000 + tile * 32 + i] = 0x11;
        // The two diagonal matrix entries are set to 1.0, without which BG2 would not step through
        // the bitmap pixel by pixel.
        m.io16(0x20, 256);
        m.io16(0x26, 256);
        m.vram16((5 * 240 + 3) * 2, kColourB);
        m.obj(0, 0, 0, static_cast<uint16_t>(tile));
        const Line out = draw(m, 5);
        // In a bitmap mode, object tiles below 512 are not shown and the bitmap pixel stays
        // visible. 511 and 512 test both sides of that limit.
        EXPECT_EQ(out.at(3), rgb(tile >= 512 ? kObjColour : kColourB)) << tile;
    }
}

TEST(PpuRender, TextTexelsPastVramAreTransparent) {
    for (uint32_t tile : {511u, 1023u}) {
        PpuMemory m = two_solid_layers(0x0100);
        m.io16(0x08, 0x1C8C);  // 256 colours, char block 3
        // Tile 511 takes 0x13FC0 to 0x13FFF, still inside the 96 KiB of video memory. Tile 1023
        // would start at 0x1BFC0, past the end at 0x18000.
        for (uint32_t i = 0; i < 64; ++i) m.vram[0xC000 + 511 * 64 + i] = 1;
        for (uint32_t e = 0; e < 1024; ++e) m.vram16(0xE000 + e * 2, static_cast<uint16_t>(tile));
        EXPECT_EQ(draw(m, 0).at(0), rgb(tile == 511 ? kColourA : kBackdrop)) << tile;
    }
}

// Semi-transparent OBJ (T = 20, 10, 0) over BG0 (B = 0, 20, 10) with EVA = EVB = 8.
TEST(PpuRender, SemiTransparentObjBlendsWhateverTheEffect) {
    struct Case {
        uint16_t bldcnt;
        Rgb expected;
    };
    // Each channel is (T * 8 + B * 8) / 16: red 160 / 16 = 10, green (80 + 160) / 16 = 15, blue 80
    // / 16 = 5.
    const Rgb blended = rgb(10, 15, 5);
    const Case cases[] = {
        {0x0100, blended},              // no effect selected
        {0x0180, blended},              // brightness increase selected
        {0x01C0, blended},              // brightness decrease selected
        {0x0000, rgb(20, 10, 0)},       // BG0 is no second target
        {0x0090, rgb(20, 10, 0)},       // increase with BLDY 0
    };
    for (const Case& c : cases) {
        PpuMemory m = two_solid_layers(0x1100);
        m.bg_colour(1, rgb15(0, 20, 10));
        m.obj_colour(1, rgb15(20, 10, 0));
        m.obj(0, 0x0400, 0, 0);
        m.io16(0x50, c.bldcnt);
        m.io16(0x52, 0x0808);
        EXPECT_EQ(draw(m, 2).at(2), c.expected) << std::hex << c.bldcnt;
        // Column 9 is beside the 8 pixel wide object, and BG0 is a first target in none of the
        // cases, so it keeps its own colour.
        EXPECT_EQ(draw(m, 2).at(9), rgb(0, 20, 10)) << std::hex << c.bldcnt;
    }
}

TEST(PpuRender, NormalObjNeverFades) {
    PpuMemory m = two_solid_layers(0x1100);
    m.obj(0, 0, 0, 0);
    m.io16(0x50, 0x00D1);  // decrease, BG0 and OBJ first targets
    m.io16(0x54, 16);
    EXPECT_EQ(draw(m, 2).at(2), rgb(kObjColour));
    EXPECT_EQ(draw(m, 2).at(9), rgb(0, 0, 0));
}

TEST(PpuRender, BrightnessAndAlphaArithmetic) {
    struct Case {
        const char* name;
        uint16_t bg0;
        uint16_t bldcnt, bldalpha, bldy;
        Rgb expected;
    };
    // Blending weights count in sixteenths. Alpha 10/6 gives red 31 * 10 / 16 = 19 and green 31 *
    // 6 / 16 = 11, both cut down; at brightness 8, however, the halves come out upward, so 31
    // falls to 16 and 0 rises to 16. Bit 15 of a colour makes green 12 instead of 11 at EVY 1, so
    // it must reach the brightness step.
    const Case cases[] = {
        {"decrease 16 to black", rgb15(31, 17, 3), 0x00C1, 0, 16, rgb(0, 0, 0)},
        {"increase 16 to white", rgb15(0, 17, 3), 0x0081, 0, 16, rgb(31, 31, 31)},
        {"EVY above 16 counts as 16", rgb15(0, 17, 3), 0x0081, 0, 31, rgb(31, 31, 31)},
        {"increase 8", rgb15(0, 10, 30), 0x0081, 0, 8, rgb(16, 21, 31)},
        {"decrease 8", rgb15(31, 10, 1), 0x00C1, 0, 8, rgb(16, 5, 1)},
        {"green bit 15 joins brightness", static_cast<uint16_t>(0x8000 | rgb15(0, 10, 0)), 0x0081, 0, 1,
         rgb(2, 12, 2)},
        {"green without bit 15", rgb15(0, 10, 0), 0x0081, 0, 1, rgb(2, 11, 2)},
        {"not a first target", rgb15(0, 10, 30), 0x0082, 0, 8, rgb(0, 10, 30)},
        {"alpha 10/6 over BG1", rgb15(31, 0, 16), 0x0241, 0x060A, 0, rgb(19, 11, 10)},
        {"alpha EVA above 16 counts as 16", rgb15(31, 0, 16), 0x0241, 0x001F, 0, rgb(31, 0, 16)},
        {"alpha saturates", rgb15(31, 31, 31), 0x0241, 0x1010, 0, rgb(31, 31, 31)},
        {"alpha needs a second target below", rgb15(31, 0, 16), 0x0141, 0x060A, 0, rgb(31, 0, 16)},
    };
    for (const Case& c : cases) {
        PpuMemory m = two_solid_layers(0x0300);
        m.bg_colour(1, c.bg0);
        m.bg_colour(2, rgb15(0, 31, 0));
        // Priority 1 puts BG1 behind BG0, which makes it the layer a second target has to name.
        m.io16(0x0A, 0x1D01);
        m.io16(0x50, c.bldcnt);
        m.io16(0x52, c.bldalpha);
        m.io16(0x54, c.bldy);
        EXPECT_EQ(draw(m, 0).at(0), c.expected) << c.name;
    }
}

TEST(PpuRender, WindowEffectsBitGatesColourEffects) {
    PpuMemory m = two_solid_layers(0x2100);
    m.io16(0x40, 100);
    m.io16(0x44, 160);
    // Bit 5 of a window's control byte allows colour effects there. BG0 is shown on both sides, so
    // black at column 50 against colour A at column 150 comes from that bit alone.
    m.io16(0x48, 0x21);  // WIN0: BG0 with effects
    m.io16(0x4A, 0x01);  // outside: BG0 without effects
    m.io16(0x50, 0x00C1);
    m.io16(0x54, 16);
    EXPECT_EQ(draw(m, 0).at(50), rgb(0, 0, 0));
    EXPECT_EQ(draw(m, 0).at(150), rgb(kColourA));
}

}  // namespace
