// Thornvale's extended-view help on a synthetic overworld: field maps in EWRAM, BG1-BG3 in VRAM
// showing the part of them under a chosen camera, and the registers the overworld test reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "game/thornvale_adaptive_view_plugin.h"
#include "game/thornvale_extended_view.h"
#include "gba/bus/gba_bus.h"
#include "gba/ppu/extended_view.h"
#include "mods/mod_plugins.h"
#include "mods/mod_runtime.h"
#include "runtime/core/runtime_bus_bridge.h"

namespace {

// Neither coordinate is a multiple of 8, so the screen edges cut through tiles. The screen covers
// field tiles 4 to 34 across and 11 to 31 down, which crosses into all four quarters of the map.
constexpr int kCameraX = 37;
constexpr int kCameraY = 93;
// Margins in pixels beside the 240-pixel screen: an extended view runs from x = -40 up to 240 + 80
// = 320.
constexpr uint32_t kLeft = 40;
constexpr uint32_t kRight = 80;

// Unique per layer and field tile, never 0, so only the true camera explains the screen.
uint16_t field_value(int layer, int tx, int ty) { return static_cast<uint16_t>(layer << 12 | (ty * 60 + tx + 1)); }

void store16(uint8_t* at, uint16_t v) { gba::le_store<2>(at, v); }

// Writes the register array directly, past the bus's own write path.
void set_io(gba::GbaBus& bus, uint32_t offset, uint16_t v) { store16(bus.io.regs + offset, v); }

// Offset of a field tile in its map: four 30 x 20 quarters, top-left, top-right, bottom-left,
// bottom-right, each stored row after row.
uint32_t field_offset(int tx, int ty) {
    const int quarter = (ty >= 20 ? 2 : 0) + (tx >= 30 ? 1 : 0);
    // A quarter takes 30 * 20 * 2 = 1200 bytes and one of its rows 60. Tile (34, 22) is in quarter
    // 3, at 3600 + 2 * 60 + 4 * 2 = 3728.
    return quarter * 1200 + (ty % 20) * 60 + (tx % 30) * 2;
}

// The VRAM cell BGn shows at native screen point (x, y) with the scroll the fixture sets.
uint32_t screen_cell(int layer, int x, int y) {
    // Rows and columns wrap at 32, the size of a screen block. For layer 1 at point (4, 4), row 97
    // >> 3 = 12 and column 41 >> 3 = 5 give 29 * 0x800 + 389 * 2 = 60170.
    const uint32_t row = ((kCameraY + y) >> 3) % 32;
    const uint32_t column = ((kCameraX + x) >> 3) % 32;
    return (28 + layer) * 0x800 + (row * 32 + column) * 2;
}

// Sets up one overworld frame and the process-wide hooks that look at it. Tests with several cases
// call SetUp again on the same bus: it repaints the maps, the visible cells and the registers,
// which undoes what the previous case spoiled.
class ThornvaleView : public ::testing::Test {
protected:
    void SetUp() override {
        for (int layer = 1; layer <= 3; ++layer) {
            for (int ty = 0; ty < 40; ++ty) {
                for (int tx = 0; tx < 60; ++tx) {
                    // The source is a bus address, so the EWRAM base comes off to index the array.
                    const uint32_t at = thornvale::kFieldSources[layer] - 0x02000000 + field_offset(tx, ty);
                    store16(bus->ewram + at, field_value(layer, tx, ty));
                }
            }
            // Both ends are inclusive because a scroll within a tile shows part of one more: 21
            // rows and 31 columns. That still fits in 32, so no wrapped cell overwrites another.
            for (int ty = kCameraY / 8; ty <= (kCameraY + 159) / 8; ++ty) {
                for (int tx = kCameraX / 8; tx <= (kCameraX + 239) / 8; ++tx) {
                    const uint32_t cell = (28 + layer) * 0x800 + ((ty % 32) * 32 + tx % 32) * 2;
                    store16(bus->vram + cell, field_value(layer, tx, ty));
                }
            }
        }
        // Mode 0 with the four backgrounds and objects on. The overworld test depends on this, and
        // OffTheOverworldNothingIsSupplied alters it piece by piece.
        set_io(*bus, 0x000, 0x1F40);
        for (uint32_t n = 0; n < 4; ++n) {
            // Bits 8 to 12 of a background's control register pick its screen block, so BGn reads
            // block 28 + n, where the loop above painted.
            set_io(*bus, 0x008 + 2 * n, static_cast<uint16_t>((28 + n) << 8));
            set_io(*bus, 0x010 + 4 * n, kCameraX);
            set_io(*bus, 0x012 + 4 * n, kCameraY);
        }
        kelvarune::set_active_bus(bus.get());
        // Old providers go and the geometry is published before the install, so that it starts
        // from a known view. Its line on stderr is kept for the first test.
        gba::clear_extended_view_providers();
        gba::publish_extended_view_geometry(kLeft, kRight, true);
        testing::internal::CaptureStderr();
        thornvale::install_extended_view(kLeft, kRight);
        installed_text = testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        // The global bus pointer is dropped here, before the fixture destroys the bus it owns.
        kelvarune::set_active_bus(nullptr);
        gba::clear_extended_view_providers();
        gba::publish_extended_view_geometry(0, 0, false);
        g_rom_read16_override = nullptr;
    }

    // Spoils the VRAM cell under `count` of the camera search's sample points.
    void spoil_samples(int count) {
        // A grid of 6 by 6 points on each of three layers makes the 108 samples. The points fall
        // in 36 different cells, so each spoiled one costs exactly one sample.
        constexpr std::array<int, 6> xs = {4, 44, 84, 124, 164, 204};
        constexpr std::array<int, 6> ys = {4, 36, 68, 100, 132, 156};
        for (int i = 0; i < count; ++i) {
            // Goes along x, then y, then the layer, so the first 36 are all on BG1. 0xFFFF matches
            // no field tile, as the largest value is 0x3960.
            store16(bus->vram + screen_cell(1 + i / 36, xs[i % 6], ys[i / 6 % 6]), 0xFFFF);
        }
    }

    int entry_at(int layer, int x, int y, uint16_t* entry) { return thornvale_tilemap_provider(layer, x, y, entry); }

    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::string installed_text;
};

TEST_F(ThornvaleView, InstallsItsProvidersAndSaysSo) {
    EXPECT_EQ(g_ws_tilemap_provider, &thornvale_tilemap_provider);
    EXPECT_EQ(g_ws_obj_attr_x_provider, &thornvale_hud_obj_x_provider);
    EXPECT_EQ(g_rom_read16_override, &thornvale_view_rom_read16);
    EXPECT_EQ(g_ws_authored_margin_layers, 1);
    EXPECT_EQ(g_ws_bg_x_provider, nullptr);
    EXPECT_EQ(g_ws_bg_x_provider_layers, 0u);
    EXPECT_EQ(installed_text,
              "[thornvale:view] authored 60x40-tile field maps + edge HUD + adaptive world OBJ clipping enabled\n");
}

TEST_F(ThornvaleView, MarginPixelsShowTheFieldUnderTheLockedCamera) {
    struct Case {
        int layer, x, y;
    };
    // In frame order, from the top margin row down, across all four quarters of the maps.
    constexpr std::array<Case, 6> cases = {{
        {3, -30, -20}, {1, -8, 10}, {2, 250, 50}, {1, 442, 60}, {3, 300, 170}, {2, -37, 200},
    }};
    for (const Case& c : cases) {
        uint16_t entry = 0;
        ASSERT_EQ(entry_at(c.layer, c.x, c.y, &entry), 1) << c.layer << " " << c.x << " " << c.y;
        // The shift rounds down to the tile. Point (-30, -20) is field pixel (7, 73), which is
        // tile (0, 9).
        EXPECT_EQ(entry, field_value(c.layer, (c.x + kCameraX) >> 3, (c.y + kCameraY) >> 3))
            << c.layer << " " << c.x << " " << c.y;
    }
}

TEST_F(ThornvaleView, OnlyFieldPositionsInsideTheMapAnswer) {
    struct Case {
        int x, y, result;
    };
    // Field x = x + 37, field y = y + 93; the map is 480 x 320 pixels.
    constexpr std::array<Case, 6> cases = {{
        {-94, -94, 0}, {-37, -93, 1}, {443, 0, 0}, {442, 0, 1}, {0, 226, 1}, {0, 227, 0},
    }};
    // Field pixel 442 + 37 = 479 is the last column and 226 + 93 = 319 the last row; one further
    // is outside. The y values do not decrease, so the table stays within one frame.
    for (const Case& c : cases) {
        uint16_t entry = 0;
        EXPECT_EQ(entry_at(1, c.x, c.y, &entry), c.result) << c.x << " " << c.y;
    }
}

TEST_F(ThornvaleView, OnlyBackgrounds1To3WithAnEntryAreSupplied) {
    uint16_t entry = 0;
    EXPECT_EQ(entry_at(0, -8, 0, &entry), 0);
    EXPECT_EQ(entry_at(4, -8, 0, &entry), 0);
    EXPECT_EQ(entry_at(1, -8, 0, nullptr), 0);
    // The same point answers for a valid layer and pointer, so the zeros above are due to those
    // arguments.
    EXPECT_EQ(entry_at(1, -8, 0, &entry), 1);
}

TEST_F(ThornvaleView, CameraLocksOnlyWhenMoreThan93Of108SamplesAgree) {
    struct Case {
        int spoiled, result;
    };
    // With 14 spoiled, 94 samples agree and the camera locks; with 15 it is 93, one too few.
    constexpr std::array<Case, 3> cases = {{{0, 1}, {14, 1}, {15, 0}}};
    for (const Case& c : cases) {
        SetUp();
        spoil_samples(c.spoiled);
        uint16_t entry = 0;
        EXPECT_EQ(entry_at(2, -8, -8, &entry), c.result) << c.spoiled;
    }
}

TEST_F(ThornvaleView, AFailedSearchBlanksTheRestOfTheFrameAndTheNextFrameSearchesAgain) {
    std::vector<uint8_t> good(bus->vram, bus->vram + gba::kVramSize);
    spoil_samples(15);
    uint16_t entry = 0;
    EXPECT_EQ(entry_at(1, -8, -8, &entry), 0);
    // The screen is whole again from here on, so the zeros that follow can come only from the
    // remembered failure.
    std::copy(good.begin(), good.end(), bus->vram);
    EXPECT_EQ(entry_at(1, -8, 0, &entry), 0);
    EXPECT_EQ(entry_at(1, -8, 100, &entry), 0);
    EXPECT_EQ(entry_at(1, -8, 99, &entry), 1);  // a line above the last one: a new frame
}

TEST_F(ThornvaleView, AnotherBusStartsANewFrame) {
    uint16_t entry = 0;
    ASSERT_EQ(entry_at(1, -8, 0, &entry), 1);
    auto blank = std::make_unique<gba::GbaBus>();
    // With the same registers the blank bus still passes for the overworld, so its 0 has to come
    // from its memory.
    std::copy(bus->io.regs, bus->io.regs + sizeof bus->io.regs, blank->io.regs);
    kelvarune::set_active_bus(blank.get());
    EXPECT_EQ(entry_at(1, -8, 10, &entry), 0);
    kelvarune::set_active_bus(bus.get());
    // The lines run 0, 10, 20 and would count as one frame by themselves; the change of bus is
    // what forces a new search.
    EXPECT_EQ(entry_at(1, -8, 20, &entry), 1);
}

TEST_F(ThornvaleView, HudObjectsPinToTheLeftEdgeAndRightMarginObjectsStayRight) {
    struct Case {
        int oam;
        uint16_t attr0, attr1;
        int x;
    };
    // Pinned objects move left by the 40-pixel margin, so x = 10 becomes -30. The cases put y at
    // 31 and 32 and x at 95 and 96 to mark the limits. An x of 320 is still the right margin,
    // while 321 wraps as a 9-bit coordinate to -191.
    constexpr std::array<Case, 9> cases = {{
        {2, 8, 10, 10 - 40},
        {5, 8, 10, 10},
        {0, 31, 0x4000 | 95, 95 - 40},  // size bits above x are not part of it
        {3, 0x2000 | 31, 95, 95 - 40},  // nor are the mode bits above y
        {3, 8, 96, 96},
        {1, 32, 10, 10},
        {6, 8, 300, 300},
        {6, 8, 320, 320},
        {6, 8, 321, 321 - 512},
    }};
    for (const Case& c : cases) {
        // No case expects -1000, so an x left unwritten shows up as a failure.
        int x = -1000;
        EXPECT_EQ(thornvale_hud_obj_x_provider(c.oam, c.attr0, c.attr1, 0, &x), 1) << c.oam << " " << c.attr1;
        EXPECT_EQ(x, c.x) << c.oam << " " << c.attr1;
    }
    EXPECT_EQ(thornvale_hud_obj_x_provider(2, 8, 10, 0, nullptr), 0);
}

TEST_F(ThornvaleView, OffTheOverworldNothingIsSupplied) {
    struct Case {
        uint32_t offset;
        uint16_t value;
    };
    constexpr std::array<Case, 4> cases = {{
        {0x000, 0x1F41},            // mode 1
        {0x000, 0x1E40},            // BG0 off
        {0x00C, 31 << 8},           // BG2 on another screen block
        {0x00E, 0x4000 | 31 << 8},  // BG3 wider than 32 x 32 tiles
    }};
    for (const Case& c : cases) {
        // Restores the registers first, so each case differs from the overworld in one register.
        SetUp();
        set_io(*bus, c.offset, c.value);
        uint16_t entry = 0;
        int x = 0;
        EXPECT_EQ(entry_at(1, -8, 0, &entry), 0) << c.offset;
        EXPECT_EQ(thornvale_hud_obj_x_provider(2, 8, 10, 0, &x), 0) << c.offset;
    }
}

TEST_F(ThornvaleView, WorldBoundsInRomWidenByTheMargins) {
    struct Case {
        uint32_t address;
        uint16_t value;
        int result;
        uint16_t out;
    };
    // Address and value must both match. Left bounds go from 0 to -40, which is 0xFFD8 in 16 bits,
    // and right bounds from 240 to 320; otherwise out keeps its 7.
    constexpr std::array<Case, 8> cases = {{
        {0x08011E14, 0, 1, 0xFFD8},
        {0x08011E1C, 0, 1, 0xFFD8},
        {0x08011E18, 240, 1, 320},
        {0x08011E20, 240, 1, 320},
        {0x08011E14, 240, 0, 7},
        {0x08011E18, 0, 0, 7},
        {0x08011E20, 239, 0, 7},
        {0x08011E16, 0, 0, 7},
    }};
    for (const Case& c : cases) {
        uint16_t out = 7;
        EXPECT_EQ(thornvale_view_rom_read16(c.address, c.value, &out), c.result) << std::hex << c.address;
        EXPECT_EQ(out, c.out) << std::hex << c.address;
    }
    EXPECT_EQ(thornvale_view_rom_read16(0x08011E14, 0, nullptr), 0);
}

TEST_F(ThornvaleView, WithoutAnExtendedViewEveryProviderAnswers0AndRomReadsStand) {
    std::vector<uint8_t> rom(0x20000, 0);
    // The rest of the ROM is zero, so the left bound at 0x08011E14 already reads 0 and needs no
    // store.
    store16(rom.data() + 0x11E18, 240);
    bus->rom = rom.data();
    bus->rom_size = rom.size();
    bus->matrix.configure(rom.data(), rom.size());
    EXPECT_EQ(bus->read16(0x08011E14), 0xFFD8);
    EXPECT_EQ(bus->read16(0x08011E18), 320);

    // The hooks stay installed and only the geometry goes away, so each provider has to decline by
    // itself and the bus returns the plain ROM values.
    gba::publish_extended_view_geometry(0, 0, false);
    uint16_t entry = 0;
    int x = 0;
    uint16_t out = 0;
    EXPECT_EQ(entry_at(1, -8, 0, &entry), 0);
    EXPECT_EQ(thornvale_hud_obj_x_provider(2, 8, 10, 0, &x), 0);
    EXPECT_EQ(thornvale_view_rom_read16(0x08011E14, 0, &out), 0);
    EXPECT_EQ(bus->read16(0x08011E14), 0);
    EXPECT_EQ(bus->read16(0x08011E18), 240);
}

int another_activation() { return 1; }

TEST(ThornvaleAdaptiveViewPlugin, IsRegisteredBeforeMainAndSwitchesTheAdaptiveView) {
    constexpr char kId[] = "thornvale.adaptive-view";
    EXPECT_EQ(thornvale_register_adaptive_view_plugin, 1);
    const GbaModActivateFn activate = kelvarune::mods::registered_plugin(kId);
    ASSERT_NE(activate, nullptr);
    // A second registration under a taken id is refused, and the first function stays in place.
    EXPECT_EQ(gba_mod_register_activation_plugin(kId, another_activation), 0);
    EXPECT_EQ(kelvarune::mods::registered_plugin(kId), activate);

    kelvarune::mods::set_committed_plugins({kelvarune::mods::ResolvedPlugin{kId, "widescreen", "adaptive", activate}});
    kelvarune::mods::activate_committed_plugins();
    EXPECT_EQ(gba_mod_adaptive_view_enabled(), 1);
    // Activating an empty set has to switch the view off again, which also leaves the global flag
    // clear for later tests.
    kelvarune::mods::set_committed_plugins({});
    kelvarune::mods::activate_committed_plugins();
    EXPECT_EQ(gba_mod_adaptive_view_enabled(), 0);
}

}  // namespace
