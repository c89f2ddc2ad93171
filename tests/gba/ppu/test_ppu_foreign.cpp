// What mods can make the PPU show: the records' checks, the object focus transform, and the
// background, overlay and capture as the native renderer draws them.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "base/snapshot.h"
#include "gba/ppu/foreign_presentation.h"
#include "gba/ppu/gba_ppu.h"
#include "gba/ppu/ppu_render.h"
#include "support/ppu/ppu_pixels.h"
#include "support/ppu/ppu_scenes.h"

namespace {

using gba::FocusAction;
using gba::FocusObject;
using gba::FocusResult;
using kvtest::PpuMemory;
using kvtest::rgb;
using kvtest::Rgb;
using kvtest::rgb15;
namespace fp = gba::foreign_presentation_internal;

// Three different colours, so a pixel tells whether the backdrop, BG0 or an object was drawn
// there.
constexpr uint16_t kBackdrop = rgb15(2, 4, 6);
constexpr uint16_t kLayerColour = rgb15(31, 0, 0);
constexpr uint16_t kObjColour = rgb15(0, 0, 31);

// Builds one row at screen position (10, 20) with stride equal to width. The record holds
// pointers, so both arrays must outlive its use.
GbaForeignScreenOverlay overlay_of(const uint16_t* colours, const uint8_t* coverage, uint16_t width) {
    return GbaForeignScreenOverlay{1, colours, coverage, 10, 20, width, 1, width, 0, 0};
}

// The zero fill matters: a nonzero reserved0, or a capture rectangle while capture is off, makes
// the record invalid. At full size a selected object moves by (-50, -20).
GbaForeignObjFocusTransform plain_focus() {
    GbaForeignObjFocusTransform f{};
    f.version = 9;
    f.source_x = 100;
    f.source_y = 60;
    f.dest_x = 50;
    f.dest_y = 40;
    f.half_width = 40;
    f.half_height = 40;
    return f;
}

// Each case but the first spoils one field of a valid 8 x 1 record, so a wrong verdict points at
// one rule.
TEST(ForeignRecords, OverlayLayoutRules) {
    const uint16_t colours[64] = {};
    const uint8_t coverage[64] = {};
    struct Case {
        const char* name;
        void (*change)(GbaForeignScreenOverlay&);
        bool valid;
    };
    const Case kCases[] = {
        {"as built", [](GbaForeignScreenOverlay&) {}, true},
        {"version 2", [](GbaForeignScreenOverlay& o) { o.version = 2; }, false},
        {"stride below width", [](GbaForeignScreenOverlay& o) { o.stride = 7; }, false},
        {"stride past 64", [](GbaForeignScreenOverlay& o) { o.stride = 65; }, false},
        {"width 0", [](GbaForeignScreenOverlay& o) { o.width = 0; }, false},
        {"height 65", [](GbaForeignScreenOverlay& o) { o.height = 65; }, false},
        {"first reserved", [](GbaForeignScreenOverlay& o) { o.reserved0 = 1; }, false},
        {"second reserved", [](GbaForeignScreenOverlay& o) { o.reserved1 = 1; }, false},
        {"no colours", [](GbaForeignScreenOverlay& o) { o.colours = nullptr; }, false},
        {"no coverage", [](GbaForeignScreenOverlay& o) { o.coverage = nullptr; }, false},
    };
    for (const Case& c : kCases) {
        GbaForeignScreenOverlay o = overlay_of(colours, coverage, 8);
        c.change(o);
        EXPECT_EQ(gba::valid_foreign_screen_overlay(&o), c.valid) << c.name;
    }
    EXPECT_FALSE(gba::valid_foreign_screen_overlay(nullptr));
}

TEST(ForeignRecords, FocusLayoutRules) {
    struct Case {
        const char* name;
        void (*change)(GbaForeignObjFocusTransform&);
        bool valid;
    };
    const Case kCases[] = {
        {"as built", [](GbaForeignObjFocusTransform&) {}, true},
        {"version 8", [](GbaForeignObjFocusTransform& f) { f.version = 8; }, false},
        {"half width 241", [](GbaForeignObjFocusTransform& f) { f.half_width = 241; }, false},
        {"half height 161", [](GbaForeignObjFocusTransform& f) { f.half_height = 161; }, false},
        {"scale without tile ranges", [](GbaForeignObjFocusTransform& f) { f.scale = 200; }, false},
        {"flags 0x20 alone", [](GbaForeignObjFocusTransform& f) { f.flags = 0x20; }, false},
        {"flags past 63", [](GbaForeignObjFocusTransform& f) { f.flags = 64; }, false},
        {"ranges ending at 1024",
         [](GbaForeignObjFocusTransform& f) {
             // 0x04 turns on the tile ranges, and 0x20 is refused without it. First + count may
             // reach 1024 but not pass it, so tiles 1000 to 1023 just fit. Scale 128 is accepted,
             // while 127 below is not.
             f.flags = 0x24;
             f.range_a_first = 1000;
             f.range_a_count = 24;
             f.scale = 128;
         },
         true},
        {"range past 1024",
         [](GbaForeignObjFocusTransform& f) {
             // 1000 + 25 = 1025 is one tile too many. Scale stays 0, which is allowed, so the
             // range alone decides the verdict.
             f.flags = 0x24;
             f.range_a_first = 1000;
             f.range_a_count = 25;
         },
         false},
        {"empty range A",
         [](GbaForeignObjFocusTransform& f) { f.flags = 0x04; }, false},
        {"scale 127",
         [](GbaForeignObjFocusTransform& f) {
             f.flags = 0x04;
             f.range_a_count = 1;
             f.scale = 127;
         },
         false},
        {"capture inside",
         [](GbaForeignObjFocusTransform& f) {
             f.capture_enabled = 1;
             f.capture_layers = 1;
             f.capture_map_width = f.capture_map_height = 64;
             f.capture_screen_width = 240;
             f.capture_screen_height = 160;
         },
         true},
        {"capture past the screen",
         [](GbaForeignObjFocusTransform& f) {
             f.capture_enabled = 1;
             f.capture_layers = 1;
             f.capture_map_width = f.capture_map_height = 1;
             // 1 + 240 runs past the 240-pixel screen, though the width alone would fit.
             f.capture_screen_x = 1;
             f.capture_screen_width = 240;
             f.capture_screen_height = 1;
         },
         false},
        {"capture off with a rectangle", [](GbaForeignObjFocusTransform& f) { f.capture_map_width = 1; }, false},
        {"reserved after scale", [](GbaForeignObjFocusTransform& f) { f.reserved0 = 1; }, false},
    };
    for (const Case& c : kCases) {
        GbaForeignObjFocusTransform f = plain_focus();
        c.change(f);
        EXPECT_EQ(gba::valid_foreign_obj_focus(&f), c.valid) << c.name;
    }
}

// Runs a table of objects through apply_foreign_obj_focus, which selects, moves or hides them. The
// new corner is destination + (corner - source) * scale / 256: x = 97 at scale 128 gives 50 - 1.5,
// and the offset rounds away from zero to -2, so x = 48.
TEST(ForeignFocus, ActionsAndRounding) {
    struct Case {
        const char* name;
        // With 0x04 clear, the tile number does not matter. 0x02 tests the corner in place of the
        // centre: a 16 x 16 object at (55, 15) has its centre (63, 23) inside the box that starts
        // at (60, 20), but its corner outside. With ranges on, 0x08 hides large unselected
        // objects, 0x10 those inside the box, and 0x20 hides them everywhere.
        uint32_t flags;
        // Counted in 256ths, with 0 standing for 256. An affine object keeps its scale and its
        // offset is not shrunk either: 10 right stays 10 right, giving x = 60.
        int16_t scale;
        // The values are corner x and y, width, height, first tile, whether it may be rescaled
        // (false for affine), and the index looked up in the keep bits.
        FocusObject object;
        FocusResult want;
    };
    // Source centre (100, 60) half 40 x 40; destination centre (50, 40); range A tiles 10-19.
    const Case kCases[] = {
        {"selected inside, moved", 0, 0, {110, 70, 16, 16, 0, true, 0}, {FocusAction::kTransformed, 256, 60, 50}},
        {"outside stays", 0, 0, {10, 10, 16, 16, 0, true, 0}, {FocusAction::kUnchanged, 256, 10, 10}},
        {"centre inside counts", 0, 0, {55, 15, 16, 16, 0, true, 0}, {FocusAction::kTransformed, 256, 5, -5}},
        {"corner only", 0x02, 0, {55, 15, 16, 16, 0, true, 0}, {FocusAction::kUnchanged, 256, 55, 15}},
        {"half scale, 10 right", 0x04, 128, {110, 60, 32, 32, 12, true, 0}, {FocusAction::kTransformed, 128, 55, 40}},
        {"affine keeps scale", 0x04, 128, {110, 60, 32, 32, 12, false, 0}, {FocusAction::kTransformed, 256, 60, 40}},
        {"rounds half away from zero", 0x04, 128, {97, 63, 8, 8, 12, true, 0}, {FocusAction::kTransformed, 128, 48, 42}},
        {"unselected hidden everywhere", 0x24, 0, {5, 5, 8, 8, 30, true, 3}, {FocusAction::kHidden, 256, 5, 5}},
        {"unselected but kept", 0x24, 0, {5, 5, 8, 8, 30, true, 2}, {FocusAction::kUnchanged, 256, 5, 5}},
        {"unselected inside hidden", 0x14, 0, {100, 60, 8, 8, 30, true, 0}, {FocusAction::kHidden, 256, 100, 60}},
        {"unselected large hidden", 0x0C, 0, {100, 60, 32, 8, 30, true, 0}, {FocusAction::kHidden, 256, 100, 60}},
        {"unselected small stays", 0x0C, 0, {100, 60, 16, 8, 30, true, 0}, {FocusAction::kUnchanged, 256, 100, 60}},
    };
    for (const Case& c : kCases) {
        GbaForeignObjFocusTransform f = plain_focus();
        f.flags = c.flags;
        f.scale = c.scale;
        if (c.flags & 0x04) {
            f.range_a_first = 10;
            f.range_a_count = 10;
        }
        // Object 2 is exempt from hiding; the two rows at (5, 5) differ in the index alone, 3
        // against 2.
        f.keep_low = 1u << 2;
        const FocusResult r = gba::apply_foreign_obj_focus(&f, c.object);
        EXPECT_EQ(r.action, c.want.action) << c.name;
        EXPECT_EQ(r.scale, c.want.scale) << c.name;
        EXPECT_EQ(r.x, c.want.x) << c.name;
        EXPECT_EQ(r.y, c.want.y) << c.name;
    }
    // A scale needs the tile ranges, so this record is refused, and the object that the first row
    // moves to (60, 50) stays put.
    GbaForeignObjFocusTransform invalid = plain_focus();
    invalid.scale = 200;
    EXPECT_EQ(gba::apply_foreign_obj_focus(&invalid, {110, 70, 16, 16, 0, true, 0}).action, FocusAction::kUnchanged);
}

// BG0 of solid tiles in kLayerColour over the backdrop; OBJ VRAM solid in kObjColour.
PpuMemory solid_layer(uint16_t dispcnt) {
    PpuMemory m;
    m.hide_all_objects();
    m.io16(0, dispcnt);
    // Map block 28 starts at 28 * 0x800 = 0xE000, where the last loop writes its entries.
    m.io16(0x08, 28 << 8);
    m.bg_colour(0, kBackdrop);
    m.bg_colour(1, kLayerColour);
    m.obj_colour(1, kObjColour);
    // Bytes 32 to 63 are 4-bit tile 1, and 0x11 sets two pixels to colour 1.
    for (uint32_t i = 0; i < 32; ++i) m.vram[32 + i] = 0x11;
    // 0x800 bytes make object tiles 0 to 63 solid, enough for the 32 x 32 object at tile 12 and
    // the 16 x 16 one at tile 40.
    for (uint32_t i = 0; i < 0x800; ++i) m.vram[0x10000 + i] = 0x11;
    for (uint32_t e = 0; e < 1024; ++e) m.vram16(0xE000 + e * 2, 1);
    return m;
}

// Draws the entire line on each call, so a change to memory or to a published record shows in the
// next pixel read. x must stay below 240.
Rgb pixel(const PpuMemory& m, uint32_t x, uint32_t line) {
    std::array<uint8_t, gba::kNativeRowBytes> row{};
    gba::render_native_row(row.data(), line, m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(), m.pal.data());
    return Rgb{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
}

class ForeignRendering : public testing::Test {
protected:
    // The published records are global pointers to data owned by the test bodies, so they are
    // cleared before and after each test.
    void SetUp() override { fp::clear(); }
    void TearDown() override { fp::clear(); }
};

TEST_F(ForeignRendering, OverlayCoverageBlendsOverTheBackgrounds) {
    const uint16_t colours[3] = {rgb15(0, 31, 31), 0x7FFF, 0x7FFF};
    const uint8_t coverage[3] = {16, 8, 17};
    const GbaForeignScreenOverlay o = overlay_of(colours, coverage, 3);
    // No layer is enabled, which shows that the overlay needs no background bit in DISPCNT.
    PpuMemory m = solid_layer(0x0000);
    m.bg_colour(0, 0);  // black backdrop
    fp::set_screen_overlay(&o);
    EXPECT_EQ(pixel(m, 10, 20), rgb(colours[0]));  // coverage 16 replaces
    EXPECT_EQ(pixel(m, 11, 20), rgb(16, 15, 16));   // half white over black, green on 6 bits
    EXPECT_EQ(pixel(m, 12, 20), rgb(0, 0, 0));      // past 16 draws nothing
    EXPECT_EQ(pixel(m, 10, 21), rgb(0, 0, 0));      // one row only
}

TEST_F(ForeignRendering, OverlayFollowsBackgroundTwosWindowAndYieldsToABackground) {
    const uint16_t colours[1] = {rgb15(0, 31, 0)};
    const uint8_t coverage[1] = {16};
    const GbaForeignScreenOverlay o = overlay_of(colours, coverage, 1);
    fp::set_screen_overlay(&o);
    // BG0 and window 0 are on and BG2 is off: the overlay follows BG2's bit in the window, not its
    // enable bit.
    PpuMemory m = solid_layer(0x2100);
    m.io16(0x40, (0 << 8) | 240);
    m.io16(0x44, (0 << 8) | 160);
    m.io16(0x48, 0x3B);  // WIN0 shows everything but BG2
    EXPECT_EQ(pixel(m, 10, 20), rgb(kLayerColour));
    m.io16(0x48, 0x3F);
    EXPECT_EQ(pixel(m, 10, 20), rgb(colours[0]));
    std::vector<uint16_t> background(240 * 160, rgb15(9, 9, 9));
    fp::set_background(background.data());
    EXPECT_EQ(pixel(m, 10, 20), rgb(rgb15(9, 9, 9)));
}

TEST_F(ForeignRendering, ForeignBackgroundReplacesLayersKeepsObjectsAndCapturedTiles) {
    std::vector<uint16_t> background(240 * 160);
    for (uint32_t i = 0; i < background.size(); ++i) background[i] = static_cast<uint16_t>(i % 0x7FFF);
    PpuMemory m = solid_layer(0x1140);
    m.obj(0, 30, 40, 0);  // 8 x 8 at (40, 30)
    fp::set_background(background.data());
    EXPECT_EQ(pixel(m, 5, 7), rgb(background[7 * 240 + 5]));
    EXPECT_EQ(pixel(m, 44, 33), rgb(kObjColour));
    // Capture keeps BG0's tiles in map rectangle (0..3, 0..3) inside screen rectangle (0..15, 0..15).
    GbaForeignObjFocusTransform f = plain_focus();
    f.capture_enabled = 1;
    f.capture_layers = 1;
    // The map rectangle spans 4 tiles, or 32 pixels, but the screen rectangle stops at 16. Pixel
    // 20 lies in map tile 2, inside the first and outside the second, so both must hold.
    f.capture_map_width = f.capture_map_height = 4;
    f.capture_screen_width = f.capture_screen_height = 16;
    fp::set_obj_focus(&f);
    EXPECT_EQ(pixel(m, 5, 7), rgb(kLayerColour));
    EXPECT_EQ(pixel(m, 20, 7), rgb(background[7 * 240 + 20]));
    EXPECT_EQ(pixel(m, 5, 20), rgb(background[20 * 240 + 5]));
}

TEST_F(ForeignRendering, FocusScalesAndHidesObjects) {
    PpuMemory m = solid_layer(0x1040);
    m.bg_colour(0, kBackdrop);
    m.obj(0, 60, 0x8000 | 110, 12);  // 32 x 32, tile 12, corner (110, 60)
    m.obj(1, 100, 0x4000 | 200, 40);  // 16 x 16, tile 40, far from the focus
    GbaForeignObjFocusTransform f = plain_focus();
    // Tile 12 lies in the range 10 to 19 and is scaled; tile 40 does not, and 0x20 hides it even
    // far from the source box.
    f.flags = 0x24;
    f.range_a_first = 10;
    f.range_a_count = 10;
    f.scale = 128;
    fp::set_obj_focus(&f);
    // Drawn 16 x 16 with its corner 5 right of the destination centre (50, 40).
    EXPECT_EQ(pixel(m, 55, 40), rgb(kObjColour));
    // The object covers 55 to 70 across and 40 to 55 down, so this is its last pixel, and the next
    // two checks lie just past it.
    EXPECT_EQ(pixel(m, 70, 55), rgb(kObjColour));
    EXPECT_EQ(pixel(m, 71, 55), rgb(kBackdrop));
    EXPECT_EQ(pixel(m, 55, 56), rgb(kBackdrop));
    EXPECT_EQ(pixel(m, 120, 70), rgb(kBackdrop));  // gone from where OAM put it
    EXPECT_EQ(pixel(m, 205, 105), rgb(kBackdrop));  // outside both ranges, not kept
    // The record is changed without being published again, since the renderer reads it through the
    // pointer at draw time. Bit 1 keeps object 1.
    f.keep_low = 1u << 1;
    EXPECT_EQ(pixel(m, 205, 105), rgb(kObjColour));
}

TEST_F(ForeignRendering, ResetAndStateLoadDropThePublishedRecords) {
    std::vector<uint16_t> background(240 * 160);
    const GbaForeignObjFocusTransform f = plain_focus();
    for (int load = 0; load < 2; ++load) {
        fp::set_background(background.data());
        fp::set_obj_focus(&f);
        gba::GbaPpu ppu;
        if (load) {
            kelvarune::debug::SnapshotWriter w;
            ppu.serialize(w);
            // Published again so that the load itself has a background to drop.
            fp::set_background(background.data());
            kelvarune::debug::SnapshotReader r(w.data.data(), w.data.size());
            ppu.deserialize(r);
        } else {
            ppu.reset();
        }
        EXPECT_EQ(fp::background(), nullptr);
        EXPECT_EQ(fp::obj_focus(), nullptr);
    }
}

}  // namespace
