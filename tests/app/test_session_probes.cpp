// The extended view's developer probes in the program: armed from the environment after
// self-heal is set up, the world-tile module only in the developer view mode, which also keeps
// present-in-place off; their reports written at the end. The program's own view stays 240
// wide here (its game decides the width through a mod), so only the report's fill draws.
#include <gtest/gtest.h>

#include <string>

#include "support/files/paths.h"
#include "support/files/scratch_dir.h"
#include "support/session/guest_symbols.h"
#include "support/session/headless_session.h"

namespace {

using kvtest::ScratchDir;

// Runs the sidecar_draw guest program headless for ten frames with the settings of both probes in
// place, then checks the error output and the report files in the scratch folder. Guest addresses
// are looked up by symbol name and passed on as environment text. Both tests use the same run and
// differ in one variable, KELVARUNE_WS_WIP, so any difference between them comes from the
// developer view mode.
class SessionProbes : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so address is not asked for symbols
    // of a program that was not loaded.
    void SetUp() override { ASSERT_TRUE(sym_.ok()) << "guest program sidecar_draw is not built"; }

    // Functions pass 1 as bits to set bit 0, the Thumb mark of an ARM code address; data symbols
    // leave it at 0. The text is decimal: 0x08000100 with bit 0 set becomes "134217985".
    std::string address(const char* name, uint32_t bits = 0) const { return std::to_string(sym_[name] | bits); }

    // Both probes get the same drawing function, which is what leads to the warning about the hook
    // already being installed. The sidecar is requested in both modes, so its silence without the
    // developer mode is not due to a missing setting.
    kvtest::Env probe_env(bool developer) const {
        kvtest::Env env = {
            {"KELVARUNE_WS_PROBE_DRAWMETATILE", address("sd_draw_metatile", 1)},
            {"KELVARUNE_WS_PROBE_DUMP", dir_.file("provenance.txt")},
            {"KELVARUNE_WS_SIDECAR", "1"},
            {"KELVARUNE_WS_SC_DRAWMETATILE", address("sd_draw_metatile", 1)},
            {"KELVARUNE_WS_SC_TILEMAP_PTRS", address("sd_tilemaps")},
            {"KELVARUNE_WS_SC_MAPHEADER", address("sd_mapheader")},
            {"KELVARUNE_WS_SC_GMAIN", address("sd_gmain")},
            {"KELVARUNE_WS_SC_CB2_OVERWORLD", address("sd_overworld", 1)},
            {"KELVARUNE_WS_SC_CURCOORDS", address("sd_curcoords")},
            {"KELVARUNE_WS_SC_ACTIVE", "1"},
            {"KELVARUNE_WS_SC_DUMP", dir_.file("sidecar.txt")},
        };
        if (developer) env.emplace_back("KELVARUNE_WS_WIP", "1");
        return env;
    }

    kvtest::ProgramRun run(bool developer) const {
        return kvtest::run_headless(dir_, kvtest::image_at(kvtest::guest("sidecar_draw")), kvtest::demo_bios(),
                                    {"--bios-skip-intro", "--frames", "10", "--dump-png", dir_.file("final.png")},
                                    probe_env(developer));
    }

    kvtest::GuestSymbols sym_{"sidecar_draw"};
    ScratchDir dir_;
};

TEST_F(SessionProbes, TheDeveloperViewModeArmsBothAndWritesBothReports) {
    const kvtest::ProgramRun r = run(true);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[ws-probe] armed: DrawMetatileAt="), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[ws-sidecar] WARNING: fn-entry hook already installed by another probe"), std::string::npos);
    EXPECT_EQ(r.err.find("headless present-in-place ON"), std::string::npos) << "the sidecar keeps it off";
    EXPECT_NE(r.err.find("[ws-probe] wrote " + dir_.file("provenance.txt")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[ws-sidecar] wrote " + dir_.file("sidecar.txt")), std::string::npos) << r.err;
    EXPECT_NE(dir_.read("provenance.txt").find("extra_px=0\n"), std::string::npos);
    const std::string sidecar = dir_.read("sidecar.txt");
    // The 468 filled entries are four for each of the 117 calls. The exact numbers belong to this
    // guest program and its ten frames.
    EXPECT_NE(sidecar.find(" active_calls=117 cache_filled=468/2048 extra_px=0\n"), std::string::npos) << sidecar;
    EXPECT_NE(sidecar.find(" pillarbox=0\n"), std::string::npos) << sidecar;
    EXPECT_TRUE(dir_.exists("final.png"));
}

TEST_F(SessionProbes, OutsideTheDeveloperViewModeOnlyTheProvenanceProbeArms) {
    const kvtest::ProgramRun r = run(false);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[ws-probe] armed: DrawMetatileAt="), std::string::npos) << r.err;
    // Searching for the bare tag rules out every message of the module, its warning included.
    EXPECT_EQ(r.err.find("[ws-sidecar]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("headless present-in-place ON"), std::string::npos) << r.err;
    EXPECT_TRUE(dir_.exists("provenance.txt"));
    // The environment did name this file, so its absence shows that the module wrote no report.
    EXPECT_FALSE(dir_.exists("sidecar.txt"));
}

}  // namespace
