// The project's own guest programs run by the program: their results come back through the
// memory write trace and the battery-save file. Also the runs that end early, and determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "../guest/session_demo/session_demo.h"
#include "support/session/headless_session.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Image;
using kvtest::ProgramRun;
using kvtest::ScratchDir;

// Runs guest programs for a fixed number of frames and judges them by what they leave behind:
// result words in a write trace, a save file, image dumps, output and exit code. run_demo() wraps
// session_demo and returns the run together with its result words; the save tests run session_sram
// directly and reuse one folder where a second run must see the first one's file. Two tables feed
// parameterized tests, one for BIOS setups and one for runs that end early. Exit codes are
// asserted before results are read, since a failed run leaves no meaningful words.
constexpr uint32_t kCyclesPerFrame = 280896;
// A 16-bit counter that steps once per cycle overflows every 65536 cycles.
constexpr uint32_t kTimerPeriod = 65536;  // timer 0 counts every cycle from 0

Image demo() { return kvtest::image_at(kvtest::guest("session_demo")); }

struct DemoRun {
    ProgramRun run;
    // Indexed by the R_ constants of session_demo.h; the last R_KEYS_COUNT entries hold the keys
    // the guest read, one per wait.
    std::vector<uint32_t> results;
};

DemoRun run_demo(const ScratchDir& dir, const std::string& bios, std::vector<std::string> args, int frames,
                 kvtest::Env env = {}) {
    // The trace lies in the caller's scratch folder, so each test reads only results of its own
    // run.
    const std::string trace = dir.file("results.jsonl");
    // The frame limit is added here, so callers pass it as a number and leave --frames out of
    // args.
    args.insert(args.end(), {"--frames", std::to_string(frames), "--quiet"});
    kvtest::Env all = kvtest::results_trace_env(trace);
    all.insert(all.end(), env.begin(), env.end());
    // The program has to finish before the trace is read, so the results start empty and are
    // filled on the next line.
    DemoRun r{kvtest::run_headless(dir, demo(), bios, args, all), {}};
    r.results = kvtest::results_from_trace(trace, kvtest::kResultsBase, R_KEYS_FIRST + R_KEYS_COUNT);
    return r;
}

struct BiosSetup {
    const char* name;
    // A function and not a path, so the BIOS is asked for only when its test runs. It also lets a
    // test recognise a setup by comparing pointers.
    std::string (*bios)();
    std::vector<std::string> args;
};

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores. Empty args mean the BIOS intro plays.
const BiosSetup kBiosSetups[] = {
    {"demo_bios", kvtest::demo_bios, {}},
    {"demo_bios_skipped", kvtest::demo_bios, {"--bios-skip-intro"}},
    {"cult_bios_intro", kvtest::cult_bios, {}},
    {"cult_bios_skipped", kvtest::cult_bios, {"--bios-skip-intro"}},
    {"cult_bios_hle", kvtest::cult_bios, {"--bios-hle"}},
};

// GoogleTest finds this through the namespace of its argument and prints the name when a test
// fails; without it the parameter would be shown as raw bytes.
void PrintTo(const BiosSetup& s, std::ostream* os) { *os << s.name; }

class DemoOnBios : public testing::TestWithParam<BiosSetup> {};

// VBlank interrupts through the BIOS's vector into the handler at 0x03007FFC, VBlankIntrWait,
// timer interrupts, immediate and VBlank DMA, all counted by the guest itself.
TEST_P(DemoOnBios, InterruptsTimersAndDmaReachTheGuest) {
    // Comes before setup.bios() is called, so a setup that needs the external BIOS image is
    // checked for it first.
    if (GetParam().bios == kvtest::cult_bios) KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const BiosSetup& setup = GetParam();
    ScratchDir dir;
    // The replacement BIOS's own intro shows its logo for about a second (64 frames).
    const int frames = setup.args.empty() && setup.bios == kvtest::cult_bios ? 90 : 30;
    const DemoRun d = run_demo(dir, setup.bios(), setup.args, frames);
    ASSERT_EQ(d.run.exit_code, 0) << d.run.err;
    const std::vector<uint32_t>& r = d.results;
    // The guest's ready mark is asserted first, because the counters below mean nothing if the
    // guest never got that far.
    ASSERT_EQ(r[R_READY], SESSION_DEMO_READY);
    const uint32_t vblanks = r[R_VBLANK_IRQS];
    EXPECT_GE(vblanks, 15u);
    EXPECT_LE(vblanks, static_cast<uint32_t>(frames) + 1) << "the run ends in the VBlank of its last frame";
    // With the next line this leaves two possible values: after 28 interrupts the guest has
    // counted 27 or 28 waits, as the run may stop between an interrupt and the return of its wait.
    EXPECT_GE(r[R_WAITS] + 1, vblanks) << "every VBlank but the last few ends a wait";
    EXPECT_LE(r[R_WAITS], vblanks);
    // The timer runs from before the first VBlank interrupt to the end: about 4.29 overflows per
    // frame, give or take the frame in which it started.
    const double expected_timer = static_cast<double>(vblanks) * kCyclesPerFrame / kTimerPeriod;
    // One frame is 280896 / 65536, or about 4.29 overflows, and the tolerance is that plus 1. With
    // 28 VBlanks about 120.0 are expected, so 115 to 125 are accepted.
    EXPECT_NEAR(static_cast<double>(r[R_TIMER_IRQS]), expected_timer, 1.0 * kCyclesPerFrame / kTimerPeriod + 1);
    EXPECT_EQ(r[R_DMA_ROW_MATCH], 1u);
    EXPECT_GE(r[R_FIRST_WAKE_VCOUNT], 160u) << "VBlankIntrWait returns in VBlank";
    EXPECT_LE(r[R_FIRST_WAKE_VCOUNT], 227u);
    // The DMA runs as VBlank begins, before the guest counts that wait. With 27 waits the copied
    // word is therefore 26, or 27 if the next VBlank's copy was already made.
    EXPECT_TRUE(r[R_VBLANK_DMA_WORD] == r[R_WAITS] || r[R_VBLANK_DMA_WORD] + 1 == r[R_WAITS])
        << "the VBlank DMA copies the wait count of the frame before";
    // Key bits are active low: a pressed key reads 0, so ten set bits mean that nothing is held.
    EXPECT_EQ(r[R_LAST_KEYS], 0x3FFu) << "no key pressed";
}

INSTANTIATE_TEST_SUITE_P(Bioses, DemoOnBios, testing::ValuesIn(kBiosSetups),
                         [](const testing::TestParamInfo<BiosSetup>& info) { return std::string(info.param.name); });

// The default demo pattern, worked out here from its description: every 12 frames the next key
// of the list, held for 6 frames.
uint16_t button_cycle(uint64_t f) {
    static constexpr uint16_t kCycle[12] = {0x8, 0x1, 0x1, 0x80, 0x1, 0x10, 0x2, 0x1, 0x20, 0x1, 0x40, 0x2};
    // Even blocks of 6 frames press a key, odd blocks release it. Frames 0 to 5 press entry 0
    // (0x8) and give 0x3F7, frames 6 to 11 give 0x3FF, frame 12 moves on to entry 1 and gives
    // 0x3FE. The list repeats after 144 frames.
    const uint16_t pressed = (f / 6) % 2 ? 0 : kCycle[(f / 12) % 12];
    return static_cast<uint16_t>(0x3FF & ~pressed);
}

TEST(DemoKeys, KeyInputFollowsTheScriptedPatternFrameByFrame) {
    ScratchDir dir;
    const DemoRun d =
        run_demo(dir, kvtest::demo_bios(), {"--bios-skip-intro"}, 40, {{"KELVARUNE_DEMO_INPUT", "cycle"}});
    ASSERT_EQ(d.run.exit_code, 0) << d.run.err;
    // The present-in-place message must be missing, which shows that scripted input selects the
    // other way of running frames.
    EXPECT_EQ(d.run.err.find("headless present-in-place ON"), std::string::npos) << "scripted input unwinds per frame";
    const std::vector<uint32_t> keys(d.results.begin() + R_KEYS_FIRST, d.results.end());
    // Wait i ends in the VBlank of frame i + offset; the offset is what start-up took.
    bool matched = false;
    // One offset has to fit the whole sequence, so a key read a frame late in the middle still
    // fails. With offset 2, keys[0] is compared with frame 2 and keys[4] with frame 6, the first
    // released one.
    for (uint64_t offset = 0; offset < 4 && !matched; ++offset) {
        matched = true;
        for (size_t i = 0; i < keys.size(); ++i) matched &= keys[i] == button_cycle(i + offset);
    }
    EXPECT_TRUE(matched) << "first keys: " << keys[0] << " " << keys[1] << " " << keys[2];
}

TEST(DemoKeys, WalkHoldsRight) {
    ScratchDir dir;
    const DemoRun d = run_demo(dir, kvtest::demo_bios(), {"--bios-skip-intro"}, 40, {{"KELVARUNE_DEMO_INPUT", "walk"}});
    ASSERT_EQ(d.run.exit_code, 0) << d.run.err;
    // The mask drops bit 0, the A button, so its state does not matter here. Of the other nine
    // bits only bit 4, Right, may be clear: 0x3FE without 0x10 is 0x3EE.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(d.results[R_KEYS_FIRST + i] & 0x3FE, 0x3EEu) << i;
}

// Battery save: the guest finds last run's pattern in SRAM only when the .sav of that run was
// written at shutdown and loaded at the next start.
TEST(GuestSave, SramWritesEndInTheSaveFileAndComeBack) {
    ScratchDir dir;
    const Image rom = kvtest::image_at(kvtest::guest("session_sram"));
    // The test makes no "saves" folder itself, and it keeps the same path for both runs because
    // the file is what links them.
    const std::string save = dir.file("saves/sram.sav");
    const std::string trace = dir.file("results.jsonl");
    const std::vector<std::string> args = {"--frames", "5", "--bios-skip-intro", "--save", save};
    const ProgramRun first =
        kvtest::run_headless(dir, rom, kvtest::demo_bios(), args, kvtest::results_trace_env(trace));
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_NE(first.out.find("save_flushed path=\"" + save + "\" size=32768\n"), std::string::npos) << first.out;
    // Of the three words, r[1] tells whether the guest found the pattern at start, and r[2] is a
    // fixed mark it must have written.
    std::vector<uint32_t> r = kvtest::results_from_trace(trace, kvtest::kResultsBase, 3);
    EXPECT_EQ(r[1], 0u) << "a fresh cartridge";
    EXPECT_EQ(r[2], 0x53415645u);
    const std::vector<uint8_t> bytes = kvtest::read_bytes(save);
    ASSERT_EQ(bytes.size(), 32768u);
    // The cast wraps at 256: byte 0 is 3, byte 36 is 255 and byte 37 is 262 - 256 = 6. Since 7 is
    // odd, each byte value appears once in the 256 bytes, so a shifted or repeated block is
    // noticed.
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 7 + 3)) << i;
    // No temporary file may be left beside the finished save.
    EXPECT_FALSE(fs::exists(save + ".tmp"));

    const ProgramRun second =
        kvtest::run_headless(dir, rom, kvtest::demo_bios(), args, kvtest::results_trace_env(trace));
    ASSERT_EQ(second.exit_code, 0) << second.err;
    EXPECT_NE(second.out.find("save_loaded path=\"" + save + "\" size=32768/32768\n"), std::string::npos) << second.out;
    // The guest writes its pattern again in this run, so a missing flush line shows that writes of
    // equal bytes do not count as changes.
    EXPECT_EQ(second.out.find("save_flushed"), std::string::npos) << "the same bytes again leave the chip clean";
    r = kvtest::results_from_trace(trace, kvtest::kResultsBase, 3);
    EXPECT_EQ(r[1], 1u) << "the pattern came back from the save file";
    EXPECT_EQ(kvtest::read_bytes(save), bytes);
}

// A name too long for the file system passes the start-up check, which looks at folders, and
// fails only when the save is written.
TEST(GuestSave, AFailedFinalWriteEndsWithExitCodeOne) {
    ScratchDir dir;
    // The name is 304 characters long, above the 255-byte limit that common file systems set for
    // one name.
    const std::string save = dir.file(std::string(300, 's') + ".sav");
    const ProgramRun run = kvtest::run_headless(dir, kvtest::image_at(kvtest::guest("session_sram")),
                                                kvtest::demo_bios(), {"--frames", "3", "--save", save});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("[kelvarune:runtime] "), std::string::npos) << run.err;
    // Unlike the start-up failures below, this run did its frames, so the final report must appear
    // despite exit code 1.
    EXPECT_NE(run.out.find("final_pc="), std::string::npos) << "shutdown still reports";
}

TEST(GuestSave, ASavePathThatCannotBeWrittenStopsStartUp) {
    ScratchDir dir;
    // An ordinary file takes the place where the save path needs a folder, so the folder can be
    // neither used nor made.
    dir.write("not_a_folder", "x");
    const std::string save = dir.file("not_a_folder/sram.sav");
    const ProgramRun run = kvtest::run_headless(dir, kvtest::image_at(kvtest::guest("session_sram")),
                                                kvtest::demo_bios(), {"--frames", "3", "--save", save});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("[kelvarune:runtime] cannot use save file " + save + ": its folder cannot be made, as " +
                           dir.file("not_a_folder") + " is not a folder"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("final_pc="), std::string::npos) << "the run never started";
}

TEST(GuestSave, ASaveFileLargerThanTheChipStopsStartUp) {
    ScratchDir dir;
    // 40000 bytes is more than the 32768 the chip holds. The run must refuse the file, not load a
    // part of it.
    const std::string save = dir.write("big.sav", std::string(40000, '\xFF'));
    const ProgramRun run = kvtest::run_headless(dir, kvtest::image_at(kvtest::guest("session_sram")),
                                                kvtest::demo_bios(), {"--frames", "3", "--save", save});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(
        run.err.find("[kelvarune:runtime] save file too large: " + save + " (40000 bytes, SRAM is 32768 bytes)\n"),
        std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("final_pc="), std::string::npos);
}

// Runs that end before or instead of the frame loop.
struct EarlyEnd {
    const char* name;
    std::vector<std::string> args;
    kvtest::Env env;
    int exit_code;
    std::string err;  // a line of standard error, "" = not checked
    std::string out;  // a piece of standard output, "" = not checked
};

// Defined above the table because both are built at start-up in the order they appear here, and
// the table's entries read it.
const std::string kTag = "[kelvarune:runtime] ";

// Spaces around the pieces of output keep numbers whole: " ppu_frames=3 " does not match a run of
// 30 frames. A negative step count is expected to act like 0, and the window of 720x480 is the
// 240x160 screen at three times its size.
const EarlyEnd kEarlyEnds[] = {
    {"no_steps", {"--steps", "0"}, {}, 0, "", "steps=0 cycles=0 ppu_vcount=0 ppu_frames=0 "},
    {"negative_steps", {"--steps", "-4"}, {}, 0, "", "steps=0 cycles=0 ppu_vcount=0 ppu_frames=0 "},
    {"no_frames", {"--frames", "0"}, {}, 0, "", " steps=1 cycles=0 "},
    {"strict_static_refuses_force_interp",
     {"--frames", "1"},
     {{"KELVARUNE_STRICT_STATIC", "1"}},
     1,
     "force_interp=REJECTED strict static mode requires the generated native backend",
     ""},
    {"window_without_a_display",
     {"--window"},
     {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
     1,
     kTag + "--window requested but SDL2 is not available in this build",
     ""},
    {"window_that_cannot_open",
     {"--window"},
     {{"SDL_VIDEODRIVER", "no-such-driver"}},
     1,
     "host_window: SDL_InitSubSystem(VIDEO) failed: no-such-driver not available",
     ""},
    {"window_for_three_frames",
     {"--window", "--frames", "3"},
     {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}},
     0,
     "host_window: presentation drawable=720x480 output=720x480 window=720x480 viewport=0,0 720x480 "
     "logical=240x160 layout=0,0 720x480",
     " ppu_frames=3 "},
    {"debug_server_port_out_of_range",
     {"--tcp", "70000"},
     {},
     1,
     "tcp_debug_server: bind 127.0.0.1:70000 failed",
     ""},
    {"load_state",
     {"--frames", "1", "--load-state", "absent.state"},
     {},
     1,
     kTag + "--load-state \"absent.state\" failed: snapshot: cannot open for read: absent.state",
     ""},
    {"replay_without_present_in_place",
     {"--replay-diagnostic", "absent.replay"},
     {{"KELVARUNE_PRESENT_IN_PLACE", "0"}},
     2,
     "[kelvarune:diagnostics] --replay-diagnostic needs present-in-place and no --tcp",
     ""},
};

void PrintTo(const EarlyEnd& e, std::ostream* os) { *os << e.name; }

class EarlyEnds : public testing::TestWithParam<EarlyEnd> {};

TEST_P(EarlyEnds, ExitCodeAndMessage) {
    const EarlyEnd& e = GetParam();
    ScratchDir dir;
    const ProgramRun run = kvtest::run_headless(dir, demo(), kvtest::demo_bios(), e.args, e.env);
    EXPECT_EQ(run.exit_code, e.exit_code) << run.err;
    if (!e.err.empty()) {
        const std::vector<std::string> lines = kvtest::lines_of(run.err);
        // The expected text must equal a whole line of standard error, while the expected output
        // below may be any part of it. Extra words in an error message therefore fail the test.
        EXPECT_NE(std::find(lines.begin(), lines.end(), e.err), lines.end()) << run.err;
    }
    if (!e.out.empty()) {
        EXPECT_NE(run.out.find(e.out), std::string::npos) << run.out;
    }
    // Every failing entry in the table has to stop before the frame loop. A run that fails only at
    // its final save prints final_pc= and could not be listed here.
    if (e.exit_code != 0) {
        EXPECT_EQ(run.out.find("final_pc="), std::string::npos) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, EarlyEnds, testing::ValuesIn(kEarlyEnds),
                         [](const testing::TestParamInfo<EarlyEnd>& info) { return std::string(info.param.name); });

// Two runs of the same program give the same bytes: status lines and both frame dumps.
TEST(Determinism, TwoRunsAreIdentical) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    ScratchDir a, b;
    // Each run gets its own folder, so the second cannot pick up files of the first. The dump
    // names are relative, which keeps both command lines alike.
    auto run = [](const ScratchDir& dir) {
        return kvtest::run_headless(dir, demo(), kvtest::cult_bios(),
                                    {"--frames", "80", "--dump-png", "f.png", "--dump-bmp", "f.bmp"});
    };
    const ProgramRun first = run(a);
    const ProgramRun second = run(b);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    ASSERT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(first.out, second.out);
    // Apart from the folder each run names as its working folder.
    const auto in_folder = [](std::string err, const ScratchDir& dir) {
        // Searches from the start after each replacement. This ends because every pass removes one
        // occurrence of the path and "<dir>" does not bring it back.
        for (size_t at = err.find(dir.path()); at != std::string::npos; at = err.find(dir.path()))
            err.replace(at, dir.path().size(), "<dir>");
        return err;
    };
    EXPECT_EQ(in_folder(first.err, a), in_folder(second.err, b));
    EXPECT_EQ(a.read("f.png"), b.read("f.png"));
    EXPECT_EQ(a.read("f.bmp"), b.read("f.bmp"));
    // Two empty dumps would also compare equal, so one is checked for content.
    EXPECT_FALSE(a.read("f.png").empty());
}

}  // namespace
