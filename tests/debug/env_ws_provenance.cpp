// The provenance probe armed from the environment of this executable (CMakeLists.txt) with an
// odd routine address. Its owner grid lives for the whole process, so the cases run in the
// order written: the empty grid first, then the fixed state of the golden report, then draws
// in rows that state leaves alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "debug/ws_provenance.h"
#include "gba/bus/gba_bus.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "support/files/golden_file.h"
#include "support/files/scratch_dir.h"
#include "support/machine/bridge_machine.h"

namespace {

constexpr uint32_t kRoutine = 0x08001234;  // the environment gives it with bit 0 set
constexpr uint32_t kFieldCamera = 0x03000100;
constexpr uint32_t kGMain = 0x03000200;
constexpr uint32_t kOverworld = 0x08000401;

std::string g_armed_message;

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

class WsProvenance : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing::internal::CaptureStderr();
        kelvarune::ws_provenance_init_from_env();
        g_armed_message = testing::internal::GetCapturedStderr();
    }

    void SetUp() override {
        ASSERT_TRUE(kelvarune::ws_provenance_armed());
        g_cpu = ArmCpuState{};
    }

    // A call of the drawing routine by translated code, metatile (x, y) at the slot.
    static void draw(uint32_t slot, int32_t x, int32_t y, uint32_t entry = kRoutine) {
        g_cpu.r[1] = slot;
        g_cpu.r[2] = static_cast<uint32_t>(x);
        g_cpu.r[3] = static_cast<uint32_t>(y);
        g_runtime_fn_entry_hook(entry);
    }

    void scroll_bg(int n, uint16_t hofs, uint16_t vofs) {
        put16(machine_.bus().io.regs + 0x10 + 4 * n, hofs);
        put16(machine_.bus().io.regs + 0x12 + 4 * n, vofs);
    }

    std::string report(int extra_px) {
        const std::string path = dir_.file("provenance.txt");
        testing::internal::CaptureStderr();
        const bool written = kelvarune::ws_provenance_dump(path.c_str(), extra_px);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(written);
        EXPECT_NE(said.find("[ws-probe] wrote " + path + " (draws="), std::string::npos) << said;
        return dir_.read("provenance.txt");
    }

    // The owner the alias map shows for a ring column of the base row, as "(x,y)".
    static std::string owner_at(const std::string& text, unsigned column) {
        size_t at = text.find("# o  tmap_col");
        while ((at = text.find('\n', at)) != std::string::npos) {
            int o = 0;
            unsigned col = 0;
            int x = 0;
            int y = 0;
            if (std::sscanf(text.c_str() + at + 1, "%d %u (%d,%d)", &o, &col, &x, &y) == 4 && col == column)
                return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
            ++at;
        }
        return "column not shown";
    }

    kvtest::BridgeMachine machine_;
    kvtest::ScratchDir dir_;
};

TEST_F(WsProvenance, ArmsWithTheOddRoutineAddressMadeEven) {
    EXPECT_EQ(g_armed_message,
              "[ws-probe] armed: DrawMetatileAt=0x08001234 fieldcamera=0x03000100 gmain=0x03000200 "
              "cb2_overworld=0x08000400\n");
    EXPECT_EQ(g_runtime_fn_entry_hook, &kelvarune::ws_prov_fn_entry_hook);
}

TEST_F(WsProvenance, BeforeAnyDrawEveryColumnIsUntracked) {
    const std::string text = report(16);
    EXPECT_NE(text.find("valid_slots=0/1024  incoherent_cols=0  incoherent_rows=0\n"), std::string::npos) << text;
    size_t rows = 0;
    for (size_t at = text.find("   (0,0)  "); at != std::string::npos; at = text.find("   (0,0)  ", at + 1)) {
        const size_t end = text.find('\n', at);
        EXPECT_NE(text.substr(at, end - at).find("MAGENTA(untracked)"), std::string::npos) << text.substr(at, end - at);
        ++rows;
    }
    EXPECT_EQ(rows, 34u);
    EXPECT_NE(text.find("SUMMARY: span=34 tiles  green=0  alias=0  wrong=0  untracked=34\n"), std::string::npos);
}

// BG1's row 2 holds metatiles of world x 10..25 except the pair at columns 28-29; one redraw
// puts a wrong owner (and another y) into the middle, one draw far below another x into
// columns 0-1, and a call of another routine is ignored.
TEST_F(WsProvenance, ReportOfAFixedStateMatchesItsGolden) {
    gba::GbaBus& bus = machine_.bus();
    put16(bus.io.regs, 0x1741);
    scroll_bg(0, 3, 5);
    scroll_bg(1, 32, 16);
    scroll_bg(2, 0x1FF, 0x100);
    scroll_bg(3, 255, 7);
    put16(bus.iwram + (kGMain + 4 - 0x03000000), kOverworld & 0xFFFF);
    put16(bus.iwram + (kGMain + 6 - 0x03000000), kOverworld >> 16);
    for (int i = 0; i < 12; ++i)
        put16(bus.iwram + (kFieldCamera - 0x03000000) + 2 * i, static_cast<uint16_t>(0x100 * i + i));
    for (int j = 0; j < 16; ++j) {
        if (j != 14) draw(64 + 2 * j, 10 + j, 5);
    }
    draw(64 + 20, 99, 6);
    draw(320, -3, 7);
    draw(500, 1, 1, kRoutine + 4);
    EXPECT_EQ(kvtest::compare_with_golden(report(20), "debug/golden/ws_provenance_report.txt"), "");
}

TEST_F(WsProvenance, ADrawAtTheLastSlotWrapsToTheFirstRowAndColumn) {
    draw(1023, 40, 41);
    scroll_bg(1, 31 * 8, 31 * 8);
    std::string text = report(8);
    EXPECT_EQ(owner_at(text, 31), "(40,41)") << "slot 1023";
    EXPECT_EQ(owner_at(text, 30), "(0,0)");
    scroll_bg(1, 0, 0);
    text = report(8);
    EXPECT_EQ(owner_at(text, 0), "(40,41)") << "slot 0";
    EXPECT_EQ(owner_at(text, 31), "(40,41)") << "slot 31";
    EXPECT_EQ(owner_at(text, 1), "(0,0)");
    scroll_bg(1, 0, 8);
    text = report(8);
    EXPECT_EQ(owner_at(text, 0), "(40,41)") << "slot 32";
    EXPECT_EQ(owner_at(text, 31), "(0,0)");
}

TEST_F(WsProvenance, WritesNothingWithoutAPathOrABus) {
    EXPECT_FALSE(kelvarune::ws_provenance_dump("", 8));
    EXPECT_FALSE(kelvarune::ws_provenance_dump(nullptr, 8));
    kelvarune::set_active_bus(nullptr);
    const std::string path = dir_.file("provenance.txt");
    EXPECT_FALSE(kelvarune::ws_provenance_dump(path.c_str(), 8));
    kelvarune::set_active_bus(&machine_.bus());
    EXPECT_FALSE(dir_.exists("provenance.txt"));
    EXPECT_FALSE(dir_.exists("provenance.txt.tmp"));
}

}  // namespace
