// Both extended-view probes left off by their environment (CMakeLists.txt): a routine address
// of 0 for the provenance probe, and the world-tile module switched on without its addresses.
#include <gtest/gtest.h>

#include <string>

#include "debug/ws_provenance.h"
#include "debug/ws_sidecar.h"
#include "gba/ppu/extended_view.h"
#include "runtime/runtime_arm.h"
#include "support/files/scratch_dir.h"
#include "support/machine/bridge_machine.h"

namespace {

// Checks that both probes stay off when their init functions find settings they cannot use: no
// function-entry hook, and a dump that returns false and leaves no file. The settings come from
// the process environment, as the tests set none themselves. SetUp clears the global hook and
// providers first, since a leftover hook would fail the null checks.
class WsProbesOff : public ::testing::Test {
protected:
    void SetUp() override {
        gba::clear_extended_view_providers();
        g_runtime_fn_entry_hook = nullptr;
    }

    kvtest::BridgeMachine machine_;
    kvtest::ScratchDir dir_;
};

TEST_F(WsProbesOff, ARoutineAddressOfZeroLeavesTheProvenanceProbeOff) {
    // Capture has to start before init, because the silence expected here is that of init itself.
    testing::internal::CaptureStderr();
    kelvarune::ws_provenance_init_from_env();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(kelvarune::ws_provenance_armed());
    EXPECT_EQ(g_runtime_fn_entry_hook, nullptr);
    EXPECT_FALSE(kelvarune::ws_provenance_dump(dir_.file("p.txt").c_str(), 8));
    EXPECT_FALSE(dir_.exists("p.txt"));
}

TEST_F(WsProbesOff, TheWorldTileModuleNeedsItsRoutineAndTilemapPointers) {
    testing::internal::CaptureStderr();
    kelvarune::ws_sidecar_init_from_env();
    // Unlike the zero address, this setting is reported, and the text must match exactly.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ws-sidecar] NOT armed: need KELVARUNE_WS_SC_DRAWMETATILE and _TILEMAP_PTRS\n");
    EXPECT_FALSE(kelvarune::ws_sidecar_enabled());
    EXPECT_EQ(g_ws_tilemap_provider, nullptr);
    EXPECT_EQ(g_runtime_fn_entry_hook, nullptr);
    EXPECT_FALSE(kelvarune::ws_sidecar_dump(dir_.file("s.txt").c_str(), 8));
    EXPECT_FALSE(dir_.exists("s.txt"));
}

}  // namespace
