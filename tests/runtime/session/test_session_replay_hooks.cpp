// The hooks the session hands the diagnostic recorder.
#include <gtest/gtest.h>

#include <optional>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/runtime_arm.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/session/saves/session_replay_hooks.h"

namespace {

using kelvarune::DiagnosticFrameInput;
using kelvarune::DiagnosticRegion;

// A machine with its recorder hooks, wired in declaration order: `session` refers to the machine,
// the history and the counter, and `host` is made from `session`. Moving a member up would use
// something not yet built, and a copy would still count resets in the first object.
struct Hooks {
    Hooks() {
        m->bus.rtc.pinned = true;
        // 0x1F is the ARM's System mode with the Thumb and interrupt-disable bits clear. g_cpu is
        // global, so each test sets it again.
        g_cpu.cpsr = 0x1F;
    }
    kelvarune::SessionStart start;
    kelvarune::RunOptions options{};
    std::unique_ptr<kelvarune::SessionMachine> m = std::make_unique<kelvarune::SessionMachine>(start, options);
    kelvarune::RewindHistory rewind{10, 15, 0};
    int pacer_resets = 0;
    kelvarune::ReplayHookSession session{*m, &rewind, [this] { ++pacer_resets; }, {}};
    kelvarune::DiagnosticReplayHost host = kelvarune::make_replay_host(session);
};

TEST(ReplayHooks, TimingTextRoundTripsAndAShortTextChangesNothing) {
    Hooks h;
    kelvarune::RuntimeTimingContext ctx;
    ctx.cycles = 123456789;
    ctx.vblank_starts = 42;
    ctx.yielded_vblank_start = 41;
    ctx.pending_cycles = 17;
    ctx.event_budget = -5;
    // The values go into the runtime itself, and the hook then reads them back from there as text.
    kelvarune::runtime_restore_timing_values(ctx);
    const std::string text = h.host.timing_text();
    EXPECT_EQ(text, "123456789 42 41 17 -5");
    // Four numbers are one short of the five needed. The next check shows that the first four were
    // not applied either.
    EXPECT_FALSE(h.host.restore_timing("1 2 3 4"));
    EXPECT_EQ(h.host.timing_text(), text);
    ASSERT_TRUE(h.host.restore_timing("9 8 7 6 5"));
    EXPECT_EQ(h.host.timing_text(), "9 8 7 6 5");
    ASSERT_TRUE(h.host.restore_timing(text));
    EXPECT_EQ(h.host.timing_text(), text);
}

TEST(ReplayHooks, OverlayKeyLists) {
    // Keys are written in lower-case hex without prefix or leading zeros, so 0x08000000 becomes
    // 8000000.
    EXPECT_EQ(kelvarune::overlay_key_list_text({0x08000000, 0x0800A1B4}), "8000000 800a1b4");
    EXPECT_EQ(kelvarune::overlay_key_list_text({}), "");
    const struct {
        // Reading is looser than writing: a 0x prefix, repeated spaces and a trailing space are
        // accepted, but a comma is not.
        const char* text;
        bool ok;
        std::vector<uint64_t> keys;
    } rows[] = {
        {"1a 2b", true, {0x1a, 0x2b}},
        {"", true, {}},
        {"0x10  20 ", true, {0x10, 0x20}},
        {"8000000 800a1b4", true, {0x8000000, 0x800a1b4}},
        {"1a,2b", false, {}},
        {"zz", false, {}},
    };
    for (const auto& r : rows) {
        // The 99 tells two results apart: an accepted empty text must remove it, and a refused
        // text must leave it in place.
        std::vector<uint64_t> keys = {99};
        std::string error;
        EXPECT_EQ(kelvarune::parse_overlay_key_list(r.text, keys, error), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(keys, r.keys) << r.text;
        } else {
            EXPECT_EQ(error, "invalid native-set record") << r.text;
            EXPECT_EQ(keys, std::vector<uint64_t>{99}) << "a refused text changes nothing";
        }
    }
}

TEST(ReplayHooks, RegionsInTheirOrderWithTheCallStackAsBookkeeping) {
    Hooks h;
    const uint32_t stack[] = {0x08000100, 0x08000200};
    // Two entries of 4 bytes each account for the 8 bytes expected of the call-stack region.
    runtime_call_stack_restore(stack, 2);
    std::vector<DiagnosticRegion> regions;
    h.host.regions(regions);
    const struct {
        const char* name;
        uint64_t size;
    } expected[] = {{"EWRAM", 262144}, {"IWRAM", 32768}, {"CPU", 180},     {"IO", 1024},
                    {"call-stack", 8}, {"VRAM", 98304},  {"palette", 1024}, {"OAM", 1024}};
    // An assertion that stops the test, because the loop below indexes all eight regions.
    ASSERT_EQ(regions.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_STREQ(regions[i].name, expected[i].name);
        EXPECT_EQ(regions[i].size, expected[i].size) << expected[i].name;
        EXPECT_EQ(regions[i].bookkeeping, i == 4) << expected[i].name;
    }
    // The region points at the machine's live memory and is not a copy.
    EXPECT_EQ(regions[0].data, h.m->bus.ewram);
}

TEST(ReplayHooks, InputWithoutCartridgeDevicesAndItsApplication) {
    Hooks h;
    // A clear bit means pressed, so 0x3FE is button A alone.
    h.m->bus.io.set_keyinput(0x3FE);
    DiagnosticFrameInput in;
    h.host.capture_input(in);
    EXPECT_EQ(in.keys, 0x3FE);
    EXPECT_EQ(in.gyro, 0);
    // -1 stands for no solar sensor, since 0 is a possible brightness; the smallest int64 below
    // likewise marks a missing clock offset.
    EXPECT_EQ(in.solar, -1);
    EXPECT_EQ(in.rtc_offset, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(in.width, 240);
    EXPECT_EQ(in.height, 160);
    // The staged 0x37F must win over the 0x3FE still in the register.
    h.m->staged_keys.stage(0x37F);
    h.host.capture_input(in);
    EXPECT_EQ(in.keys, 0x37F) << "a boundary records the keys staged for the next VBlank";
    DiagnosticFrameInput recorded;
    recorded.keys = 0x2FF;
    // Applying only stages the keys: the register keeps 0x3FE while 0x2FF waits for the next
    // VBlank.
    h.host.apply_input(recorded);
    EXPECT_EQ(h.m->bus.io.host_keys, 0x3FE) << "playback stages the keys for the next VBlank too";
    EXPECT_EQ(h.m->staged_keys.keys, std::optional<uint16_t>(0x2FF));
    EXPECT_TRUE(h.m->staged_keys.replayed) << "no synthesized key during playback";
}

// A checkpoint brings the recorded machine's keys with it, whatever this playback gave last.
TEST(ReplayHooks, ACheckpointLoadKeepsTheRecordedKeys) {
    Hooks h;
    h.m->bus.io.set_keyinput(0x3BE);
    std::vector<uint8_t> checkpoint;
    std::string error;
    ASSERT_TRUE(h.host.save_checkpoint(checkpoint, error)) << error;
    // All keys are released after the save, so finding 0x3BE again can only come from the
    // checkpoint.
    h.m->bus.io.set_keyinput(0x3FF);
    ASSERT_TRUE(h.host.load_checkpoint(checkpoint, error)) << error;
    EXPECT_EQ(h.m->bus.io.host_keys, 0x3BE);
    // 0x130 is the offset of the key input register, so the game's own read must agree with the
    // stored host keys.
    EXPECT_EQ(h.m->bus.io.read16(0x130), 0x3BE);
}

TEST(ReplayHooks, SaveBytesFollowTheChip) {
    Hooks h;
    // One byte is put in first, so an empty result proves that the hook clears the vector and does
    // not append to it.
    std::vector<uint8_t> bytes = {1};
    h.host.save_bytes(bytes);
    EXPECT_TRUE(bytes.empty()) << "no chip, no bytes";
    h.m->bus.save.configure_sram(32768);
    h.m->bus.save.sram_write(3, 0x5A);
    h.host.save_bytes(bytes);
    ASSERT_EQ(bytes.size(), 32768u);
    EXPECT_EQ(bytes[3], 0x5A);
    EXPECT_EQ(h.host.save_generation(), h.m->bus.save.generation);
}

TEST(ReplayHooks, ACheckpointLoadResetsPacingRewindAndTheEpoch) {
    Hooks h;
    std::vector<uint8_t> checkpoint;
    std::string error;
    ASSERT_TRUE(h.host.save_checkpoint(checkpoint, error)) << error;
    h.rewind.capture(0, kelvarune::snapshot_context(*h.m));
    ASSERT_EQ(h.rewind.size(), 1u);
    // Changed after the checkpoint was saved, so the load must bring this byte back to 0.
    h.m->bus.ewram[5] = 0x77;
    const uint64_t epoch = h.host.state_epoch();
    ASSERT_TRUE(h.host.load_checkpoint(checkpoint, error)) << error;
    EXPECT_EQ(h.m->bus.ewram[5], 0);
    // The epoch moves on by one at each successful load, which lets a reader notice that the state
    // was replaced.
    EXPECT_EQ(h.host.state_epoch(), epoch + 1);
    EXPECT_EQ(h.pacer_resets, 1);
    EXPECT_EQ(h.rewind.size(), 0u);
    // The emptied history takes its next capture from the machine's current frame, not from the
    // schedule it had before the load.
    EXPECT_EQ(h.rewind.next_capture(), h.m->ppu.frame_counter());
    // Ten bytes are too few for a checkpoint. The load must fail before the pacer is touched, so
    // the count stays at 1.
    checkpoint.resize(10);
    EXPECT_FALSE(h.host.load_checkpoint(checkpoint, error));
    EXPECT_EQ(h.pacer_resets, 1) << "a refused checkpoint resets nothing";
}

}  // namespace
