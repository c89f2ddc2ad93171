// The world-tile module in its active mode, armed after the provenance probe (both switched on
// by the environment of this executable, CMakeLists.txt; the guest addresses are set here from
// the guest program sidecar_draw). Its fills run the guest's stand-in drawing routine through
// the dispatcher and the interpreter bridge, as an untranslated game routine would run. Each
// case moves the player far from the others, so that its fill finds nothing cached.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "debug/ws_provenance.h"
#include "debug/ws_sidecar.h"
#include "gba/bus/gba_bus.h"
#include "gba/ppu/extended_view.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/core/dispatch/runtime_dispatch.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_yield.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"
#include "support/machine/bridge_machine.h"
#include "support/session/guest_symbols.h"

using kelvarune::g_machine;

namespace {

constexpr uint32_t kHeader = 0x08000123;      // the map header the game would point at
// The fill cases expect 13 * 9 = 117 draws: 13 metatile rows, with 4 columns left of the camera
// and 5 right of it. A player position near an earlier case's would find some of them cached and
// lower the count.
constexpr uint32_t kFullFill = 13 * (4 + 5);  // margin metatiles around one camera
// Three map areas 0x800 apart, one for each entry of the tilemap pointer table. A fill must leave
// their bytes as it found them.
constexpr uint32_t kScratch[3] = {0x0600C000, 0x0600C800, 0x0600D000};

// Arming happens once for the suite, so its stderr text is kept here for the case that checks it.
std::string g_armed_message;

// One guest machine serves the whole suite, and the module under test keeps its cache, hook and
// flags between cases. A case therefore measures differences in the guest's draw counter and
// undoes the global state it changes.
class WsSidecar : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The symbols come first because the addresses set below are looked up in them.
        sym_ = std::make_unique<kvtest::GuestSymbols>("sidecar_draw");
        machine_ = std::make_unique<kvtest::BridgeMachine>();
        machine_->load(kvtest::read_bytes(kvtest::guest("sidecar_draw")));
        // Empty tables leave the dispatcher no translated routine to find, so the guest's drawing
        // routine goes to the interpreter.
        runtime_register_dispatch_tables(nullptr, 0, nullptr, 0);
        runtime_register_native_ram_templates(nullptr, 0, nullptr, 0);
        g_bios_hle_hook = nullptr;
        // Bit 0 marks a Thumb routine. These variables must be set before ws_sidecar_init_from_env
        // reads them.
        set_address("KELVARUNE_WS_SC_DRAWMETATILE", sym("sd_draw_metatile") | 1);
        set_address("KELVARUNE_WS_SC_TILEMAP_PTRS", sym("sd_tilemaps"));
        set_address("KELVARUNE_WS_SC_MAPHEADER", sym("sd_mapheader"));
        set_address("KELVARUNE_WS_SC_GMAIN", sym("sd_gmain"));
        set_address("KELVARUNE_WS_SC_CB2_OVERWORLD", sym("sd_overworld") | 1);
        set_address("KELVARUNE_WS_SC_CURCOORDS", sym("sd_curcoords"));
        // With the hook and the providers cleared, whatever the first case finds installed was put
        // there by the two init calls below.
        g_runtime_fn_entry_hook = nullptr;
        gba::clear_extended_view_providers();
        testing::internal::CaptureStderr();
        // The probe arms first so that the sidecar finds the hook taken. Swapping the two calls
        // would lose the warning that the first case looks for.
        kelvarune::ws_provenance_init_from_env();
        kelvarune::ws_sidecar_init_from_env();
        g_armed_message = testing::internal::GetCapturedStderr();
    }

    static void TearDownTestSuite() {
        // Released here, the machine does not last until static destruction at exit, whose order
        // against globals of other source files is not fixed.
        machine_.reset();
        sym_.reset();
    }

    // The game's own set-up: its three maps, the map header and the overworld callback.
    void SetUp() override {
        ASSERT_TRUE(sym_->ok()) << "guest program sidecar_draw is not built";
        ASSERT_TRUE(kelvarune::ws_sidecar_enabled());
        kvtest::BridgeMachine::boot_cartridge();
        // The three pointers become 0x06000800, 0x06001000 and 0x06001800.
        for (uint32_t k = 0; k < 3; ++k) put32(sym("sd_tilemaps") + 4 * k, 0x06000800 + 0x800 * k);
        put32(sym("sd_mapheader"), kHeader);
        // The word at offset 4 holds the callback that tells a fill whether the overworld is
        // running; it carries the Thumb bit, as the address given to the module does.
        put32(sym("sd_gmain") + 4, sym("sd_overworld") | 1);
        // The recording flag outlives a case, and while it is set a fill is refused.
        kelvarune::ws_sidecar_set_recording(false);
    }

    // Usable only between SetUpTestSuite and TearDownTestSuite, while sym_ points at an object.
    static uint32_t sym(const char* name) { return (*sym_)[name]; }

    // The value is written as decimal text, so 0x08000401 becomes 134218753. The last argument
    // replaces a value already in the environment.
    static void set_address(const char* name, uint32_t value) { ::setenv(name, std::to_string(value).c_str(), 1); }

    // There is no range check: the address must lie in IWRAM, from 0x03000000 up, and for vram
    // below in VRAM, from 0x06000000 up.
    static uint8_t* iwram(uint32_t address) { return machine_->bus().iwram + (address - 0x03000000); }
    static uint8_t* vram(uint32_t address) { return machine_->bus().vram + (address - 0x06000000); }

    // Stores the low byte first, as the guest reads it: 0x08000123 becomes 23 01 00 08.
    static void put32(uint32_t address, uint32_t v) {
        for (int i = 0; i < 4; ++i) iwram(address)[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    static uint32_t get32(uint32_t address) {
        uint32_t v = 0;
        std::memcpy(&v, iwram(address), 4);
        return v;
    }

    // The coordinates are two signed halfwords, x and then y. Going through uint16_t keeps the
    // two's complement bits: -50 is 0xFFCE, stored as CE FF.
    static void place_player(int16_t x, int16_t y) {
        uint8_t* p = iwram(sym("sd_curcoords"));
        const uint16_t ux = static_cast<uint16_t>(x);
        const uint16_t uy = static_cast<uint16_t>(y);
        p[0] = static_cast<uint8_t>(ux);
        p[1] = static_cast<uint8_t>(ux >> 8);
        p[2] = static_cast<uint8_t>(uy);
        p[3] = static_cast<uint8_t>(uy >> 8);
    }

    // Each background has four bytes of scroll registers from offset 0x10, so BG1 uses 0x14 to
    // 0x17. The bytes go straight into the register array, not through a bus write.
    static void scroll_bg(int n, uint16_t hofs, uint16_t vofs) {
        uint8_t* regs = machine_->bus().io.regs;
        regs[0x10 + 4 * n] = static_cast<uint8_t>(hofs);
        regs[0x11 + 4 * n] = static_cast<uint8_t>(hofs >> 8);
        regs[0x12 + 4 * n] = static_cast<uint8_t>(vofs);
        regs[0x13 + 4 * n] = static_cast<uint8_t>(vofs >> 8);
    }

    // The guest routine's own counter. Cases take it before a fill and compare the difference.
    static uint32_t draw_calls() { return get32(sym("sd_draw_calls")); }

    // Takes 128 bytes from each area, which is two map rows of 32 two-byte entries, enough for the
    // 2x2 tiles of a metatile drawn in the first row.
    static std::vector<uint8_t> scratch_bytes() {
        std::vector<uint8_t> bytes;
        for (uint32_t s : kScratch) bytes.insert(bytes.end(), vram(s), vram(s) + 128);
        return bytes;
    }

    // Copies just the entries in use, so comparing two copies checks the depth as well as the
    // addresses.
    static std::vector<uint32_t> call_stack() {
        return std::vector<uint32_t>(runtime_call_stack_data(), runtime_call_stack_data() + runtime_call_stack_depth());
    }

    static inline std::unique_ptr<kvtest::GuestSymbols> sym_;
    static inline std::unique_ptr<kvtest::BridgeMachine> machine_;
};

// There is a single entry hook, so the later init wins. The probe still reports itself armed
// although its hook is no longer the one called.
TEST_F(WsSidecar, ReplacesTheProvenanceHookWithAWarning) {
    EXPECT_TRUE(kelvarune::ws_provenance_armed());
    EXPECT_NE(g_armed_message.find("[ws-probe] armed: DrawMetatileAt=0x08000000"), std::string::npos);
    EXPECT_NE(g_armed_message.find("[ws-sidecar] WARNING: fn-entry hook already installed by another probe; sidecar "
                                   "overriding\n[ws-sidecar] armed: DrawMetatileAt="),
              std::string::npos)
        << g_armed_message;
    EXPECT_EQ(g_runtime_fn_entry_hook, &kelvarune::ws_sidecar_fn_entry_hook);
    EXPECT_EQ(g_ws_tilemap_provider, &kelvarune::ws_sidecar_provider_adapter);
    EXPECT_TRUE(kelvarune::ws_sidecar_active_mode());
}

TEST_F(WsSidecar, AFillLeavesTheMachineAsItFoundIt) {
    place_player(100, 100);
    for (uint32_t s : kScratch)
        for (uint32_t i = 0; i < 128; ++i) vram(s)[i] = static_cast<uint8_t>(i * 7 + s);
    // Distinct nonzero values make a register that is not restored show up. R13 is then given an
    // IWRAM address, because the guest routine runs with it as its stack pointer.
    for (uint32_t i = 0; i < 15; ++i) g_cpu.r[i] = 0x1000 * i + 5;
    g_cpu.r[13] = 0x03007F00;
    g_cpu.spsr[2] = 0x6000001F;
    const std::vector<uint32_t> pending = {0x08000100, 0x08000200, 0x08000300};
    runtime_call_stack_restore(pending.data(), static_cast<uint32_t>(pending.size()));
    g_machine.timing.shadow_cycles = 1234;
    // The snapshots are taken after all the state above is set and before the fill, or the
    // comparisons would measure the set-up itself.
    const ArmCpuState cpu = g_cpu;
    const std::vector<uint8_t> scratch = scratch_bytes();
    const uint32_t pointers[3] = {get32(sym("sd_tilemaps")), get32(sym("sd_tilemaps") + 4),
                                  get32(sym("sd_tilemaps") + 8)};
    const RuntimeTickState tick = g_runtime_tick;
    const uint64_t cycles = g_runtime_cycles;
    const uint32_t calls = draw_calls();

    kelvarune::ws_sidecar_active_fill();

    EXPECT_EQ(draw_calls(), calls + kFullFill);
    EXPECT_EQ(get32(sym("sd_last_header")), kHeader) << "R0 carries the map header";
    EXPECT_EQ(std::memcmp(&g_cpu, &cpu, sizeof cpu), 0) << "all 45 words";
    EXPECT_EQ(call_stack(), pending);
    // Equal to the three entries restored above, so the calls made by the fill leave nothing
    // behind in this count.
    EXPECT_EQ(g_machine.calls.hostless, 3u);
    EXPECT_EQ(scratch_bytes(), scratch);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(get32(sym("sd_tilemaps") + 4 * k), pointers[k]);
    EXPECT_EQ(g_machine.timing.shadow_tick, 0u);
    EXPECT_EQ(g_machine.timing.shadow_cycles, 1234u);
    EXPECT_EQ(std::memcmp(&g_runtime_tick, &tick, sizeof tick), 0);
    EXPECT_EQ(g_runtime_cycles, cycles) << "the routine's time is not guest time";
    EXPECT_EQ(g_ws_pillarbox, 0);
}

// The player at metatile (2, 3) puts the camera's top-left at world tile (-10, -3); BG1 and BG2
// scroll so that the ring's origin lands on the camera (only the low 8 bits of a scroll count),
// BG3 a ring's width away from it. An entry names its layer and world tile modulo 64.
TEST_F(WsSidecar, TheProviderFindsWorldTilesLeftOfAndAboveTheOrigin) {
    place_player(2, 3);
    scroll_bg(1, 84, 122);
    // 0x154 is 340, or 256 + 84, so its low 8 bits give the same scroll as BG1.
    scroll_bg(2, 0x154, 122);
    scroll_bg(3, 0, 120);
    kelvarune::ws_sidecar_active_fill();

    struct Cell {
        int layer;
        int x;
        int y;
        bool known;
        int wx;
        int wy;
    };
    // The scroll 84 is 10 tiles and 4 pixels, so x = -61 gives (-61 + 4) / 8, rounded down to -8,
    // and world x -10 - 8 = -18. On the right, x = 311 gives 39 and world x 29, the last cached
    // column; x = 319 gives 30 and misses. The point (100, 50) misses because the camera's inside
    // is not filled.
    constexpr Cell kCells[] = {
        {1, -8, 0, true, -11, -3},   {1, -61, -1, true, -18, -3}, {1, -85, 0, false, 0, 0},
        {1, 240, 159, true, 20, 17}, {1, 311, -25, true, 29, -6}, {1, 319, 0, false, 0, 0},
        {1, 311, -27, false, 0, 0},  {1, 100, 50, false, 0, 0},   {1, -8, -130, false, 0, 0},
        {2, -8, 0, true, -11, -3},   {3, 320, 0, true, 20, -3},   {3, -8, 0, false, 0, 0},
        {0, -8, 0, false, 0, 0},     {4, -8, 0, false, 0, 0},
    };
    for (const Cell& c : kCells) {
        uint16_t entry = 0;
        const bool known = kelvarune::ws_sidecar_tilemap_entry(c.layer, c.x, c.y, &entry);
        ASSERT_EQ(known, c.known) << "layer " << c.layer << " at (" << c.x << "," << c.y << ")";
        // The adapter answers 1 for a cached entry and 2 for a miss.
        EXPECT_EQ(kelvarune::ws_sidecar_provider_adapter(c.layer, c.x, c.y, &entry), known ? 1 : 2);
        if (!known) continue;
        EXPECT_EQ(entry >> 12, c.layer);
        EXPECT_EQ((entry >> 6) & 0x3F, c.wx & 0x3F) << "layer " << c.layer << " at (" << c.x << "," << c.y << ")";
        EXPECT_EQ(entry & 0x3F, c.wy & 0x3F) << "layer " << c.layer << " at (" << c.x << "," << c.y << ")";
    }
    // The same cell is found in the table above, so the refusal here comes from the null output
    // pointer.
    EXPECT_FALSE(kelvarune::ws_sidecar_tilemap_entry(1, -8, 0, nullptr));
}

TEST_F(WsSidecar, OutsideTheOverworldAFillPillarboxesAndDrawsNothing) {
    place_player(-50, 40);
    put32(sym("sd_gmain") + 4, sym("sd_elsewhere") | 1);
    const std::vector<uint8_t> scratch = scratch_bytes();
    const uint32_t calls = draw_calls();
    kelvarune::ws_sidecar_active_fill();
    EXPECT_EQ(g_ws_pillarbox, 1);
    EXPECT_EQ(draw_calls(), calls);
    EXPECT_EQ(scratch_bytes(), scratch);

    // Back in the overworld at the same position, the full count of draws shows that the refused
    // fill cached nothing.
    put32(sym("sd_gmain") + 4, sym("sd_overworld") | 1);
    kelvarune::ws_sidecar_active_fill();
    EXPECT_EQ(g_ws_pillarbox, 0);
    EXPECT_EQ(draw_calls(), calls + kFullFill);
}

TEST_F(WsSidecar, NoFillWhileTheRecorderRecords) {
    place_player(60, -70);
    // A fill that went ahead in the overworld would set this to 0, so a remaining 1 shows that it
    // stopped earlier.
    g_ws_pillarbox = 1;
    const uint32_t calls = draw_calls();
    kelvarune::ws_sidecar_set_recording(true);
    kelvarune::ws_sidecar_active_fill();
    EXPECT_EQ(draw_calls(), calls);
    EXPECT_EQ(g_ws_pillarbox, 1) << "a refused fill looks at nothing";

    kelvarune::ws_sidecar_set_recording(false);
    kelvarune::ws_sidecar_active_fill();
    EXPECT_EQ(draw_calls(), calls + kFullFill);
}

// A halted CPU and a due frame would make any yield test answer yes at the routine's first
// instruction; the fill's calls still run to their returns and present nothing.
TEST_F(WsSidecar, AHaltOrADueFrameDoesNotCutACallShort) {
    place_player(-90, -90);
    int presents = 0;
    // The hook holds a reference to a local variable, so it must be removed before the case
    // returns.
    runtime_set_frame_present_hook([&presents] {
        ++presents;
        return false;
    });
    machine_->bus().io.halted = true;
    g_machine.timing.vblank_starts = g_machine.timing.yielded_vblank_start + 1;
    const uint32_t calls = draw_calls();
    kelvarune::ws_sidecar_active_fill();
    EXPECT_EQ(draw_calls(), calls + kFullFill);
    EXPECT_EQ(presents, 0);
    EXPECT_TRUE(machine_->bus().io.halted);
    // Marks the due frame as already yielded, which leaves the halt as the reason for the answer
    // below.
    g_machine.timing.yielded_vblank_start = g_machine.timing.vblank_starts;
    EXPECT_NE(runtime_should_yield(), 0) << "the halt stops the guest again";
    machine_->bus().io.halted = false;
    runtime_set_frame_present_hook({});
}

TEST_F(WsSidecar, AFillStopsShortOfAFullCallReturnStack) {
    place_player(120, 20);
    // Leaves 40 free entries, too few for the fill, which must then make no call at all.
    const std::vector<uint32_t> pending(kCallReturnStackSize - 40, 0x08000100);
    runtime_call_stack_restore(pending.data(), static_cast<uint32_t>(pending.size()));
    const uint32_t calls = draw_calls();
    kelvarune::ws_sidecar_active_fill();
    EXPECT_EQ(draw_calls(), calls);
    EXPECT_EQ(call_stack(), pending);
    runtime_call_stack_restore(nullptr, 0);
}

// The game drew the metatile at the ring's scroll position itself (world tile (46, 14) at slot 0);
// the report's fill adds the margins around the camera, whose top-left is world tile (46, 15),
// and the report's row 10 below the origin finds them in the cache but not the native view.
TEST_F(WsSidecar, TheReportResolvesTheMarginsOfTheExpandedRow) {
    place_player(30, 12);
    scroll_bg(1, 0, 0);
    g_cpu.r[1] = 0;
    g_cpu.r[2] = 23;
    g_cpu.r[3] = 7;
    g_runtime_fn_entry_hook(sym("sd_draw_metatile"));
    const kvtest::ScratchDir dir;
    const std::string path = dir.file("sidecar.txt");
    testing::internal::CaptureStderr();
    // 64 extra pixels are 8 tiles on each side of the 30 visible ones: 46 columns, of which the 16
    // in the margins resolve.
    ASSERT_TRUE(kelvarune::ws_sidecar_dump(path.c_str(), 64));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(" resolved=16/46)\n"), std::string::npos);
    const std::string text = dir.read("sidecar.txt");
    EXPECT_NE(text.find("BG1 hofs=0 vofs=0  world_origin(scan)=(46,14)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("world_origin(center-sample)=FALLBACK-TO-ANCHOR\n"), std::string::npos) << text;
    // Column -8 is world x 46 - 8 = 38 and row 10 is world y 14 + 10 = 24, so the entry is 1 << 12
    // | 38 << 6 | 24 = 0x1998. At column 30, world x 76 is 12 modulo 64, which gives 0x1318.
    EXPECT_NE(text.find("  -8  (38,24)  YES  0x1998  <margin>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   0  (46,24)  no  0x0000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  30  (76,24)  YES  0x1318  <margin>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SUMMARY: span=46  resolved_from_cache=16  "), std::string::npos) << text;
}

}  // namespace
