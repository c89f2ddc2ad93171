// The scanline renderer against the plain per-pixel reference renderer on random register
// files, VRAM, OAM and palettes: every line of every input must give the same bytes.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gba/ppu/ppu_render.h"
#include "support/ppu/ppu_reference.h"
#include "support/ppu/ppu_scenes.h"

namespace {

using kvtest::PpuMemory;

// How BG2 and BG3 step across a line: as the random registers say, or along one texel row
// (PC = 0) from reference points left of, inside and right of the layer, drifting from line to
// line, one texel per column (PA = 1.0) or any PA; or one texel per column from inside the
// layer's first texel, so that whole rows of a bitmap frame show.
enum class Walk { kAny, kUnrotated, kLevel, kWhole, kTurned };

struct Shape {
    const char* name;
    uint16_t dispcnt_fixed;   // bits always set
    uint16_t dispcnt_random;  // bits chosen at random
    int transparent_percent;  // share of zero bytes in VRAM
    int visible_objects;      // objects left enabled, the rest hidden
    Walk walk = Walk::kAny;
};

// Modes 0-5 (6 and 7 draw no background), with windows, effects and objects in some rows.
constexpr Shape kShapes[] = {
    {"mode0_plain", 0x0F00, 0x0000, 30, 0},
    {"mode0_everything", 0x0000, 0xFF5F, 40, 128},
    {"mode1_everything", 0x0001, 0xFF50, 40, 64},
    {"mode2_everything", 0x0002, 0xFF50, 40, 64},
    {"mode3_bitmap", 0x0403, 0xF050, 10, 32},
    {"mode4_pages", 0x0404, 0xF050, 30, 32},
    {"mode5_small", 0x0405, 0xF050, 10, 32},
    {"mode6_and_7", 0x0006, 0xFF51, 30, 64},
    {"objects_only", 0x1000, 0xE047, 50, 128},
    {"windows_text", 0x6F00, 0x8040, 40, 16},
    // Text layers whose tile rows are mostly all transparent, under windows, effects and objects.
    {"sparse_text_windows", 0x7F00, 0x8040, 92, 32},
    {"mode1_unrotated", 0x0401, 0xFB50, 40, 32, Walk::kUnrotated},
    {"mode2_unrotated", 0x0C02, 0x1050, 40, 0, Walk::kUnrotated},
    {"mode2_unrotated_windows", 0x0C02, 0xF050, 40, 32, Walk::kUnrotated},
    {"mode3_unrotated", 0x0403, 0x1050, 10, 0, Walk::kUnrotated},
    {"mode4_unrotated", 0x0404, 0x1050, 30, 0, Walk::kUnrotated},
    {"mode4_unrotated_windows", 0x0404, 0xF050, 30, 32, Walk::kUnrotated},
    {"mode5_unrotated", 0x0405, 0x1050, 10, 0, Walk::kUnrotated},
    {"mode1_level", 0x0401, 0xFB50, 40, 32, Walk::kLevel},
    {"mode2_level", 0x0C02, 0x1050, 40, 0, Walk::kLevel},
    {"mode3_whole_rows", 0x0403, 0x3050, 10, 16, Walk::kWhole},
    {"mode4_whole_rows", 0x0404, 0x3050, 30, 16, Walk::kWhole},
    // Turned and zoomed walks that cross the layer's edges, wrapping or not.
    {"mode1_turned", 0x0401, 0xFB50, 40, 16, Walk::kTurned},
    {"mode2_turned", 0x0C02, 0x1050, 40, 0, Walk::kTurned},
    {"mode2_turned_windows", 0x0C02, 0xF050, 40, 32, Walk::kTurned},
    {"mode3_turned", 0x0403, 0x1050, 10, 0, Walk::kTurned},
};

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

uint8_t random_byte(std::mt19937& rng, int transparent_percent) {
    return static_cast<int>(rng() % 100) < transparent_percent ? 0 : static_cast<uint8_t>(rng());
}

// VRAM with the given share of transparent bytes, and a random palette.
void random_vram_and_palette(PpuMemory& m, std::mt19937& rng, int transparent_percent) {
    for (uint8_t& b : m.vram) b = random_byte(rng, transparent_percent);
    for (uint8_t& b : m.pal) b = static_cast<uint8_t>(rng());
}

// Four text layers on screen bases 24, 26, 28 and 30 with random scrolls and every object
// hidden; `control(n)` gives BGnCNT's priority and other bits.
template <class Control>
void text_layers(PpuMemory& m, std::mt19937& rng, Control control) {
    for (uint32_t n = 0; n < 4; ++n) {
        m.io16(0x08 + 2 * n, static_cast<uint16_t>(control(n) | (n << 2) | ((24 + 2 * n) << 8)));
        m.io16(0x10 + 4 * n, static_cast<uint16_t>(rng()));
        m.io16(0x12 + 4 * n, static_cast<uint16_t>(rng()));
    }
    m.hide_all_objects();
}

// A position in [low, high) texels with a random fraction, in 8.8 fixed point.
int32_t random_position(std::mt19937& rng, int32_t low, int32_t high) {
    return low * 256 + static_cast<int32_t>(rng() % static_cast<uint32_t>((high - low) * 256));
}

// Each line starts left of, inside or right of the layer, and the lines drift across its top or
// bottom edge.
// PA for a level walk: mostly a zoom either way, now and then any value.
uint16_t level_pa(std::mt19937& rng) {
    if (rng() % 4 == 0) return static_cast<uint16_t>(rng());
    return static_cast<uint16_t>(random_position(rng, -3, 3));
}

void level_affine(PpuMemory& m, std::mt19937& rng, Walk walk) {
    const bool bitmap = (m.dispcnt() & 7) >= 3;
    for (uint32_t bg = 2; bg < 4; ++bg) {
        const int32_t size = 128 << (m.io16(0x08 + 2 * bg) >> 14);
        const int32_t width = bitmap ? 240 : size;
        const int32_t height = bitmap ? 160 : size;
        const int32_t y = (rng() & 1) ? random_position(rng, -40, 0) : random_position(rng, height - 160, height);
        const uint32_t base = 0x20 + 16 * (bg - 2);
        m.io16(base, walk == Walk::kLevel ? level_pa(rng) : 0x100);                               // PA
        const bool whole = walk == Walk::kWhole;
        const int32_t pb = whole ? static_cast<int32_t>(rng() % 3) - 1 : random_position(rng, -1, 1);
        const int32_t x = whole ? random_position(rng, 0, 1) : random_position(rng, -260, width + 20);
        m.io16(base + 2, static_cast<uint16_t>(pb));                                              // PB
        m.io16(base + 4, 0);                                                                      // PC
        m.io16(base + 6, static_cast<uint16_t>(rng() % 512));                                     // PD
        m.io32(base + 8, static_cast<uint32_t>(x) & 0x0FFFFFFF);                                  // X
        m.io32(base + 12, static_cast<uint32_t>(y) & 0x0FFFFFFF);                                      // Y
    }
    // No colour effect in half of the inputs, so that lines also draw with nothing to blend.
    if (rng() & 1) m.io16(0x50, 0);
}

// Each line turned by any angle and zoomed either way, from reference points around the layer,
// so that lines enter and leave it at every edge; now and then any matrix at all.
void turned_affine(PpuMemory& m, std::mt19937& rng) {
    const bool bitmap = (m.dispcnt() & 7) >= 3;
    for (uint32_t bg = 2; bg < 4; ++bg) {
        const int32_t size = 128 << (m.io16(0x08 + 2 * bg) >> 14);
        const int32_t width = bitmap ? 240 : size, height = bitmap ? 160 : size;
        const uint32_t base = 0x20 + 16 * (bg - 2);
        const bool any = rng() % 5 == 0;
        for (uint32_t k = 0; k < 4; ++k) {
            const auto v = any ? static_cast<uint16_t>(rng()) : static_cast<uint16_t>(random_position(rng, -2, 2));
            m.io16(base + 2 * k, v);
        }
        m.io32(base + 8, static_cast<uint32_t>(random_position(rng, -width, 2 * width)) & 0x0FFFFFFF);
        m.io32(base + 12, static_cast<uint32_t>(random_position(rng, -height, 2 * height)) & 0x0FFFFFFF);
    }
    // Lines with nothing to blend draw a layer straight over the one below it.
    if (rng() & 1) m.io16(0x50, 0);
}

PpuMemory random_memory(const Shape& shape, uint32_t seed) {
    std::mt19937 rng(seed);
    PpuMemory m;
    for (uint8_t& b : m.io) b = static_cast<uint8_t>(rng());
    for (uint8_t& b : m.vram) b = random_byte(rng, shape.transparent_percent);
    for (uint8_t& b : m.oam) b = static_cast<uint8_t>(rng());
    for (uint8_t& b : m.pal) b = static_cast<uint8_t>(rng());
    m.io16(0, static_cast<uint16_t>(shape.dispcnt_fixed | (rng() & shape.dispcnt_random)));
    for (int i = shape.visible_objects; i < 128; ++i) m.obj(static_cast<uint32_t>(i), 0x0200, 0, 0);
    // Random window edges mostly fall off the screen; half the inputs get edges inside it, for
    // each window, so that the two also overlap.
    for (uint32_t w = 0; w < 2; ++w) {
        if (rng() & 1) m.io16(0x40 + 2 * w, static_cast<uint16_t>(((rng() % 240) << 8) | (rng() % 241)));
        if (rng() & 1) m.io16(0x44 + 2 * w, static_cast<uint16_t>(((rng() % 160) << 8) | (rng() % 161)));
    }
    if (shape.walk == Walk::kTurned) {
        turned_affine(m, rng);
    } else if (shape.walk != Walk::kAny) {
        level_affine(m, rng, shape.walk);
    }
    return m;
}

std::string first_difference(const uint8_t* got, const uint8_t* want) {
    for (uint32_t x = 0; x < gba::kScreenWidth; ++x) {
        if (std::equal(got + 3 * x, got + 3 * x + 3, want + 3 * x)) continue;
        std::ostringstream os;
        os << "x=" << x << " got=(" << int(got[3 * x]) << "," << int(got[3 * x + 1]) << "," << int(got[3 * x + 2])
           << ") want=(" << int(want[3 * x]) << "," << int(want[3 * x + 1]) << "," << int(want[3 * x + 2]) << ")";
        return os.str();
    }
    return {};
}

// Where the renderer's line of `m` first differs from the reference renderer's, or nothing.
std::string line_difference(const PpuMemory& m, uint32_t line) {
    std::array<uint8_t, gba::kNativeRowBytes> got{}, want{};
    gba::render_native_row(got.data(), line, m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(), m.pal.data());
    kvtest::reference_render_row(want.data(), line, m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(),
                                 m.pal.data());
    return first_difference(got.data(), want.data());
}

class PpuRenderReference : public testing::TestWithParam<Shape> {};

TEST_P(PpuRenderReference, EveryLineMatchesThePlainRenderer) {
    const Shape& shape = GetParam();
    constexpr uint32_t kSeeds = 24;
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        const PpuMemory m = random_memory(shape, seed);
        for (uint32_t line = 0; line < gba::kScreenHeight; ++line) {
            ASSERT_EQ(line_difference(m, line), "")
                << "seed=" << seed << " line=" << line << " dispcnt=0x" << std::hex << m.dispcnt();
        }
    }
}

TEST(PpuRenderReferenceScenes, EveryTestSceneMatchesThePlainRenderer) {
    for (const kvtest::PpuScene& scene : kvtest::ppu_scenes()) {
        PpuMemory m;
        scene.build(m);
        for (uint32_t line = 0; line < gba::kScreenHeight; ++line) {
            ASSERT_EQ(line_difference(m, line), "") << scene.name << " line=" << line;
        }
    }
}

// A still bitmap picture drawn line after line, with one change at a time between two draws of
// a line: a byte of the row, the colour of one of its indices, the mode or the page. Every draw
// shows the change, as the plain renderer draws it.
// Text layers whose rows of the map repeat one entry, whose tile is often empty, as the rows
// around a status bar do; the other rows stay random.
TEST(PpuRenderReferenceScenes, TextMapRowsOfOneEntryMatchThePlainRenderer) {
    constexpr Shape kShape{"repeated_entries", 0x0F00, 0xF050, 40, 16};
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        PpuMemory m = random_memory(kShape, seed);
        std::mt19937 rng(seed);
        if (rng() & 1) m.io16(0x50, 0);  // now and then nothing to blend
        for (uint32_t n = 0; n < 4; ++n) {
            const uint16_t cnt = m.io16(0x08 + 2 * n);
            const uint32_t map = ((cnt >> 8) & 31u) * 2048, chars = ((cnt >> 2) & 3u) * 0x4000;
            const uint32_t tile_bytes = (cnt & 0x80) ? 64 : 32;
            for (uint32_t row = 0; row < 4 * 32; ++row) {  // every row of the four screen blocks
                if (rng() % 4 == 0) continue;
                const auto entry = static_cast<uint16_t>(rng());
                const uint32_t tile = chars + (entry & 0x3FFu) * tile_bytes;
                if ((rng() & 1) && tile + tile_bytes <= m.vram.size())
                    std::fill_n(m.vram.begin() + tile, tile_bytes, uint8_t{0});
                for (uint32_t column = 0; column < 32; ++column) m.vram16(map + row * 64 + column * 2, entry);
            }
        }
        for (uint32_t line = 0; line < gba::kScreenHeight; ++line) {
            ASSERT_EQ(line_difference(m, line), "")
                << "seed=" << seed << " line=" << line << " dispcnt=0x" << std::hex << m.dispcnt();
        }
    }
}

TEST(PpuRenderReferenceScenes, ABitmapLineDrawnAgainShowsWhatChanged) {
    std::mt19937 rng(11);
    PpuMemory m;
    for (uint8_t& b : m.vram) b = static_cast<uint8_t>(rng());
    for (uint8_t& b : m.pal) b = static_cast<uint8_t>(rng());
    m.hide_all_objects();
    m.io16(0x20, 0x100);  // BG2 PA and PD 1.0: line y shows row y of the frame
    m.io16(0x26, 0x100);
    m.io16(0, 0x0404);
    using Change = void (*)(PpuMemory&, uint32_t line, std::mt19937&);
    const std::pair<const char*, Change> changes[] = {
        {"same", [](PpuMemory&, uint32_t, std::mt19937&) {}},
        {"row byte", [](PpuMemory& p, uint32_t y, std::mt19937& r) { p.vram[y * 240 + r() % 240] ^= 0x5A; }},
        {"page-1 byte", [](PpuMemory& p, uint32_t y, std::mt19937& r) { p.vram[0xA000 + y * 240 + r() % 240] ^= 1; }},
        {"colour", [](PpuMemory& p, uint32_t y, std::mt19937&) { p.pal[2 * p.vram[y * 240 + 7]] ^= 0x21; }},
        {"mode 3", [](PpuMemory& p, uint32_t, std::mt19937&) { p.io16(0, 0x0403); }},
        {"last colour", [](PpuMemory& p, uint32_t, std::mt19937&) { p.pal[510] ^= 0x10; }},
        {"mode 4", [](PpuMemory& p, uint32_t, std::mt19937&) { p.io16(0, 0x0404); }},
        {"page 1", [](PpuMemory& p, uint32_t, std::mt19937&) { p.io16(0, 0x0414); }},
        {"page 0", [](PpuMemory& p, uint32_t, std::mt19937&) { p.io16(0, 0x0404); }},
    };
    for (uint32_t round = 0; round < 3; ++round) {
        for (const auto& [name, change] : changes) {
            for (uint32_t line = 0; line < gba::kScreenHeight; line += 53) {
                change(m, line, rng);
                ASSERT_EQ(line_difference(m, line), "")
                    << name << " round=" << round << " line=" << line;
            }
        }
    }
}

// Objects that move between the lines of a frame, as games rewrite OAM in HBlank: after every
// few lines (or none) one object moves to another line or changes size, and every line drawn,
// and some drawn again, shows OAM as it is then.
TEST(PpuRenderReferenceScenes, ObjectsMovedBetweenLinesShowWhereTheyAreNow) {
    std::mt19937 rng(5);
    PpuMemory m = random_memory(kShapes[1], 3);  // mode0_everything: all 128 objects enabled
    m.io16(0, 0x1F40);                            // every layer and objects, no window
    const uint32_t every[] = {0, 1, 3, 9, 40};
    for (const uint32_t lines : every) {
        for (uint32_t draw = 0; draw < 2 * gba::kScreenHeight; ++draw) {
            const uint32_t line = draw < gba::kScreenHeight ? draw : static_cast<uint32_t>(rng() % gba::kScreenHeight);
            if (lines != 0 && draw % lines == 0) {
                const uint32_t index = static_cast<uint32_t>(rng() % 128);
                m.obj(index, static_cast<uint16_t>(rng() & 0xFCFF), static_cast<uint16_t>(rng()),
                      static_cast<uint16_t>(rng()));
            }
            ASSERT_EQ(line_difference(m, line), "") << "every=" << lines << " draw=" << draw;
        }
    }
}

// Objects placed where their walks clip, flip, step backwards or leap: each case draws a few
// objects over random tiles and a text layer, and every line must match the plain renderer.
struct ObjCase {
    const char* name;
    uint16_t dispcnt;
    struct Obj {
        uint16_t a0, a1, a2;
        int16_t pa, pb, pc, pd;  // its group's matrix (group = its own index)
    } objs[3];
};

constexpr uint16_t kAffine = 0x0100, kDouble = 0x0200, kSemi = 0x0400, kWindowMode = 0x0800, kMosaic = 0x1000,
                   kC256 = 0x2000, kWide = 0x4000, kTall = 0x8000;
constexpr uint16_t kHFlip = 0x1000, kVFlip = 0x2000;
constexpr uint16_t size_bits(uint16_t size) { return static_cast<uint16_t>(size << 14); }
constexpr uint16_t at_x(int x) { return static_cast<uint16_t>(x & 0x1FF); }
constexpr uint16_t at_y(int y) { return static_cast<uint16_t>(y & 0xFF); }
constexpr uint16_t group(uint16_t g) { return static_cast<uint16_t>(g << 9); }

constexpr uint16_t kObj1d = 0x1140, kObj2d = 0x1100;  // objects and BG0, mapped 1D or 2D
constexpr ObjCase kObjCases[] = {
    {"affine_left_edge", kObj1d, {{kAffine | at_y(10), at_x(-9) | size_bits(1), 0, 256, 0, 0, 256}}},
    {"affine_right_edge", kObj1d, {{kAffine | at_y(30), at_x(231) | size_bits(2) | group(1), 4, 200, 40, -40, 200}}},
    {"affine_top_edge", kObj1d, {{kAffine | kDouble | at_y(-20), at_x(60) | size_bits(2), 8, 181, -181, 181, 181}}},
    {"affine_bottom_edge", kObj1d, {{kAffine | kDouble | at_y(140), at_x(100) | size_bits(1), 0, 90, 30, -20, 70}}},
    {"double_size_turned", kObj1d,
     {{kAffine | kDouble | at_y(40), at_x(40) | size_bits(3), 16, 181, 181, -181, 181},
      {kAffine | kDouble | kWide | at_y(50), at_x(70) | size_bits(2) | group(1), 32, 0, 256, 256, 0}}},
    {"matrix_flips", kObj1d,
     {{kAffine | at_y(5), at_x(5) | size_bits(2), 0, -256, 0, 0, -256},
      {kAffine | kTall | at_y(60), at_x(200) | size_bits(1) | group(1), 2, -256, 0, 0, 256},
      {kAffine | kWide | at_y(120), at_x(-20) | size_bits(3) | group(2), 64, 256, 0, 0, -256}}},
    {"huge_matrix", kObj1d,
     {{kAffine | kDouble | at_y(20), at_x(30) | size_bits(3), 0, 32767, -32768, 32767, 32767},
      {kAffine | kDouble | at_y(90), at_x(150) | size_bits(3) | group(1), 0, -32768, -32768, -32768, 32767}}},
    {"tiny_matrix", kObj1d,
     {{kAffine | kDouble | at_y(-30), at_x(-40) | size_bits(3), 0, 1, -1, 2, 1},
      {kAffine | kDouble | at_y(100), at_x(180) | size_bits(2) | group(1), 0, -3, 5, 0, -7}}},
    {"level_or_still_matrix", kObj1d,
     {{kAffine | kDouble | at_y(0), at_x(0) | size_bits(3), 0, 0, 100, 0, 0},
      {kAffine | at_y(70), at_x(100) | size_bits(2) | group(1), 0, 300, 0, 0, 0},
      {kAffine | kDouble | at_y(130), at_x(210) | size_bits(1) | group(2), 0, 0, 0, 0, 0}}},
    {"colour256_2d", kObj2d,
     {{kAffine | kDouble | kC256 | at_y(10), at_x(20) | size_bits(3), 2, 200, 70, -70, 200},
      {kAffine | kC256 | kTall | at_y(80), at_x(120) | size_bits(3) | group(1), 64, -300, 20, 10, 250}}},
    {"tiles_past_vram", kObj1d,
     {{kAffine | kDouble | kC256 | at_y(20), at_x(40) | size_bits(3), 1000, 256, 0, 0, 256},
      {kAffine | at_y(90), at_x(150) | size_bits(3) | group(1), 1020, 150, 90, -90, 150}}},
    {"mosaic_ignored", kObj1d,
     {{kAffine | kMosaic | at_y(30), at_x(30) | size_bits(2), 0, 240, 20, 0, 256},
      {kMosaic | at_y(80), at_x(90) | size_bits(2) | kHFlip, 12, 256, 0, 0, 256}}},
    {"object_window", kObj1d | 0x8000,
     {{kAffine | kDouble | kWindowMode | at_y(20), at_x(30) | size_bits(3), 0, 150, 100, -100, 150},
      {kAffine | at_y(40), at_x(50) | size_bits(3) | group(1), 64, 256, 30, 0, 256},
      {kWindowMode | at_y(100), at_x(200) | size_bits(2) | kVFlip, 0, 256, 0, 0, 256}}},
    {"priorities_and_blending", kObj1d,
     {{kAffine | kSemi | at_y(30), at_x(30) | size_bits(3), 0x0800, 200, 0, 0, 200},
      {kAffine | kDouble | at_y(20), at_x(20) | size_bits(2) | group(1), 0x0400 | 16, 181, 181, -181, 181},
      {kSemi | at_y(50), at_x(50) | size_bits(3) | kHFlip | kVFlip, 0x0C00 | 40, 256, 0, 0, 256}}},
    {"regular_tiles_past_vram", kObj1d,
     {{kC256 | at_y(20), at_x(40) | size_bits(3), 1000, 256, 0, 0, 256},
      {at_y(90), at_x(150) | size_bits(3) | kHFlip, 1020, 256, 0, 0, 256},
      {kWide | at_y(130), at_x(-30) | size_bits(3) | kVFlip, 1016, 256, 0, 0, 256}}},
    {"regular_tiles_past_vram_2d", kObj2d,
     {{kC256 | kTall | at_y(10), at_x(100) | size_bits(3) | kHFlip, 900, 256, 0, 0, 256},
      {at_y(60), at_x(20) | size_bits(3), 960, 256, 0, 0, 256}}},
    {"regular_palette_banks", kObj1d,
     {{at_y(12), at_x(8) | size_bits(3), 0x1000 | 4, 256, 0, 0, 256},
      {kWide | at_y(70), at_x(100) | size_bits(2) | kHFlip, 0x7000 | 40, 256, 0, 0, 256},
      {kTall | at_y(100), at_x(228) | size_bits(3) | kVFlip, 0xF000 | 96, 256, 0, 0, 256}}},
    {"regular_flips_at_edges", kObj1d,
     {{at_y(-5), at_x(-5) | size_bits(2) | kHFlip, 0, 256, 0, 0, 256},
      {kTall | at_y(150), at_x(236) | size_bits(2) | kVFlip, 8, 256, 0, 0, 256},
      {kC256 | kWide | at_y(70), at_x(500) | size_bits(3) | kHFlip | kVFlip, 100, 256, 0, 0, 256}}},
};

void PrintTo(const ObjCase& c, std::ostream* os) { *os << c.name; }

class PpuRenderReferenceObjects : public testing::TestWithParam<ObjCase> {};

PpuMemory object_case_memory(const ObjCase& c, uint32_t seed) {
    std::mt19937 rng(seed);
    PpuMemory m;
    random_vram_and_palette(m, rng, 35);
    m.io16(0, c.dispcnt);
    m.io16(0x08, 0x0800);  // BG0: map at 0x4000 over the tiles at 0
    m.hide_all_objects();
    for (uint32_t i = 0; i < 3; ++i) {
        const ObjCase::Obj& o = c.objs[i];
        if (o.a0 == 0 && o.a1 == 0 && o.a2 == 0) continue;
        m.obj(i, o.a0, o.a1, o.a2);
        m.obj_affine(i, o.pa, o.pb, o.pc, o.pd);
    }
    if (seed % 2 == 0) {  // windows, the outside without objects, and alpha blending
        m.io16(0x40, (60 << 8) | 180);
        m.io16(0x44, (30 << 8) | 120);
        m.io16(0x48, 0x003F);
        m.io16(0x4A, 0x3F2F);
        m.io16(0x50, 0x0150 | 0x0100);
        m.io16(0x52, 0x0A06);
        m.io16(0, static_cast<uint16_t>(c.dispcnt | 0x2000));
    }
    return m;
}

TEST_P(PpuRenderReferenceObjects, EveryLineMatchesThePlainRenderer) {
    const ObjCase& c = GetParam();
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const PpuMemory m = object_case_memory(c, seed);
        for (uint32_t line = 0; line < gba::kScreenHeight; ++line) {
            ASSERT_EQ(line_difference(m, line), "") << "seed=" << seed << " line=" << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PpuRenderReferenceObjects, testing::ValuesIn(kObjCases),
                         [](const testing::TestParamInfo<ObjCase>& info) { return std::string(info.param.name); });

// Random affine objects of every size and colour depth with random matrices, as many lines as
// there are: the column each walk starts and stops at must be exactly where its texel enters
// and leaves the object.
TEST(PpuRenderReferenceScenes, RandomAffineObjectsMatchThePlainRenderer) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        PpuMemory m = object_case_memory(kObjCases[0], seed);
        m.io16(0, static_cast<uint16_t>(0x1000 | (rng() & 0x0040)));
        for (uint32_t i = 0; i < 24; ++i) {
            const auto shape = static_cast<uint16_t>((rng() % 3) << 14);
            const auto flags = static_cast<uint16_t>(rng() & (kDouble | kC256 | kSemi));
            const auto a0 = static_cast<uint16_t>(shape | kAffine | flags | (rng() & 0xFF));
            m.obj(i, a0, static_cast<uint16_t>(rng() & 0xFFFF & ~0x3E00) | group(static_cast<uint16_t>(i)),
                  static_cast<uint16_t>(rng() & 0x0FFF));
            // Mostly turns and zooms near 1:1, now and then any value.
            auto p = [&]() {
                return static_cast<int16_t>(rng() % 4 == 0 ? rng() : static_cast<int32_t>(rng() % 1024) - 512);
            };
            m.obj_affine(i, p(), p(), p(), p());
        }
        for (uint32_t line = 0; line < gba::kScreenHeight; ++line) {
            ASSERT_EQ(line_difference(m, line), "") << "seed=" << seed << " line=" << line;
        }
    }
}

// Object tiles rewritten between the lines of a frame, as games stream animation frames: each
// line shows the tiles, and the OBJ window they make, as they are when it is drawn, however many
// lines drew them before.
TEST(PpuRenderReferenceScenes, ObjectTilesChangedBetweenLinesShowAsTheyAreNow) {
    std::mt19937 rng(11);
    PpuMemory base = object_case_memory(kObjCases[4], 1);  // two double-size affine objects, 4-bit
    base.obj(2, kAffine | kC256 | at_y(60), at_x(150) | size_bits(2) | group(2), 512);
    base.obj_affine(2, 200, 50, -50, 200);
    // And an OBJ window from a third object on the same tiles: outside it no BG0.
    base.obj(3, kAffine | kDouble | kWindowMode | at_y(30), at_x(100) | size_bits(2) | group(3), 16);
    base.obj_affine(3, 150, -90, 90, 150);
    base.io16(0, static_cast<uint16_t>(base.dispcnt() | 0x8000));
    base.io16(0x4A, 0x3F10);
    for (const bool window_alone : {false, true}) {
        PpuMemory m = base;
        if (window_alone) {
            for (uint32_t i = 0; i < 3; ++i) m.obj(i, 0x0200, 0, 0);
        }
        for (const uint32_t every : {1u, 5u, 37u}) {
            for (uint32_t line = 0; line < gba::kScreenHeight; ++line) {
                if (line % every == 0) {
                    // A byte of one of the objects' tiles: 4-bit ones at tiles 16-79, 8-bit at 512-543.
                    const uint32_t at =
                        rng() & 1 ? 0x10000 + 16 * 32 + rng() % (64 * 32) : 0x10000 + 512 * 32 + rng() % 1024;
                    m.vram[at] = static_cast<uint8_t>(rng());
                }
                ASSERT_EQ(line_difference(m, line), "")
                    << "window_alone=" << window_alone << " every=" << every << " line=" << line;
            }
        }
    }
}

// Affine objects that share their tile number side by side on every line, differing in one
// thing that changes which texels they show, while the tile mapping switches between 1D and 2D
// every few lines: each shows its own texels.
TEST(PpuRenderReferenceScenes, ObjectsSharingATileShowTheirOwnTexels) {
    struct Pair {
        const char* name;
        uint16_t a0_first, a1_first, a2_first;  // the other object differs by these bits
        uint16_t a0_other, a1_other, a2_other;
    };
    const Pair pairs[] = {
        {"palette_bank", 0, 0, 0x1000, 0, 0, 0x3000},
        {"colours", 0, 0, 0, kC256, 0, 0},
        {"size", 0, size_bits(1), 0, 0, size_bits(2), 0},
        {"shape", kWide, size_bits(1), 0, kTall, size_bits(1), 0},
    };
    for (const Pair& pair : pairs) {
        PpuMemory m = object_case_memory(kObjCases[0], 3);
        m.io16(0, kObj1d);
        for (uint32_t i = 0; i < 4; ++i) {
            const bool other = i % 2 == 1;
            const auto a0 = static_cast<uint16_t>(kAffine | at_y(static_cast<int>(i) * 8) |
                                                  (other ? pair.a0_other : pair.a0_first));
            const auto a1 = static_cast<uint16_t>(at_x(20 + 60 * static_cast<int>(i)) |
                                                  group(static_cast<uint16_t>(i)) |
                                                  (other ? pair.a1_other : pair.a1_first));
            m.obj(i, a0, a1, static_cast<uint16_t>(64 | (other ? pair.a2_other : pair.a2_first)));
            m.obj_affine(i, 230, 40, -40, 230);
        }
        for (uint32_t line = 0; line < gba::kScreenHeight; ++line) {
            if (line % 3 == 0) m.io16(0, static_cast<uint16_t>(m.dispcnt() ^ 0x0040));  // 1D <-> 2D
            ASSERT_EQ(line_difference(m, line), "") << pair.name << " line=" << line;
        }
    }
}

// Colour effects under windows: each case sets the windows, the effect registers and the
// layers' priorities over four text layers and a few objects, some semi-transparent, and every
// line must match the plain renderer and write nothing past its 720 bytes.
struct EffectCase {
    const char* name;
    uint16_t dispcnt;
    uint16_t win0h, win1h, win0v, win1v, winin, winout;
    uint16_t bldcnt, bldalpha, bldy;
    uint16_t priorities;  // BG0..BG3 priority, two bits each
};

constexpr uint16_t kAllBgsObjs = 0x1F00, kWin0 = 0x2000, kWin1 = 0x4000, kObjWin = 0x8000;
constexpr uint16_t span(uint32_t left, uint32_t right) { return static_cast<uint16_t>(left << 8 | right); }
constexpr uint16_t kAllLines = span(0, 160);

constexpr EffectCase kEffectCases[] = {
    // Effects in one column at a time, beside columns without them.
    {"effects_in_single_columns", kAllBgsObjs | kWin0 | kWin1, span(7, 8), span(9, 10), kAllLines, kAllLines,
     0x1F3F, 0x001F, 0x3F41, 0x0A06, 0, 0xE4},
    {"effects_at_the_first_and_last_columns", kAllBgsObjs | kWin0 | kWin1, span(0, 1), span(239, 240), kAllLines,
     kAllLines, 0x3F3F, 0x001F, 0x3F7F, 0x0808, 0, 0x1B},
    {"effects_in_the_last_three_columns", kAllBgsObjs | kWin0, span(237, 255), 0, kAllLines, 0, 0x003F, 0x001F,
     0x3E41, 0x040C, 0, 0x00},
    // Effects outside the windows only, the window edges at odd columns and some lines.
    {"effects_outside_the_windows", kAllBgsObjs | kWin0 | kWin1, span(3, 117), span(61, 237), span(20, 90),
     span(50, 140), 0x0F1F, 0x003F, 0x3F41, 0x0C05, 0, 0x39},
    {"overlapping_windows_effects_in_win1", kAllBgsObjs | kWin0 | kWin1, span(40, 121), span(100, 201),
     span(0, 200), span(30, 150), 0x3F1F, 0x001F, 0x3FFF, 0, 9, 0x4E},
    {"alpha_coefficients_above_16", kAllBgsObjs | kWin0, span(13, 171), 0, span(10, 150), 0, 0x003F, 0x001F,
     0x3F5F, 0x1F1F, 0, 0x93},
    {"alpha_coefficients_zero_and_16", kAllBgsObjs | kWin1, 0, span(5, 229), 0, span(0, 160), 0x3F00, 0x001F,
     0x1E4F, 0x1000, 0, 0x27},
    {"brighten_evy_16_in_a_window", kAllBgsObjs | kWin0, span(31, 203), 0, span(40, 120), 0, 0x003F, 0x001F,
     0x00BF, 0, 16, 0xD8},
    {"darken_evy_9_outside_a_window", kAllBgsObjs | kWin0, span(50, 99), 0, kAllLines, 0, 0x001F, 0x003F,
     0x00FF, 0, 9, 0x6C},
    {"brightness_evy_above_16", kAllBgsObjs | kWin1, 0, span(1, 238), 0, kAllLines, 0x3F00, 0x001F, 0x00AF, 0,
     0x1F, 0x1E},
    {"brightness_evy_0", kAllBgsObjs | kWin0, span(20, 220), 0, kAllLines, 0, 0x003F, 0x001F, 0x00FF, 0, 0, 0x00},
    // No effect asked for: only the semi-transparent objects blend, where a window lets them.
    {"semi_transparent_objects_only", kAllBgsObjs | kWin0 | kWin1, span(17, 143), span(90, 211), span(0, 100),
     span(60, 160), 0x1F3F, 0x003F, 0x3F00, 0x0709, 0, 0xB1},
    {"semi_transparent_objects_brightness_asked", kAllBgsObjs | kWin0, span(11, 201), 0, kAllLines, 0, 0x003F,
     0x001F, 0x3FBF, 0x0907, 12, 0x55},
    // The OBJ window: its columns with effects, the rest without.
    {"object_window_effects", kAllBgsObjs | kObjWin, 0, 0, 0, 0, 0, 0x3F0F, 0x3F4F, 0x060A, 0, 0xC6},
    {"object_window_under_win0", kAllBgsObjs | kWin0 | kObjWin, span(33, 66), 0, kAllLines, 0, 0x001F, 0x2F3F,
     0x3FCF, 0, 5, 0x72},
    {"no_window_alpha", kAllBgsObjs, 0, 0, 0, 0, 0, 0, 0x3F5F, 0x0B05, 0, 0x8D},
};

void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }

PpuMemory effect_case_memory(const EffectCase& c, uint32_t seed) {
    std::mt19937 rng(seed);
    PpuMemory m;
    random_vram_and_palette(m, rng, 45);
    text_layers(m, rng, [&](uint32_t n) { return ((c.priorities >> (2 * n)) & 3) | (rng() & 0xC080); });
    for (uint32_t i = 0; i < 12; ++i) {
        // Normal, semi-transparent and, where the OBJ window is on, OBJ window objects.
        const uint32_t kind = i % ((c.dispcnt & kObjWin) ? 3 : 2);
        const auto a0 = static_cast<uint16_t>((rng() % 160) | (kind << 10) | (rng() & 0xE000) | (i % 4 == 3 ? kAffine : 0));
        m.obj(i, a0, static_cast<uint16_t>((rng() % 240) | (rng() & 0xC000) | group(static_cast<uint16_t>(i))),
              static_cast<uint16_t>(rng() & 0x0FFF));
        m.obj_affine(i, 200, 60, -60, 200);
    }
    m.io16(0, static_cast<uint16_t>(c.dispcnt | 0x0040));
    m.io16(0x40, c.win0h);
    m.io16(0x42, c.win1h);
    m.io16(0x44, c.win0v);
    m.io16(0x46, c.win1v);
    m.io16(0x48, c.winin);
    m.io16(0x4A, c.winout);
    m.io16(0x50, c.bldcnt);
    m.io16(0x52, c.bldalpha);
    m.io16(0x54, c.bldy);
    return m;
}

class PpuRenderReferenceEffects : public testing::TestWithParam<EffectCase> {};

TEST_P(PpuRenderReferenceEffects, EveryLineMatchesThePlainRenderer) {
    const EffectCase& c = GetParam();
    constexpr uint8_t kGuard = 0xA5;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const PpuMemory m = effect_case_memory(c, seed);
        for (uint32_t line = 0; line < gba::kScreenHeight; ++line) {
            std::array<uint8_t, gba::kNativeRowBytes + 1> got{};
            std::array<uint8_t, gba::kNativeRowBytes> want{};
            got[gba::kNativeRowBytes] = kGuard;
            gba::render_native_row(got.data(), line, m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(),
                                   m.pal.data());
            kvtest::reference_render_row(want.data(), line, m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(),
                                         m.pal.data());
            ASSERT_EQ(first_difference(got.data(), want.data()), "") << "seed=" << seed << " line=" << line;
            ASSERT_EQ(got[gba::kNativeRowBytes], kGuard) << "seed=" << seed << " line=" << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PpuRenderReferenceEffects, testing::ValuesIn(kEffectCases),
                         [](const testing::TestParamInfo<EffectCase>& info) { return std::string(info.param.name); });

// Many objects heaped on a few columns, affine and regular, of mixed priorities over text
// layers of mixed priorities: each column shows the front one of them, and of the two in front
// the right pair blends. Each case names what else the line does; OAM stays the same over the
// frame, or changes on every line so that no line keeps its list.
struct CrowdCase {
    const char* name;
    uint16_t dispcnt;  // over four text layers and objects, mapped 1D
    uint16_t bldcnt, bldalpha;
    bool oam_every_line;
};

constexpr CrowdCase kCrowdCases[] = {
    {"nothing_blends", 0, 0, 0, false},
    {"nothing_blends_oam_every_line", 0, 0, 0, true},
    {"alpha_blending", 0, 0x3F5F, 0x0A06, false},
    {"semi_transparent_only", 0, 0x3F00, 0x0709, true},
    {"object_window_and_win0", kWin0 | kObjWin, 0x3F4F, 0x060A, false},
    {"brightness_in_the_object_window", kObjWin, 0x00BF, 0, true},
};

void PrintTo(const CrowdCase& c, std::ostream* os) { *os << c.name; }

PpuMemory crowd_case_memory(const CrowdCase& c, uint32_t seed) {
    std::mt19937 rng(seed);
    PpuMemory m;
    random_vram_and_palette(m, rng, 40);
    text_layers(m, rng, [&](uint32_t) { return rng() & 3; });
    // Normal, semi-transparent and, where the OBJ window is on, OBJ window objects; some with
    // the mosaic bit.
    const uint32_t kinds = (c.dispcnt & kObjWin) ? 3 : 2;
    for (uint32_t i = 0; i < 48; ++i) {
        const uint32_t index = rng() % 127;  // indices out of order, leaving gaps; 127 stays hidden
        const bool affine = rng() % 3 != 0;
        const auto a0 = static_cast<uint16_t>(at_y(40 + static_cast<int>(rng() % 50)) | (rng() % kinds) << 10 |
                                              (rng() & (kMosaic | kC256 | kWide | kTall)) |
                                              (affine ? kAffine | (rng() & kDouble) : 0));
        const auto a1 = static_cast<uint16_t>(at_x(70 + static_cast<int>(rng() % 60)) | (rng() & 0xC000) |
                                              (affine ? group(static_cast<uint16_t>(i % 32)) : rng() & 0x3000));
        m.obj(index, a0, a1, static_cast<uint16_t>(rng() & 0xFFFF));
    }
    for (uint16_t g = 0; g < 32; ++g) {
        const auto p = [&]() { return static_cast<int16_t>(static_cast<int32_t>(rng() % 600) - 300); };
        m.obj_affine(g, p(), p(), p(), p());
    }
    m.io16(0, static_cast<uint16_t>(kAllBgsObjs | 0x0040 | c.dispcnt));
    m.io16(0x40, span(90, 150));
    m.io16(0x44, span(50, 120));
    m.io16(0x48, 0x0035);
    m.io16(0x4A, 0x3B1F);
    m.io16(0x4C, 0x3333);
    m.io16(0x50, c.bldcnt);
    m.io16(0x52, c.bldalpha);
    m.io16(0x54, 7);
    return m;
}

class PpuRenderReferenceCrowds : public testing::TestWithParam<CrowdCase> {};

TEST_P(PpuRenderReferenceCrowds, EveryLineMatchesThePlainRenderer) {
    const CrowdCase& c = GetParam();
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        PpuMemory m = crowd_case_memory(c, seed);
        for (uint32_t line = 0; line < gba::kScreenHeight; ++line) {
            if (c.oam_every_line) m.oam[8 * 127 + 4] = static_cast<uint8_t>(line);  // a hidden object's tile
            ASSERT_EQ(line_difference(m, line), "") << "seed=" << seed << " line=" << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PpuRenderReferenceCrowds, testing::ValuesIn(kCrowdCases),
                         [](const testing::TestParamInfo<CrowdCase>& info) { return std::string(info.param.name); });

// Margins of the extended view: left, right. The widest row is 896 columns.
constexpr std::pair<uint32_t, uint32_t> kMargins[] = {{1, 0}, {16, 16}, {57, 90}, {0, 31}, {328, 328}};

// The wide renderer draws each native column exactly as the native renderer does, whatever the
// margins, as long as no provider changes the picture.
void expect_native_columns(const PpuMemory& m, const std::string& what) {
    for (const auto& [left, right] : kMargins) {
        const uint32_t width = gba::kScreenWidth + left + right;
        std::vector<uint8_t> frame(width * gba::kScreenHeight * 3);
        for (uint32_t line = 0; line < gba::kScreenHeight; ++line) {
            std::array<uint8_t, gba::kNativeRowBytes> native{};
            gba::render_native_row(native.data(), line, m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(),
                                   m.pal.data());
            gba::render_scanline_wide(frame.data(), static_cast<int32_t>(line), m.dispcnt(), m.io.data(),
                                      m.vram.data(), m.oam.data(), m.pal.data(), width, left, 0);
            const uint8_t* row = frame.data() + (line * width + left) * 3;
            ASSERT_EQ(first_difference(row, native.data()), "")
                << what << " margins=" << left << "/" << right << " line=" << line;
        }
    }
}

TEST_P(PpuRenderReference, WideRowsKeepTheNativeColumns) {
    for (uint32_t seed = 1; seed <= 6; ++seed) expect_native_columns(random_memory(GetParam(), seed), std::to_string(seed));
}

TEST(PpuRenderReferenceScenes, WideRowsOfEveryTestSceneKeepTheNativeColumns) {
    for (const kvtest::PpuScene& scene : kvtest::ppu_scenes()) {
        PpuMemory m;
        scene.build(m);
        expect_native_columns(m, scene.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PpuRenderReference, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace
