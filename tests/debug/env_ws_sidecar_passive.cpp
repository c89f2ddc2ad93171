// The world-tile module armed in its passive mode by the environment of this executable
// (CMakeLists.txt), with synthetic draws: it records what the game draws and copies the game's
// entries into its cache, but establishes no camera, so the PPU is never given a cached entry.
#include <gtest/gtest.h>

#include <string>

#include "debug/ws_sidecar.h"
#include "gba/bus/gba_bus.h"
#include "gba/ppu/extended_view.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "support/files/scratch_dir.h"
#include "support/machine/bridge_machine.h"

namespace {

constexpr uint32_t kRoutine = 0x08000200;
constexpr uint32_t kTilemapPtrs = 0x03000100;

// Filled once when the suite arms the module and compared in full by the first case.
std::string g_armed_message;

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each case gets a fresh machine, while the module is armed once and keeps its draws and counters
// for the life of the process.
class WsSidecarPassive : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Cleared before arming, so the provider and hook found later are the ones the init
        // installed.
        gba::clear_extended_view_providers();
        g_runtime_fn_entry_hook = nullptr;
        testing::internal::CaptureStderr();
        kelvarune::ws_sidecar_init_from_env();
        g_armed_message = testing::internal::GetCapturedStderr();
    }

    // The game's three maps at 0x06000800, 0x06001000 and 0x06001800, each entry naming its
    // layer and slot.
    void SetUp() override {
        ASSERT_TRUE(kelvarune::ws_sidecar_enabled());
        gba::GbaBus& bus = machine_.bus();
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t map = 0x06000800 + 0x800 * k;
            put32(bus.iwram + (kTilemapPtrs - 0x03000000) + 4 * k, map);
            for (uint32_t s = 0; s < 1024; ++s) {
                // Layer 1 at slot 33 holds 0x1021, and layer 3 at slot 1023 holds 0x33FF, so an
                // entry shows which map cell it came from.
                const uint32_t entry = (k + 1) << 12 | s;
                bus.vram[map - 0x06000000 + 2 * s] = static_cast<uint8_t>(entry);
                bus.vram[map - 0x06000000 + 2 * s + 1] = static_cast<uint8_t>(entry >> 8);
            }
        }
    }

    // Puts the arguments in R1 to R3 and calls the hook directly. No guest routine runs, so the
    // maps keep the entries written by SetUp.
    static void draw(uint32_t slot, int32_t x, int32_t y, uint32_t entry = kRoutine) {
        g_cpu.r[1] = slot;
        g_cpu.r[2] = static_cast<uint32_t>(x);
        g_cpu.r[3] = static_cast<uint32_t>(y);
        g_runtime_fn_entry_hook(entry);
    }

    kvtest::BridgeMachine machine_;
    kvtest::ScratchDir dir_;
};

TEST_F(WsSidecarPassive, ArmsWithItsProviderAndHook) {
    EXPECT_EQ(g_armed_message, "[ws-sidecar] armed: DrawMetatileAt=0x08000200 tilemap_ptrs=0x03000100 cache=64x32\n");
    EXPECT_FALSE(kelvarune::ws_sidecar_active_mode());
    EXPECT_EQ(g_ws_tilemap_provider, &kelvarune::ws_sidecar_provider_adapter);
    EXPECT_EQ(g_runtime_fn_entry_hook, &kelvarune::ws_sidecar_fn_entry_hook);
}

TEST_F(WsSidecarPassive, FillsTheCacheButAnswersNoCell) {
    testing::internal::CaptureStderr();
    // Slot 33 is row 1, column 1 of the 32-wide map, and metatile (-3, 2) starts at world tile
    // (-6, 4). The second call enters at another address and must add neither a message nor a
    // draw.
    draw(33, -3, 2);
    draw(40, 1, 1, kRoutine + 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ws-dm] off=33 col=1 row=1 mtx=-3 mty=2 wtileTL=(-6,4)\n");
    kelvarune::ws_sidecar_sync_frame();

    struct Cell {
        int layer;
        int x;
        int y;
    };
    // The points lie on both sides of the 240-pixel screen, above it and inside it, over all three
    // layers.
    constexpr Cell kCells[] = {{1, -8, 0}, {1, -60, 40}, {2, 240, 159}, {3, 300, -20}, {1, 100, 50}, {3, -1, -1}};
    const uint64_t calls = kelvarune::g_prov_calls;
    for (const Cell& c : kCells) {
        // A marker that no map entry can equal, since their top four bits are 1 to 3. It shows
        // that a refused lookup leaves the output alone.
        uint16_t entry = 0xBEEF;
        EXPECT_FALSE(kelvarune::ws_sidecar_tilemap_entry(c.layer, c.x, c.y, &entry)) << c.layer << " " << c.x;
        EXPECT_EQ(entry, 0xBEEF);
        EXPECT_EQ(kelvarune::ws_sidecar_provider_adapter(c.layer, c.x, c.y, &entry), 2) << "the wrapped map stays";
    }
    // Both the direct lookup and the adapter's count as a call, so six cells add 12.
    EXPECT_EQ(kelvarune::g_prov_calls, calls + 2 * std::size(kCells));
    EXPECT_EQ(kelvarune::g_prov_hits, 0u);

    const std::string path = dir_.file("sidecar.txt");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(kelvarune::ws_sidecar_dump(path.c_str(), 8));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ws-sidecar] wrote " + path + " (cache_filled=4 resolved=0/32)\n");
    const std::string text = dir_.read("sidecar.txt");
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // report begins with these lines. The one draw owns 2x2 tiles, hence 4 filled entries.
    EXPECT_EQ(text.rfind("# widescreen sidecar verify report\n"
                         "draws=1 syncs=1 active_calls=0 cache_filled=4/2048 extra_px=8\n",
                         0),
              0u)
        << text;
    // The origin is the drawn tile less its place in the ring: (-6 - 1, 4 - 1) = (-7, 3). The slot
    // at column 15, row 10 was never drawn, so the centre sample has no owner to work from.
    EXPECT_NE(text.find("BG1 hofs=0 vofs=0  world_origin(scan)=(-7,3)\n"
                        "owner_slots=4/1024  center_slot(rc=15,rr=10) owned=NO ref_world=(0,0)\n"
                        "world_origin(center-sample)=FALLBACK-TO-ANCHOR\n"),
              std::string::npos)
        << text;
    // Row 10 below the origin is world y 3 + 10 = 13. The 8 extra pixels add one column on each
    // side, making 32.
    EXPECT_NE(text.find("   0  (-7,13)  no  0x0000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  -1  (-8,13)  no  0x0000  <margin>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SUMMARY: span=32  resolved_from_cache=0  world_tiles_consecutive(no-alias)=YES\n"),
              std::string::npos)
        << text;
}

}  // namespace
