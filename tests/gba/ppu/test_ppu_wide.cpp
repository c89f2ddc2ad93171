// The extended view's rows: what the console's rules extend into the margins by themselves, and
// what the providers and switches of the game and the probes change there.
#include <gtest/gtest.h>

#include <vector>

#include "gba/ppu/extended_view.h"
#include "gba/ppu/foreign_presentation.h"
#include "gba/ppu/gba_ppu.h"
#include "gba/ppu/ppu_render.h"
#include "support/ppu/ppu_pixels.h"
#include "support/ppu/ppu_scenes.h"

namespace {

using kvtest::Frame;
using kvtest::kBlack;
using kvtest::PpuMemory;
using kvtest::rgb;
using kvtest::rgb15;

constexpr uint16_t kBackdrop = rgb15(2, 4, 6);
constexpr uint16_t kObjColour = rgb15(0, 0, 31);
// Entry t - 1 becomes palette colour t. The colours differ from each other, from the backdrop and
// from black, so one pixel tells which source won.
constexpr uint16_t kTileColours[4] = {rgb15(31, 0, 0), rgb15(0, 31, 0), rgb15(31, 31, 0), rgb15(0, 31, 31)};
// 28 x 0x800 bytes; the 28 << 8 written to the BG control registers selects the same block.
constexpr uint32_t kMapBase = 0xE000;  // BG0 map, block 28

// BG0 shows tiles 1-4 by map column, one solid colour each, so any shift of the map shows.
PpuMemory striped_text(uint16_t dispcnt = 0x0100) {
    PpuMemory m;
    m.hide_all_objects();
    m.io16(0, dispcnt);
    m.io16(0x08, 28 << 8);
    m.io16(0x10, 37);  // HOFS
    m.io16(0x12, 5);   // VOFS
    m.bg_colour(0, kBackdrop);
    for (uint32_t t = 1; t <= 4; ++t) {
        m.bg_colour(t, kTileColours[t - 1]);
        // A 4-bit tile takes 32 bytes with two pixels in each, so t goes into both nibbles.
        for (uint32_t i = 0; i < 32; ++i) m.vram[t * 32 + i] = static_cast<uint8_t>(t | (t << 4));
    }
    // The tile depends on column plus row, so moving by one cell either way changes the colour:
    // row 0, column 0 holds tile 1, and row 1, column 0 holds tile 2.
    for (uint32_t e = 0; e < 1024; ++e) m.vram16(kMapBase + e * 2, static_cast<uint16_t>(1 + (e % 32 + e / 32) % 4));
    m.obj_colour(1, kObjColour);
    for (uint32_t i = 0; i < 0x800; ++i) m.vram[0x10000 + i] = 0x11;  // OBJ units 0-63: index 1
    return m;
}

// Renders one frame with a new PPU, so no state of an earlier PPU carries over; the global
// switches and providers still apply. In the result, native pixel (x, y) lies at (left + x, top +
// y) unless the native view is moved.
Frame render_wide(const PpuMemory& m, uint32_t left, uint32_t right, uint32_t top = 0, uint32_t bottom = 0) {
    gba::GbaPpu ppu;
    ppu.set_view_margins(left, right, top, bottom);
    Frame f{ppu.frame_width(), ppu.frame_height(), {}};
    // A fill value that is neither black nor the backdrop, so a pixel the renderer leaves
    // unwritten cannot pass for either.
    f.bytes.assign(static_cast<size_t>(f.width) * f.height * 3, 0x55);
    ppu.render(f.bytes.data(), m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(), m.pal.data());
    return f;
}

Frame render_native(const PpuMemory& m) { return render_wide(m, 0, 0); }

// What the provider below returns: 2 keeps the pixel the map's own wrapping gives, 0 leaves the
// layer transparent there. The entry pointer is never written.
int g_tilemap_answer = 2;
int answer_tilemap(int, int, int, uint16_t*) { return g_tilemap_answer; }

// Providers and switches are globals, so they are cleared both before and after a test. Without
// that, a provider set by one test would change the margins of the next.
class PpuWide : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        gba::clear_extended_view_providers();
        gba::foreign_presentation_internal::clear();
        g_ws_native_view_left = -1;
        // This variable belongs to the tests, so the clearing calls above cannot restore it.
        g_tilemap_answer = 2;
    }
};

TEST_F(PpuWide, TextLayersWrapIntoTheSideMarginsAndObjectsCrossThem) {
    PpuMemory m = striped_text(0x1100);
    // X is a 9-bit field: 0x1F8 is 504, which stands for 504 - 512 = -8.
    m.obj(0, 100, 0x4000 | 0x1F8, 0);  // 16 x 16 at x = -8, y = 100
    const Frame wide = render_wide(m, 16, 16);
    // The margins show the map as if the screen had been scrolled by the margin.
    PpuMemory left_scroll = striped_text();
    // Column 0 of the wide row is native column -16, so scrolling the native picture to 37 - 16 =
    // 21 brings the same map pixels to its left edge.
    left_scroll.io16(0x10, 37 - 16);
    PpuMemory right_scroll = striped_text();
    right_scroll.io16(0x10, 37 + 240);
    const Frame left = render_native(left_scroll);
    const Frame right = render_native(right_scroll);
    for (uint32_t x = 0; x < 16; ++x) {
        EXPECT_EQ(wide.at(x, 20), left.at(x, 20)) << x;
        // The right margin starts at 16 + 240 = 256.
        EXPECT_EQ(wide.at(256 + x, 20), right.at(x, 20)) << x;
    }
    // From x = -8 with a margin of 16 the object covers wide columns 8 to 23, half in the margin
    // and half in the native picture. The two checks after this fix both edges.
    for (uint32_t x = 8; x < 24; ++x) EXPECT_EQ(wide.at(x, 100), rgb(kObjColour)) << x;
    EXPECT_NE(wide.at(7, 100), rgb(kObjColour));
    EXPECT_NE(wide.at(24, 100), rgb(kObjColour));
}

TEST_F(PpuWide, AffineAndBitmapLayersContinueTheirTransform) {
    struct Case {
        const char* name;
        uint16_t dispcnt;
    };
    for (const Case& c : {Case{"affine", 0x0402}, Case{"bitmap", 0x0403}}) {
        PpuMemory m = striped_text(c.dispcnt);
        m.io16(0x0C, 0x2000 | (28 << 8));  // BG2 wraps, map block 28
        for (uint32_t i = 0; i < 0x4000; ++i) m.vram[i + 0x4000] = static_cast<uint8_t>(i * 7);
        // Affine map entries are single bytes, and 256 of them fill the 16 x 16 map chosen here.
        for (uint32_t i = 0; i < 0x100; ++i) m.vram[kMapBase + i] = static_cast<uint8_t>(i);
        // The matrix is in 1/256 texels: one column moves the source by 200/256 in x and, through
        // PC, by -64/256 in y.
        m.io16(0x20, 200);   // PA
        m.io16(0x22, 30);    // PB
        m.io16(0x24, 0xFFC0);  // PC = -64
        m.io16(0x26, 256);   // PD
        m.io32(0x28, 90 * 256);
        m.io32(0x2C, 40 * 256);
        const Frame wide = render_wide(m, 24, 0);
        // Starting the native picture 24 columns earlier shows the same texels.
        PpuMemory earlier = m;
        // Going back 24 columns subtracts 24 x PA from the x origin: 23040 - 4800 = 18240. PC is
        // negative, so the y origin grows: 10240 + 1536 = 11776. The mask keeps the 28 bits that
        // the reference registers hold.
        earlier.io32(0x28, static_cast<uint32_t>(90 * 256 - 24 * 200) & 0x0FFFFFFF);
        earlier.io32(0x2C, static_cast<uint32_t>(40 * 256 + 24 * 64) & 0x0FFFFFFF);
        const Frame native = render_native(earlier);
        for (uint32_t y : {0u, 77u, 159u})
            for (uint32_t x = 0; x < 24; ++x) ASSERT_EQ(wide.at(x, y), native.at(x, y)) << c.name << " " << x << "," << y;
    }
}

TEST_F(PpuWide, MarginRowsAreDrawnOnlyForAuthoredLayersWithAProvider) {
    struct Case {
        int authored;
        bool provider;
        int pillarbox;
        bool drawn;
    };
    // Drawing needs the authored switch and the provider together, and the pillarbox flag
    // overrides both.
    constexpr Case kCases[] = {
        {0, false, 0, false}, {1, false, 0, false}, {0, true, 0, false},
        {1, true, 0, true},   {1, true, 1, false},
    };
    const PpuMemory m = striped_text();
    for (const Case& c : kCases) {
        g_ws_authored_margin_layers = c.authored;
        g_ws_tilemap_provider = c.provider ? answer_tilemap : nullptr;
        g_ws_pillarbox = c.pillarbox;
        const Frame f = render_wide(m, 8, 8, 4, 4);
        // With 4 rows above and below, these are the first and last row of either margin: the
        // bottom one starts at 4 + 160 = 164. Column 50 is inside the native columns, so the side
        // margins play no part.
        for (uint32_t row : {0u, 3u, 164u, 167u}) {
            EXPECT_EQ(f.at(50, row) != kBlack, c.drawn)
                << "authored=" << c.authored << " provider=" << c.provider << " pillarbox=" << c.pillarbox;
        }
    }
}

TEST_F(PpuWide, TheTilemapProviderDecidesTheMarginPixels) {
    const PpuMemory m = striped_text();
    const Frame wrapped = render_wide(m, 16, 16);
    g_ws_tilemap_provider = answer_tilemap;
    g_tilemap_answer = 2;
    const Frame kept = render_wide(m, 16, 16);
    g_tilemap_answer = 0;
    const Frame dropped = render_wide(m, 16, 16);
    // The outer and inner edge columns of both margins, the right one starting at 256.
    for (uint32_t x : {0u, 15u, 256u, 271u}) {
        EXPECT_EQ(kept.at(x, 30), wrapped.at(x, 30)) << x;
        // A dropped layer uncovers the backdrop, not black, so the margin itself is still drawn.
        EXPECT_EQ(dropped.at(x, 30), rgb(kBackdrop)) << x;
    }
    EXPECT_EQ(dropped.at(16, 30), wrapped.at(16, 30));  // the native picture asks no provider
}

TEST_F(PpuWide, AWindowTheMarginsCannotFollowBlackensThemUnlessTheyAreAuthored) {
    PpuMemory m = striped_text(0x2100);
    m.io16(0x40, 120);         // WIN0 over columns 0-119
    m.io16(0x44, 160);         // and every line
    m.io16(0x48, 0x3F);        // inside: everything
    // BG0 is off outside the window, so the margin can show three things: black when blanked, the
    // backdrop when WINOUT is obeyed, and a tile colour when BG0 is drawn regardless.
    m.io16(0x4A, 0x20);        // outside: effects only
    // Set for both renders, so the authored switch alone makes the difference between them.
    g_ws_tilemap_provider = answer_tilemap;
    const Frame plain = render_wide(m, 16, 16);
    EXPECT_EQ(plain.at(0, 40), kBlack);
    EXPECT_EQ(plain.at(270, 40), kBlack);
    EXPECT_NE(plain.at(16, 40), kBlack);
    g_ws_authored_margin_layers = 1;
    const Frame authored = render_wide(m, 16, 16);
    EXPECT_NE(authored.at(0, 40), kBlack);
    EXPECT_NE(authored.at(0, 40), rgb(kBackdrop));  // BG0 drawn past WINOUT
}

TEST_F(PpuWide, PillarboxFlagsBlackenMarginsOnlyWhileABackgroundIsOn) {
    struct Case {
        int all, left, right;
        uint16_t dispcnt;
        bool left_black, right_black;
    };
    // 0x0100 turns on BG0 and 0x1000 only the objects. With no background on, all three flags have
    // no effect.
    constexpr Case kCases[] = {
        {1, 0, 0, 0x0100, true, true},   {1, 0, 0, 0x1000, false, false},
        {0, 1, 0, 0x0100, true, false},  {0, 0, 1, 0x0100, false, true},
        {0, 1, 1, 0x1000, false, false},
    };
    const PpuMemory base = striped_text();
    for (const Case& c : kCases) {
        PpuMemory m = base;
        m.io16(0, c.dispcnt);
        g_ws_pillarbox = c.all;
        g_ws_pillarbox_left = c.left;
        g_ws_pillarbox_right = c.right;
        const Frame f = render_wide(m, 10, 10);
        EXPECT_EQ(f.at(3, 50) == kBlack, c.left_black) << c.all << c.left << c.right << " " << c.dispcnt;
        // The right margin covers columns 250 to 259.
        EXPECT_EQ(f.at(255, 50) == kBlack, c.right_black) << c.all << c.left << c.right << " " << c.dispcnt;
        // The native picture is never blanked; with only objects on it shows the backdrop here.
        EXPECT_NE(f.at(100, 50), kBlack);
    }
}

TEST_F(PpuWide, ObjectsStayInsideTheNativeColumnsWhenClipped) {
    PpuMemory m = striped_text(0x1000);
    m.obj(0, 100, 0x4000 | 0x1F8, 0);  // 16 x 16 at x = -8
    g_ws_obj_native_clip = 1;
    const Frame f = render_wide(m, 16, 16);
    // The clipped half uncovers the backdrop; the margin is not blackened.
    for (uint32_t x = 8; x < 16; ++x) EXPECT_EQ(f.at(x, 100), rgb(kBackdrop)) << x;
    for (uint32_t x = 16; x < 24; ++x) EXPECT_EQ(f.at(x, 100), rgb(kObjColour)) << x;
}

TEST_F(PpuWide, OamObjectsNeverReachTheMarginRows) {
    PpuMemory m = striped_text(0x1000);
    m.obj(0, 150, 0x8000 | 0x0050, 0);  // 32 x 32 at y = 150
    g_ws_authored_margin_layers = 1;
    // Together with the authored switch this gets the margin rows drawn at all; otherwise they
    // would be black and say nothing about objects.
    g_ws_tilemap_provider = answer_tilemap;
    const Frame f = render_wide(m, 8, 8, 8, 8);
    EXPECT_EQ(f.at(8 + 0x50 + 4, 8 + 159), rgb(kObjColour));
    for (uint32_t row = 168; row < 176; ++row) EXPECT_EQ(f.at(8 + 0x50 + 4, row), rgb(kBackdrop)) << row;
}

WsObjMarginPixel g_margin_records[4];
// Answers the same for any line: four records for native columns -6 to -3. With a left margin of
// 10 they land in wide columns 4 to 7. The returned pointer refers to a global array, so it
// outlives the call.
const WsObjMarginPixel* margin_records(int, int* start, int* count) {
    *start = -6;
    *count = 4;
    return g_margin_records;
}

TEST_F(PpuWide, MarginObjectRecordsAddPixelsOnlyWhereValid) {
    const uint16_t red = rgb15(31, 0, 0);
    g_margin_records[0] = {red, 0, 0, 0};
    g_margin_records[1] = {red, 4, 0, 0};        // priority past 3
    g_margin_records[2] = {0x8000, 0, 0, 0};     // no pixel
    // Priority 3 is the last valid one, so this record is drawn.
    g_margin_records[3] = {red, 3, 0x7F, 0};
    g_ws_obj_margin_provider = margin_records;
    PpuMemory m = striped_text(0x1000);
    const Frame f = render_wide(m, 10, 10);
    EXPECT_EQ(f.at(4, 60), rgb(red));
    EXPECT_EQ(f.at(5, 60), rgb(kBackdrop));
    EXPECT_EQ(f.at(6, 60), rgb(kBackdrop));
    EXPECT_EQ(f.at(7, 60), rgb(red));
    m.io16(0, 0x0000);  // objects off: no margin objects either
    EXPECT_EQ(render_wide(m, 10, 10).at(4, 60), rgb(kBackdrop));
}

// A result of -1 hides the layer at that pixel, so the column pointer can stay unwritten.
int hide_layer(int, int, int, int*) { return -1; }
// A result of 1 makes the renderer read the column stored in x, here native column 0 for any pixel
// asked about.
int first_column(int, int, int, int* x) {
    *x = 0;
    return 1;
}

TEST_F(PpuWide, BackgroundColumnProvidersRemapOrHideTheirLayers) {
    const PpuMemory m = striped_text();
    const Frame native = render_native(m);
    g_ws_bg_x_provider = hide_layer;
    EXPECT_EQ(render_wide(m, 4, 4).at(100, 10), rgb(kBackdrop));
    // Bit n of the mask stands for BGn, so the hiding provider still installed no longer affects
    // BG0.
    g_ws_bg_x_provider_layers = 2;  // BG1 only: BG0 draws as before
    EXPECT_EQ(render_wide(m, 4, 4).at(104, 10), native.at(100, 10));
    g_ws_bg_x_provider_layers = 15;
    g_ws_bg_x_provider = first_column;
    const Frame remapped = render_wide(m, 4, 4);
    // The margins are remapped too: 0 and 247 are the outermost columns of the 248-pixel row.
    for (uint32_t x : {0u, 50u, 247u}) EXPECT_EQ(remapped.at(x, 10), native.at(0, 10)) << x;
}

// Keeps the column and reads 8 lines further down. That is exactly one map row, so the tile colour
// is certain to change.
int shift_down(int, int x, int line, int* sx, int* sy) {
    *sx = x;
    *sy = line + 8;
    return 1;
}

TEST_F(PpuWide, TheColumnAndLineProviderMovesWhereATextPixelComesFrom) {
    const PpuMemory m = striped_text();
    const Frame native = render_native(m);
    g_ws_bg_xy_provider = shift_down;
    const Frame f = render_wide(m, 4, 4);
    for (uint32_t x : {0u, 100u, 239u}) EXPECT_EQ(f.at(4 + x, 30), native.at(x, 38)) << x;
}

// Asks for filtering on BG2 for any line. It takes effect only while g_ws_affine_filter_enabled is
// set as well.
int filter_bg2(int layer, int) { return layer == 2; }

// BG2 at a half-texel offset between texel colours 0x0008 (red 8) and 0x0018 (red 24).
PpuMemory half_texel_affine() {
    PpuMemory m;
    m.hide_all_objects();
    m.io16(0, 0x0402);
    m.io16(0x0C, 0x2000 | (28 << 8));  // wraps, map block 28, chars at 0
    m.bg_colour(1, 0x0008);
    m.bg_colour(2, 0x0018);
    // Affine tiles use one byte per pixel, so tile 1 starts at byte 64. Its rows are all alike,
    // which leaves only horizontal blending to see.
    for (uint32_t i = 0; i < 64; ++i) m.vram[64 + i] = (i % 8) < 4 ? 1 : 2;  // tile 1: left half 1, right half 2
    for (uint32_t i = 0; i < 256; ++i) m.vram[kMapBase + i] = 1;
    m.io16(0x20, 256);
    m.io16(0x26, 256);
    m.io32(0x28, 3 * 256 + 128);  // x = 3.5 texels: halfway between texel 3 and 4 at native column 0
    return m;
}

TEST_F(PpuWide, TheAffineFilterBlendsNeighbouringTexelsWhenAsked) {
    PpuMemory m = half_texel_affine();
    g_ws_affine_filter_provider = filter_bg2;
    // Unfiltered, 3.5 is cut to texel 3, which has the left colour. Wide column 2 is native column
    // 0.
    EXPECT_EQ(render_wide(m, 2, 2).at(2, 10), rgb(0x0008));  // switched off
    g_ws_affine_filter_enabled = 1;
    EXPECT_EQ(render_wide(m, 2, 2).at(2, 10), rgb(16, 0, 0));  // (8 + 24) / 2
    // Index 0 is transparent, so texel 4 no longer has a colour to blend with.
    for (uint32_t i = 0; i < 64; ++i) m.vram[64 + i] = (i % 8) < 4 ? 1 : 0;
    EXPECT_EQ(render_wide(m, 2, 2).at(2, 10), rgb(0x0008));  // a transparent neighbour: unfiltered
}

TEST_F(PpuWide, TheNativeViewCanStartElsewhereInTheRow) {
    const PpuMemory m = striped_text();
    const Frame native = render_native(m);
    // The row is 10 + 240 + 20 = 270 wide, so the native view can start at column 30 at most,
    // which puts the whole margin on its left.
    g_ws_native_view_left = 1000;  // limited to the right edge
    const Frame f = render_wide(m, 10, 20);
    for (uint32_t x : {0u, 120u, 239u}) EXPECT_EQ(f.at(30 + x, 70), native.at(x, 70)) << x;
}

}  // namespace
