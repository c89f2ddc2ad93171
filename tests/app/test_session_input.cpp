// Scripted input through the program: key-input traces recorded and replayed, a menu driven only
// by a trace, RAM cheats, the assist script's start-up checks and the memory write trace's window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "../guest/session_menu/session_menu.h"
#include "support/session/headless_session.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

using kvtest::Env;
using kvtest::ProgramRun;
using kvtest::ScratchDir;

// Each test runs the session_menu guest program headless in a scratch folder, with the feature
// under test switched on through environment variables. run_menu is the common way into the
// program, and with joins a base environment to the settings of one test. The guest reports
// through result words in its memory. A memory write trace carries them out, and the test reads
// them back as words or, through trace_lines, as single byte changes. The start-up failure cases
// need no trace: they are judged by exit code and error text.
constexpr uint32_t kFramesWord = kvtest::kResultsBase + 4 * M_FRAMES;
// The M_ constants index 32-bit words, so the factor 4 turns an index into the byte address that
// the trace window needs.
constexpr uint32_t kTwiceWord = kvtest::kResultsBase + 4 * M_TWICE;

kvtest::Image menu() { return kvtest::image_at(kvtest::guest("session_menu")); }

// The run works inside dir, so relative names such as f.png, keys.txt or absent.keys in the
// arguments and the environment refer to that folder. The extra arguments follow the fixed ones.
ProgramRun run_menu(const ScratchDir& dir, int frames, Env env, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--bios-skip-intro", "--frames", std::to_string(frames)};
    args.insert(args.end(), extra.begin(), extra.end());
    return kvtest::run_headless(dir, menu(), kvtest::demo_bios(), args, env);
}

// Takes a by value, so the caller's base environment stays as it was and can serve a second run. A
// name present in both lists ends up in the result twice.
Env with(Env a, const Env& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One line of the write trace: the pass in which a byte changed, its address, and its value before
// and after.
struct TraceLine {
    unsigned long long pass = 0;
    unsigned address = 0, before = 0, value = 0;
};

std::vector<TraceLine> trace_lines(const std::string& text) {
    std::vector<TraceLine> out;
    for (const std::string& line : kvtest::lines_of(text)) {
        TraceLine t;
        // The result 4 means that all four numbers were read. A line of another shape is dropped
        // without an error, so a changed trace format shows up as too few lines; the tests
        // therefore check a count before they rely on the contents.
        if (std::sscanf(line.c_str(), "{\"f\":%llu,\"adr\":\"0x%x\",\"old\":\"0x%x\",\"val\":\"0x%x\"}", &t.pass,
                        &t.address, &t.before, &t.value) == 4)
            out.push_back(t);
    }
    return out;
}

// Keys are active-low: a pressed key's bit is clear.
const char kMenuTrace[] =
    "# kelvarune-keyinput-v1\n# frame,keyinput_active_low\n"
    "0,0x03FF\n10,0x037F\n12,0x03FF\n20,0x037F\n22,0x03FF\n30,0x03FE\n32,0x03FF\n"  // Down, Down, A
    "40,0x03FD\n42,0x03FF\n50,0x03BF\n52,0x03FF\n60,0x03FE\n62,0x03FF\n";           // B, Up, A

TEST(InputReplay, AMenuDrivenOnlyByTheTraceReachesItsScreen) {
    ScratchDir dir;
    const std::string results = dir.file("results.jsonl");
    const std::string trace = dir.write("menu.keys", kMenuTrace);
    struct Stop {
        int frames;
        uint32_t cursor, screen;
    };
    // Frame 36 lies after the first A at frame 30 and before B at 40: two Downs have moved the
    // cursor to 2 and A has opened screen 3. Frame 75 lies past the last release at 62: B has left
    // the screen, Up has moved the cursor to 1 and A has opened screen 2. In both cases the screen
    // is the cursor plus one.
    for (const Stop& stop : {Stop{36, 2, 3}, Stop{75, 1, 2}}) {
        const ProgramRun run =
            run_menu(dir, stop.frames, with(kvtest::results_trace_env(results), {{"KELVARUNE_INPUT_REPLAY", trace}}));
        ASSERT_EQ(run.exit_code, 0) << run.err;
        // The trace has 13 frame lines, seven in its first row and six in its second; the two #
        // lines are not counted as events.
        EXPECT_NE(run.out.find("input_replay=ENABLED path=\"" + trace + "\" events=13\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find("headless present-in-place ON"), std::string::npos) << "a replay unwinds every slice";
        const std::vector<uint32_t> r = kvtest::results_from_trace(results, kvtest::kResultsBase, M_COUNT);
        // Without the ready mark the other result words mean nothing, so the test stops here.
        ASSERT_EQ(r[M_READY], SESSION_MENU_READY);
        EXPECT_EQ(r[M_CURSOR], stop.cursor) << stop.frames << " frames";
        EXPECT_EQ(r[M_SCREEN], stop.screen) << stop.frames << " frames";
    }
}

// The first run presses keys by itself and records them; the second gets its keys from that
// recording alone. Two folders keep the files of equal name, w.jsonl and f.png, apart for the
// comparison.
TEST(InputReplay, ARecordedTraceReplaysToTheSameFramesAndWrites) {
    ScratchDir rec, play;
    // The window reaches from the start of EWRAM to the last byte of IWRAM, so a difference in
    // either work RAM shows.
    const Env ram_window = {{"KELVARUNE_WRAM_TRACE_LO", "0x02000000"}, {"KELVARUNE_WRAM_TRACE_HI", "0x03007FFF"}};
    const std::string keys = rec.file("run.keys");
    const ProgramRun recorded = run_menu(rec, 120,
                                         with(ram_window, {{"KELVARUNE_WRAM_TRACE", rec.file("w.jsonl")},
                                                           {"KELVARUNE_DEMO_INPUT", "cycle"},
                                                           {"KELVARUNE_INPUT_RECORD", keys}}),
                                         {"--dump-png", "f.png"});
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    EXPECT_NE(recorded.out.find("input_record=ENABLED path=\"" + keys + "\"\n"), std::string::npos);
    const std::vector<std::string> lines = kvtest::lines_of(rec.read("run.keys"));
    // Two header lines and at least nine events: a recording without key changes would prove
    // nothing about the replay.
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "# kelvarune-keyinput-v1");
    EXPECT_EQ(lines[1], "# frame,keyinput_active_low");

    const ProgramRun replayed = run_menu(
        play, 120, with(ram_window, {{"KELVARUNE_WRAM_TRACE", play.file("w.jsonl")}, {"KELVARUNE_INPUT_REPLAY", keys}}),
        {"--dump-png", "f.png"});
    ASSERT_EQ(replayed.exit_code, 0) << replayed.err;
    const std::string writes = rec.read("w.jsonl");
    // Two empty traces would also be equal, so the amount is checked before the comparison.
    EXPECT_GT(trace_lines(writes).size(), 100u) << "the scripted keys moved the menu";
    // Comparing inside EXPECT_TRUE keeps a failure from printing both traces in full.
    EXPECT_TRUE(writes == play.read("w.jsonl")) << "the same memory writes, pass by pass";
    ASSERT_FALSE(rec.read("f.png").empty());
    EXPECT_TRUE(rec.read("f.png") == play.read("f.png")) << "the same final frame";
}

TEST(Cheats, ACheatHoldsItsValueAgainstTheGuestsWrites) {
    ScratchDir dir;
    const std::string results = dir.file("results.jsonl");
    char cheat[64];
    // Entries have the form address:bits:value, in hex apart from the width. The second one is a
    // 16-bit write at 0203FFFF, the last byte of EWRAM, so its upper byte would land at 02040000,
    // outside RAM. It is refused by itself and the first one still counts, hence count=1 below.
    std::snprintf(cheat, sizeof cheat, "%08X:32:CAFEF00D;0203FFFF:16:1", kFramesWord);
    const ProgramRun run =
        run_menu(dir, 30, with(kvtest::results_trace_env(results), {{"KELVARUNE_CHEATS", cheat}}), {"--quiet"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("[kelvarune:runtime] cheat outside RAM ignored: 0203FFFF:16:1\n"), std::string::npos);
    EXPECT_NE(run.err.find("[kelvarune:runtime] cheats=ENABLED count=1 (validation only)\n"), std::string::npos);
    const std::vector<uint32_t> r = kvtest::results_from_trace(results, kvtest::kResultsBase, M_COUNT);
    EXPECT_EQ(r[M_FRAMES], 0xCAFEF00Du);
    EXPECT_GE(r[M_TWICE], 10u) << "the guest kept running";
    size_t held_lines = 0;
    // The subtraction is unsigned, so an address below the word wraps to a huge number and fails
    // the test too; just offsets 0 to 3 count.
    for (const TraceLine& t : trace_lines(dir.read("results.jsonl"))) held_lines += t.address - kFramesWord < 4;
    // None of the bytes 0D, F0, FE and CA is zero, so each one appears once as a change from
    // cleared memory. A further line would mean that a count written by the guest was still
    // visible at the end of a pass.
    EXPECT_EQ(held_lines, 4u) << "one change per byte to the held value, then none";
}

TEST(WriteTrace, TheWindowKeepsOnlyItsBytesAndADoubleChangeIsOneLine) {
    ScratchDir dir;
    char lo[16], hi[16];
    std::snprintf(lo, sizeof lo, "0x%08X", kTwiceWord);
    // The upper bound belongs to the window, so adding 3 covers exactly the four bytes of the
    // word.
    std::snprintf(hi, sizeof hi, "0x%08X", kTwiceWord + 3);
    const ProgramRun run = run_menu(dir, 40,
                                    {{"KELVARUNE_WRAM_TRACE", ""},
                                     {"KELVARUNE_WRAM_TRACE_LO", lo},
                                     {"KELVARUNE_WRAM_TRACE_HI", hi}},
                                    {"--quiet"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<TraceLine> lines = trace_lines(dir.read("kelvarune_trace.jsonl"));
    ASSERT_GE(lines.size(), 15u);
    unsigned long long last_pass = 0;
    for (const TraceLine& t : lines) {
        // The word is little-endian and 40 frames cannot carry the count past 255, so its first
        // byte is the one that changes.
        EXPECT_EQ(t.address, kTwiceWord) << "only the low byte changes, and nothing outside the window is written";
        // A count that rises by one per pass cannot reach 0xEE, which is 238, in 40 frames; that
        // value could come only from the marker.
        EXPECT_NE(t.value, 0xEEu) << "the marker written first in a frame never shows";
        EXPECT_EQ(t.value, t.before + 1) << "one line per pass, from the previous count to the new one";
        // Strictly greater: two lines with the same pass would mean that both writes of one frame
        // were reported.
        EXPECT_GT(t.pass, last_pass);
        last_pass = t.pass;
    }
}

struct StartFailure {
    const char* name;
    const char* trace;  // written to keys.txt when not null
    Env env;
    // A complete line of the error output, tag included, not a fragment of one.
    std::string err;
};

// Must stay above kStartFailures, whose strings are built from it during start-up in order of
// definition.
const std::string kTag = "[kelvarune:runtime] ";

// Most rows sit just past a limit: 0x0400 is one above 0x03FF, the value with all ten key bits
// set, and frame 5 after frame 10 or event 20 after event 30 breaks the rising order.
const StartFailure kStartFailures[] = {
    {"both_trace_variables",
     nullptr,
     {{"KELVARUNE_INPUT_RECORD", "a.keys"}, {"KELVARUNE_INPUT_REPLAY", "b.keys"}},
     kTag + "KELVARUNE_INPUT_RECORD and KELVARUNE_INPUT_REPLAY are mutually exclusive"},
    {"missing_replay", nullptr, {{"KELVARUNE_INPUT_REPLAY", "absent.keys"}}, kTag + "could not open input trace absent.keys"},
    {"record_into_no_folder",
     nullptr,
     {{"KELVARUNE_INPUT_RECORD", "no/such/folder.keys"}},
     kTag + "could not create input trace no/such/folder.keys"},
    {"frames_going_back", "10,0x03FF\n5,0x03FE\n", {{"KELVARUNE_INPUT_REPLAY", "keys.txt"}},
     kTag + "invalid input trace line: 5,0x03FE"},
    {"key_value_too_large", "1,0x0400\n", {{"KELVARUNE_INPUT_REPLAY", "keys.txt"}},
     kTag + "invalid input trace line: 1,0x0400"},
    {"only_comments", "# kelvarune-keyinput-v1\n\n", {{"KELVARUNE_INPUT_REPLAY", "keys.txt"}},
     kTag + "input trace has no events: keys.txt"},
    {"assist_pump_zero", nullptr, {{"KELVARUNE_ASSIST_SCRIPT", "0:fast_on"}}, kTag + "invalid Assist script event: 0:fast_on"},
    {"assist_slot_eleven", nullptr, {{"KELVARUNE_ASSIST_SCRIPT", "60:save11"}},
     kTag + "invalid Assist script event: 60:save11"},
    {"assist_going_back", nullptr, {{"KELVARUNE_ASSIST_SCRIPT", "30:rewind;20:rewind"}},
     kTag + "invalid Assist script event: 20:rewind"},
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be described
// by the raw bytes of the struct.
void PrintTo(const StartFailure& f, std::ostream* os) { *os << f.name; }

class ScriptStartFailures : public testing::TestWithParam<StartFailure> {};

TEST_P(ScriptStartFailures, StopStartUpWithExitCodeOne) {
    const StartFailure& f = GetParam();
    ScratchDir dir;
    // A null trace leaves the folder without keys.txt, which the rows that name other files or use
    // the assist script do not need.
    if (f.trace) dir.write("keys.txt", f.trace);
    const ProgramRun run = run_menu(dir, 3, f.env);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    const std::vector<std::string> lines = kvtest::lines_of(run.err);
    EXPECT_NE(std::find(lines.begin(), lines.end(), f.err), lines.end()) << run.err;
    EXPECT_EQ(run.out.find("final_pc="), std::string::npos) << "the run did not start";
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Runs, ScriptStartFailures, testing::ValuesIn(kStartFailures),
                         [](const testing::TestParamInfo<StartFailure>& info) { return std::string(info.param.name); });

TEST(AssistScript, AValidScriptIsAnnounced) {
    ScratchDir dir;
    // Two events at 60 are accepted, so the numbers may repeat; they just may not fall, as
    // assist_going_back shows.
    const ProgramRun run = run_menu(dir, 3, {{"KELVARUNE_ASSIST_SCRIPT", "60:save3;60:load3;120:fast_on"}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("assist_script=ENABLED events=3\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("input_replay=DISABLED\n"), std::string::npos) << run.out;
}

}  // namespace
