// Golden per-line CRC-32 of synthetic scenes, and whole-frame rendering against line rendering.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "debug/frame_dump.h"
#include "base/crc32.h"
#include "gba/ppu/gba_ppu.h"
#include "ppu_scene_goldens.h"
#include "support/ppu/ppu_scenes.h"

namespace kvtest {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in PpuScene's own
// namespace; failure messages then show the scene name instead of raw bytes.
void PrintTo(const PpuScene& scene, std::ostream* os) { *os << scene.name; }
}  // namespace kvtest

namespace {

using kvtest::PpuScene;

// Hashes each native row on its own, so a mismatch can name the row. The frame must hold
// kScreenHeight tightly packed rows, without margins.
std::vector<uint32_t> line_crcs(const std::vector<uint8_t>& frame) {
    std::vector<uint32_t> crcs;
    for (uint32_t y = 0; y < gba::kScreenHeight; ++y)
        crcs.push_back(gba::crc32(frame.data() + y * gba::kNativeRowBytes, gba::kNativeRowBytes));
    return crcs;
}

// Returns a pointer into the golden table, or null for a scene that has no entry; the caller must
// test it before reading its lines.
const SceneGolden* find_golden(const std::string& name) {
    for (const SceneGolden& g : kSceneGoldens)
        if (name == g.name) return &g;
    return nullptr;
}

// KV_PPU_GOLDEN_OUT=<folder> writes every scene as PNG and its CRC table for review.
void export_scene(const std::string& name, const std::vector<uint8_t>& frame, const std::vector<uint32_t>& crcs) {
    const char* dir = std::getenv("KV_PPU_GOLDEN_OUT");
    if (!dir) return;
    std::string error;
    ASSERT_TRUE(kelvarune::debug::write_png(std::string(dir) + "/" + name + ".png", frame.data(), 240, 160, &error))
        << error;
    std::ofstream table(std::string(dir) + "/" + name + ".txt");
    table << "    {\"" << name << "\", {\n";
    // Prints eight hashes to a row in initializer form: indices 0, 8 and 16 start a row, 7, 15 and
    // 23 end one, so 160 lines make 20 rows.
    for (size_t i = 0; i < crcs.size(); ++i) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X,", crcs[i]);
        table << (i % 8 == 0 ? "        " : " ") << hex << (i % 8 == 7 ? "\n" : "");
    }
    table << "    }},\n";
}

class PpuScenes : public ::testing::TestWithParam<PpuScene> {};

TEST_P(PpuScenes, MatchesGoldenLineHashes) {
    const PpuScene& scene = GetParam();
    const std::vector<uint8_t> frame = kvtest::render_scene(scene);
    const std::vector<uint32_t> crcs = line_crcs(frame);
    // Export comes before the lookup so that a new scene without a golden can still leave its
    // picture and table behind; ASSERT_NE below would end the test first.
    export_scene(scene.name, frame, crcs);
    const SceneGolden* golden = find_golden(scene.name);
    ASSERT_NE(golden, nullptr) << "no golden for " << scene.name;
    for (uint32_t y = 0; y < gba::kScreenHeight; ++y) {
        // FAIL returns from the test, so only the first differing line is reported, and the
        // picture has to be written before it.
        if (crcs[y] == golden->lines[y]) continue;
        const std::string path = ::testing::TempDir() + "ppu_" + scene.name + ".png";
        kelvarune::debug::write_png(path, frame.data(), 240, 160);
        FAIL() << scene.name << ": line " << y << " differs (first of the frame), frame written to " << path;
    }
}

// Keeps the scenes without a before_line hook, because a single whole-frame call takes one set of
// registers and cannot follow changes made between lines.
std::vector<PpuScene> static_scenes() {
    std::vector<PpuScene> out;
    for (const PpuScene& scene : kvtest::ppu_scenes())
        if (!scene.before_line) out.push_back(scene);
    return out;
}

auto scene_name = [](const ::testing::TestParamInfo<PpuScene>& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Scenes, PpuScenes, ::testing::ValuesIn(kvtest::ppu_scenes()), scene_name);

class StaticPpuScenes : public ::testing::TestWithParam<PpuScene> {};

// Without mid-frame changes the whole-frame render must equal HBlank line rendering.
TEST_P(StaticPpuScenes, WholeFrameRenderEqualsLineRendering) {
    const PpuScene& scene = GetParam();
    kvtest::PpuMemory m;
    scene.build(m);
    gba::GbaPpu ppu;
    std::vector<uint8_t> whole(gba::kScreenHeight * gba::kNativeRowBytes, 0);
    ppu.render(whole.data(), m.dispcnt(), m.io.data(), m.vram.data(), m.oam.data(), m.pal.data());
    EXPECT_EQ(whole, kvtest::render_scene(scene));
}

INSTANTIATE_TEST_SUITE_P(Scenes, StaticPpuScenes, ::testing::ValuesIn(static_scenes()), scene_name);

}  // namespace
