/*
 * Feeds a widened view of the overworld from the game's complete 60 x 40 tile field maps in EWRAM.
 * The installer puts three callbacks into the renderer and the ROM read path: one for background
 * tiles, one for object positions and one for the screen bounds in the game's code. The tile
 * provider has to know where the screen lies on the field, so at the start of each frame it
 * compares the field maps with what VRAM shows and keeps the best position in g_field. It answers
 * only while that search has locked. The tile and object callbacks also require the display
 * registers to match the overworld's layout.
 */
#include "game/thornvale_extended_view.h"

#include <cstdio>

#include "gba/bus/gba_bus.h"
#include "gba/ppu/extended_view.h"
#include "runtime/core/runtime_bus_bridge.h"

namespace thornvale {

namespace {

constexpr uint32_t kDispcnt = 0x000;
constexpr uint32_t kBg0Cnt = 0x008;
constexpr uint32_t kBg0Hofs = 0x010;
constexpr uint32_t kBg0Vofs = 0x012;
// Mode 0, 1D object mapping, BG0-BG3 and objects on.
constexpr uint16_t kOverworldDispcntMask = 0x1F47;
constexpr uint16_t kOverworldDispcnt = 0x1F40;
constexpr uint32_t kOverworldFirstScreenBlock = 28;

constexpr int kFieldTilesWide = 60;
constexpr int kFieldTilesHigh = 40;
constexpr int kQuarterTilesWide = 30;
constexpr int kQuarterTilesHigh = 20;
constexpr uint32_t kQuarterBytes = kQuarterTilesWide * kQuarterTilesHigh * 2;
constexpr int kFieldPixelsWide = kFieldTilesWide * 8;
constexpr int kFieldPixelsHigh = kFieldTilesHigh * 8;
constexpr uint32_t kEwramBase = 0x02000000;

// The camera search: 6 x 6 screen points on each of BG1-BG3, the camera on the background's
// 8-pixel phase, and a lock only when nearly every point agrees.
constexpr std::array<int, 6> kSampleX = {4, 44, 84, 124, 164, 204};
constexpr std::array<int, 6> kSampleY = {4, 36, 68, 100, 132, 156};
// A 30 x 20 tile screen fits a 60 x 40 field at 60 - 30 + 1 = 31 columns and, below that, 40 - 20
// + 1 = 21 rows.
constexpr int kCameraRowsSearched = 21;
constexpr int kCameraColumnsSearched = 31;
// There are 3 layers x 36 points = 108 comparisons, so a lock takes at least 94 matches.
constexpr int kLockAbove = 93;

constexpr int kNativeWidth = 240;
// The HUD is the first four OAM entries in the top-left corner.
constexpr int kHudOamEntries = 4;
constexpr int kHudMaxX = 96;
constexpr int kHudMaxY = 32;

// The halfwords of the game's world code that bound its objects to the screen.
struct RomBound {
    // The override applies only if the address matches and the value read there equals native.
    uint32_t address;
    uint16_t native;
    bool left;
};
constexpr std::array<RomBound, 4> kRomBounds = {{
    {0x08011E14, 0, true},
    {0x08011E18, kNativeWidth, false},
    {0x08011E1C, 0, true},
    {0x08011E20, kNativeWidth, false},
}};

// Where the field lies under the screen this frame.
struct FieldCamera {
    const gba::GbaBus* bus = nullptr;
    int32_t last_y = -1;
    int32_t camera_x = 0;
    int32_t camera_y = 0;
    bool locked = false;
};

// Shared by the callbacks of the whole session. camera_x and camera_y count only while locked is
// true, because a failed search leaves the old values in place.
FieldCamera g_field;

uint16_t io16(const gba::GbaBus& bus, uint32_t offset) { return gba::load_le16(bus.io.regs + offset); }

uint32_t screen_block(uint16_t bgcnt) { return (bgcnt >> 8) & 0x1F; }

// Besides the display mode, it requires BG0 to BG3 to use screen blocks 28 to 31 in order, each
// with size 0. shown_entry relies on that size when it wraps at 32 x 32 tiles.
bool is_overworld(const gba::GbaBus* bus) {
    if (!bus || !g_ws_active) return false;
    if ((io16(*bus, kDispcnt) & kOverworldDispcntMask) != kOverworldDispcnt) return false;
    for (uint32_t n = 0; n < 4; ++n) {
        const uint16_t bgcnt = io16(*bus, kBg0Cnt + 2 * n);
        if (screen_block(bgcnt) != kOverworldFirstScreenBlock + n || (bgcnt & 0xC000) != 0) return false;
    }
    return true;
}

// Each field map is stored as four quarters of 30 x 20 entries, 1200 bytes each: top left, top
// right, bottom left, bottom right. Tile (35, 25) is at 2400 + 1200 + 5 * 60 + 5 * 2 = 3910 bytes.
// Outside the field or EWRAM the entry is 0.
uint16_t field_entry(const gba::GbaBus* bus, int layer, int tile_x, int tile_y) {
    if (!bus || layer < 1 || layer > 3 || tile_x < 0 || tile_x >= kFieldTilesWide || tile_y < 0 ||
        tile_y >= kFieldTilesHigh)
        return 0;
    const uint32_t address = kFieldSources[layer] + (tile_y / kQuarterTilesHigh) * 2 * kQuarterBytes +
                             (tile_x / kQuarterTilesWide) * kQuarterBytes +
                             (tile_y % kQuarterTilesHigh) * kQuarterTilesWide * 2 + (tile_x % kQuarterTilesWide) * 2;
    if (address < kEwramBase || address + 1 >= kEwramBase + gba::kEwramSize) return 0;
    return gba::load_le16(bus->ewram + (address - kEwramBase));
}

// The screen entry BGn shows at a native screen point, from its 32 x 32 map in VRAM.
uint16_t shown_entry(const gba::GbaBus& bus, int layer, int x, int y) {
    const uint32_t base = screen_block(io16(bus, kBg0Cnt + 2 * layer)) * 0x800;
    const uint32_t row = ((io16(bus, kBg0Vofs + 4 * layer) + y) >> 3) % 32;
    const uint32_t column = ((io16(bus, kBg0Hofs + 4 * layer) + x) >> 3) % 32;
    return gba::load_le16(bus.vram + base + (row * 32 + column) * 2);
}

// Sample points beyond the field's edge read as entry 0, so they agree only where the screen shows
// entry 0 too.
int camera_matches(const gba::GbaBus& bus, int camera_x, int camera_y) {
    int matches = 0;
    for (int layer = 1; layer <= 3; ++layer) {
        for (int sy : kSampleY) {
            for (int sx : kSampleX) {
                const uint16_t field = field_entry(&bus, layer, (camera_x + sx) >> 3, (camera_y + sy) >> 3);
                if (field == shown_entry(bus, layer, sx, sy)) ++matches;
            }
        }
    }
    return matches;
}

// Locks the camera on the position where the field map best explains what BG1-BG3 show.
void search_camera(const gba::GbaBus& bus) {
    // BG1's scroll supplies the pixel phase for all three layers, which leaves only whole-tile
    // steps to search.
    const int phase_x = io16(bus, kBg0Hofs + 4) & 7;
    const int phase_y = io16(bus, kBg0Vofs + 4) & 7;
    int best = -1;
    int best_x = 0;
    int best_y = 0;
    for (int m = 0; m < kCameraRowsSearched; ++m) {
        for (int k = 0; k < kCameraColumnsSearched; ++k) {
            const int camera_x = phase_x + 8 * k;
            const int camera_y = phase_y + 8 * m;
            const int matches = camera_matches(bus, camera_x, camera_y);
            // On a tie the earlier candidate stays, so the topmost and then leftmost position
            // wins.
            if (matches <= best) continue;
            best = matches;
            best_x = camera_x;
            best_y = camera_y;
        }
    }
    g_field.locked = best > kLockAbove;
    if (!g_field.locked) return;
    g_field.camera_x = best_x;
    g_field.camera_y = best_y;
}

// The renderer draws each frame's rows from the top margin down, so a line above the last one,
// or another bus, starts a new frame.
bool camera_locked(const gba::GbaBus& bus, int y) {
    // Has to be computed before last_y is updated. Equal lines count as the same frame, so several
    // layers and pixels of one line share a search. This matters for speed: one search makes 31 x
    // 21 x 108 = 70308 comparisons.
    const bool same_frame = &bus == g_field.bus && y >= g_field.last_y;
    g_field.last_y = y;
    if (same_frame) return g_field.locked;
    g_field.bus = &bus;
    search_camera(bus);
    return g_field.locked;
}

}  // namespace

// Ignores both arguments. Resetting g_field forces a new search on the first question, and the
// tilemap provider replaces whichever one was installed before.
void install_extended_view(uint32_t, uint32_t) {
    g_field = FieldCamera{};
    g_ws_tilemap_provider = thornvale_tilemap_provider;
    g_ws_authored_margin_layers = 1;
    g_ws_bg_x_provider = nullptr;
    g_ws_bg_x_provider_layers = 0;
    g_ws_obj_attr_x_provider = thornvale_hud_obj_x_provider;
    g_rom_read16_override = thornvale_view_rom_read16;
    std::fprintf(stderr,
                 "[thornvale:view] authored 60x40-tile field maps + edge HUD + adaptive world OBJ clipping enabled\n");
}

}  // namespace thornvale

// x and y count from the native screen's corner, so the left margin is negative: x = -40 with the
// camera at 100 gives field pixel 60, tile column 7. A position outside the field is answered with
// 0 and leaves entry untouched.
int thornvale_tilemap_provider(int layer, int x, int y, uint16_t* entry) {
    const gba::GbaBus* bus = kelvarune::active_bus();
    if (layer < 1 || layer > 3 || !entry || !thornvale::is_overworld(bus)) return 0;
    if (!thornvale::camera_locked(*bus, y)) return 0;
    const int field_x = x + thornvale::g_field.camera_x;
    const int field_y = y + thornvale::g_field.camera_y;
    if (field_x < 0 || field_x >= thornvale::kFieldPixelsWide || field_y < 0 || field_y >= thornvale::kFieldPixelsHigh)
        return 0;
    *entry = thornvale::field_entry(bus, layer, field_x >> 3, field_y >> 3);
    return 1;
}

// In the overworld it answers for every object, not only the HUD. With 40 extra pixels per side, a
// HUD object at x = 8 moves to -32, at the outer edge. Other objects keep their place: the 9-bit x
// is taken as negative only above 280, so 270 stays in the right margin and 500 becomes -12.
int thornvale_hud_obj_x_provider(int oam_index, uint16_t attr0, uint16_t attr1, uint16_t, int* x) {
    if (!x || !thornvale::is_overworld(kelvarune::active_bus())) return 0;
    const int x9 = attr1 & 0x1FF;
    const bool hud = oam_index >= 0 && oam_index < thornvale::kHudOamEntries && x9 < thornvale::kHudMaxX &&
                     (attr0 & 0xFF) < thornvale::kHudMaxY;
    if (hud) {
        *x = x9 - static_cast<int>(g_ws_extra_left);
    } else {
        *x = x9 > thornvale::kNativeWidth + static_cast<int>(g_ws_extra_right) ? x9 - 512 : x9;
    }
    return 1;
}

// Widens the bounds as the game reads them and leaves the ROM itself unchanged. With 40 extra
// pixels per side, a left bound becomes -40, returned as 0xFFD8, and a right bound becomes 280.
// Because the original value must match too, a different halfword at the same address passes
// through.
int thornvale_view_rom_read16(uint32_t address, uint16_t value, uint16_t* out) {
    if (!g_ws_active || !out) return 0;
    for (const thornvale::RomBound& bound : thornvale::kRomBounds) {
        if (bound.address != address || bound.native != value) continue;
        const int32_t edge = bound.left ? -static_cast<int32_t>(g_ws_extra_left)
                                        : thornvale::kNativeWidth + static_cast<int32_t>(g_ws_extra_right);
        *out = static_cast<uint16_t>(edge);
        return 1;
    }
    return 0;
}
