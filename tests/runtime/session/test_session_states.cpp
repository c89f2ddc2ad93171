// State slots, the suspend state and its marker, and the rewind history.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "debug/savestate/savestate.h"
#include "runtime/runtime_arm.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/session/start/session_files.h"
#include "runtime/session/saves/session_states.h"
#include "support/ppu/ppu_frame.h"
#include "support/files/scratch_dir.h"

using kelvarune::g_machine;

namespace {

using kelvarune::RewindHistory;

// Sets the PPU's frame counter and checks that it reads back. The function returns void because
// ASSERT_EQ needs that, and a failed assertion leaves only this helper, so the calling test still
// runs on.
void set_frame(gba::GbaPpu& ppu, uint64_t frame) {
    kvtest::set_ppu_frame(ppu, frame);
    ASSERT_EQ(ppu.frame_counter(), frame);
}

struct Session {
    // The members are initialised before this body runs, so the machine already exists and can be
    // dereferenced here.
    Session() {
        start.args.rom_path = "roms/game.gba";
        m->bus.rtc.pinned = true;
        // The CPU state is a global that outlives any one Session. 0x1F selects ARM system mode
        // with the Thumb bit and both interrupt-disable bits clear.
        g_cpu.cpsr = 0x1F;
    }
    kelvarune::SessionStart start;
    kelvarune::RunOptions options{};
    // Declared after start and options because its initializer reads both.
    std::unique_ptr<kelvarune::SessionMachine> m = std::make_unique<kelvarune::SessionMachine>(start, options);
};

// With a state directory the name is built from the slot alone. Without one, the ROM's extension
// is replaced, or the suffix is simply appended when there is none, as with "game". The slot
// number is printed as it stands, even when it is -1.
TEST(StateFiles, SlotAndSuspendPaths) {
    const struct {
        const char* state_dir;
        const char* rom;
        int slot;
        const char* path;
    } rows[] = {
        {"states", "roms/game.gba", 2, "states/state2"},
        {"", "roms/game.gba", 2, "roms/game.state2"},
        {"", "roms/game.gba", 3, "roms/game.state3"},
        {"", "game", 10, "game.state10"},
        {"", "roms/game.gba", -1, "roms/game.state-1"},
    };
    for (const auto& r : rows) EXPECT_EQ(kelvarune::state_slot_path(r.state_dir, r.rom, r.slot), r.path) << r.path;
    EXPECT_EQ(kelvarune::suspend_state_path("roms/game.gba"), "roms/game.suspend.state");
    EXPECT_EQ(kelvarune::suspend_marker_path("roms/game.gba"), "roms/game.suspend.pending");
}

TEST(StateFiles, TheSuspendMarkerHoldsTheFrame) {
    kvtest::ScratchDir dir;
    Session s;
    // Both suspend paths derive from the ROM path, so pointing it into the scratch directory keeps
    // the files there.
    s.m->args.rom_path = dir.file("game.gba");
    set_frame(s.m->ppu, 12345);
    std::string error;
    ASSERT_TRUE(kelvarune::write_suspend_state(*s.m, &error)) << error;
    EXPECT_EQ(dir.read("game.suspend.pending"), "12345\n");
    EXPECT_TRUE(dir.exists("game.suspend.state"));
    // Changed after the save, so that reading 0 again below proves the load restored the memory.
    s.m->bus.ewram[7] = 9;
    ASSERT_TRUE(kelvarune::load_state_file(*s.m, dir.file("game.suspend.state"), &error)) << error;
    EXPECT_EQ(s.m->bus.ewram[7], 0);
    EXPECT_EQ(s.m->slicer.counters().sync_frame, 12345u) << "the sync frame follows the loaded PPU";
    kelvarune::clear_suspend_marker(s.m->args.rom_path);
    EXPECT_FALSE(dir.exists("game.suspend.pending"));
    kelvarune::clear_suspend_marker(s.m->args.rom_path);  // a missing marker is no error
}

// Keys belong to the player's hands, not to the saved machine, so a load must leave them alone.
TEST(StateFiles, ALoadKeepsTheKeysHeldNowAndMovesTheEpoch) {
    kvtest::ScratchDir dir;
    Session s;
    std::string error;
    ASSERT_TRUE(kelvarune::debug::save_state(dir.file("a.state"), kelvarune::snapshot_context(*s.m), &error));
    // KEYINPUT is active low, so 0x3FE means that only A is held. It is set after the save to
    // differ from the saved keys.
    s.m->bus.io.set_keyinput(0x3FE);
    // The epoch is global and other tests may have moved it, so only the difference is checked.
    const uint64_t epoch = g_machine.timing.state_epoch;
    ASSERT_TRUE(kelvarune::load_state_file(*s.m, dir.file("a.state"), &error)) << error;
    EXPECT_EQ(s.m->bus.io.host_keys, 0x3FE);
    EXPECT_EQ(g_machine.timing.state_epoch, epoch + 1);
    EXPECT_FALSE(kelvarune::load_state_file(*s.m, dir.file("absent"), &error));
    EXPECT_EQ(g_machine.timing.state_epoch, epoch + 1) << "a failed load runs none of the steps";
}

// Depth is the seconds times 60, divided by the interval and rounded up, plus one: 600 / 15 + 1 =
// 41. An interval of 0 counts as 1, giving 61, and zero seconds give no depth at all.
TEST(Rewind, DepthFollowsSecondsAndInterval) {
    EXPECT_EQ(RewindHistory(10, 15, 0).depth(), 41u);
    EXPECT_EQ(RewindHistory(1, 0, 0).depth(), 61u);
    EXPECT_EQ(RewindHistory(0, 15, 0).depth(), 0u);
    EXPECT_EQ(RewindHistory(1, 7, 0).depth(), 10u);  // ceil(60 / 7) + 1
}

TEST(Rewind, CapturesTrimsAndRewindsToAPointASecondOld) {
    Session s;
    const kelvarune::debug::SnapshotContext ctx = kelvarune::snapshot_context(*s.m);
    RewindHistory history(1, 30, 0);  // three points
    // Capture is offered every 10 frames but takes a point only when one is due, at 0, 30, 60, 90
    // and 120. The depth of three then drops the oldest two.
    for (uint64_t f = 0; f <= 120; f += 10) {
        set_frame(s.m->ppu, f);
        history.capture(f, ctx);
    }
    EXPECT_EQ(history.size(), 3u) << "points at 60, 90 and 120";
    std::string error;
    set_frame(s.m->ppu, 125);
    EXPECT_EQ(history.rewind(125, ctx, &error), RewindHistory::Rewind::kLoaded);
    EXPECT_EQ(s.m->ppu.frame_counter(), 60u) << "the newest point at or before frame 65";
    EXPECT_EQ(history.size(), 1u) << "the newer points are dropped, the loaded one stays";
    // The next capture counts from the loaded point, 60 + 30, and no longer from the dropped point
    // at 120.
    EXPECT_EQ(history.next_capture(), 90u);

    // A restart empties the history, so even frame 200 finds nothing to load until a new point is
    // captured.
    history.restart(60);
    EXPECT_EQ(history.size(), 0u);
    EXPECT_EQ(history.rewind(200, ctx, &error), RewindHistory::Rewind::kNotReady);
    history.capture(60, ctx);
    EXPECT_EQ(history.rewind(100, ctx, &error), RewindHistory::Rewind::kNotReady) << "no point a second old yet";
    // The target is 120 - 60 = 60, and a point exactly on the target counts as old enough.
    EXPECT_EQ(history.rewind(120, ctx, &error), RewindHistory::Rewind::kLoaded);
}

// Less than a second has passed, so the unsigned 50 - 60 must not wrap round to a huge target that
// would pick the point at 30. The target stops at 0, and the point there is loaded.
TEST(Rewind, AtFrameFiftyTheTargetIsFrameZero) {
    Session s;
    const kelvarune::debug::SnapshotContext ctx = kelvarune::snapshot_context(*s.m);
    RewindHistory history(10, 30, 0);
    for (const uint64_t f : {0, 30}) {
        set_frame(s.m->ppu, f);
        history.capture(f, ctx);
    }
    std::string error;
    ASSERT_EQ(history.rewind(50, ctx, &error), RewindHistory::Rewind::kLoaded) << error;
    EXPECT_EQ(s.m->ppu.frame_counter(), 0u);
    EXPECT_EQ(history.size(), 1u);
}

// A depth of zero turns the history off: captures store nothing, and a rewind reports that it is
// not ready, however late the frame.
TEST(Rewind, NoSecondsNoPoints) {
    Session s;
    const kelvarune::debug::SnapshotContext ctx = kelvarune::snapshot_context(*s.m);
    RewindHistory history(0, 15, 0);
    history.capture(0, ctx);
    history.capture(1000, ctx);
    std::string error;
    EXPECT_EQ(history.size(), 0u);
    EXPECT_EQ(history.rewind(1000, ctx, &error), RewindHistory::Rewind::kNotReady);
}

}  // namespace
