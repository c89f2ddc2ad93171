// A windowed session on SDL's dummy drivers records itself, and --replay-diagnostic plays the
// recording back: a faithful replay matches, a damaged or cut recording fails, a replay stopped
// before the end says so, each with its exit code.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files/paths.h"
#include "support/session/headless_session.h"

namespace {

namespace fs = std::filesystem;
using kvtest::ProgramRun;
using kvtest::ScratchDir;

// The tests run the program in a window, let it write a recording into the replays folder, and
// start it again with --replay-diagnostic on the first segment. The verdict is read from the exit
// code and the error output: 0 for a match, 3 for a damaged or incomplete recording, 4 for an
// early stop and 2 for settings that rule a replay out. Some tests harm the recording between the
// two runs, by changing a byte or by killing the recorder. The parameterized tests at the end
// repeat the round trip with compiled code instead of the interpreter.
kvtest::Image keys_guest() { return kvtest::image_at(kvtest::guest("window_keys")); }

// Leaves 300 frames after the last scripted key at frame 900, so the recording also covers a
// stretch without input.
constexpr int kRecordedFrames = 1200;
// Each entry is frame:action:key. X is held from frame 100 to 300 and Up from 500 to 700, so the
// holds do not overlap.
const std::string kKeyScript = "100:down:X;300:up:X;500:down:Up;700:up:Up;900:press:Z";

// Recording and replay both go through here, so they share the guest, the BIOS and the dummy
// drivers. Clearing uncapped leaves the run at its normal pace, which the kill test depends on.
kvtest::ProgramCall windowed_call(const ScratchDir& dir, const std::vector<std::string>& extra,
                                  kvtest::Env env = {}, bool uncapped = true) {
    env.insert(env.end(), {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}});
    std::vector<std::string> args = {"--window"};
    if (uncapped) args.push_back("--uncapped");
    args.insert(args.end(), extra.begin(), extra.end());
    return kvtest::headless_call(dir, keys_guest(), kvtest::demo_bios(), args, env, 300);
}

// The first segment of the one recording in the run's folder.
std::string first_segment(const ScratchDir& dir) {
    const std::string suffix = "-000001.replay";
    // The iterator throws when the folder does not exist, so a caller that looks while the program
    // is still starting has to check for the folder first.
    for (const auto& entry : fs::directory_iterator(dir.file("replays"))) {
        const std::string name = entry.path().string();
        // The size check comes first because the subtraction would wrap for a shorter name.
        // Matching at the end leaves out the companions of a segment, such as
        // "-000001.replay.state".
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return name;
    }
    return {};
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed recording
// comes back as an empty name, which the callers assert on.
std::string record(const ScratchDir& dir) {
    const ProgramRun r = kvtest::run_program(
        windowed_call(dir, {"--frames", std::to_string(kRecordedFrames)}, {{"KELVARUNE_TEST_EVENTS", kKeyScript}}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("[kelvarune:diagnostics] replay saved: "), std::string::npos) << r.err;
    return first_segment(dir);
}

// Sets no KELVARUNE_TEST_EVENTS, so the keys of the replay can come only from the recording.
ProgramRun replay(const ScratchDir& dir, const std::string& segment, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--replay-diagnostic", segment};
    args.insert(args.end(), extra.begin(), extra.end());
    return kvtest::run_program(windowed_call(dir, args));
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Demands the exact length, so a shortened hash fails as well as one with capitals.
bool lower_hex(const std::string& text, size_t digits) {
    return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(SessionReplay, ARecordedSessionReplaysBitIdentically) {
    ScratchDir dir;
    const std::string segment = record(dir);
    ASSERT_FALSE(segment.empty());
    // Both companions carry the full segment name with their ending added, as in
    // "-000001.replay.args.txt".
    for (const char* sidecar : {".state", ".args.txt"}) EXPECT_TRUE(fs::exists(segment + sidecar)) << sidecar;
    const ProgramRun r = replay(dir, segment);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "replay MATCHED: all ")) << r.err;
    EXPECT_TRUE(has(r.err, "the session ended normally")) << r.err;
    // The recorder's writer hashed the program as the replaying program does at its start.
    std::ifstream in(segment);
    std::string magic, word, revision, hash;
    // The first line is taken whole; the three words that follow are then the start of the second
    // line.
    std::getline(in, magic);
    in >> word >> revision >> hash;
    EXPECT_EQ(word, "BUILD");
    EXPECT_TRUE(lower_hex(revision, 12)) << revision;
    EXPECT_TRUE(lower_hex(hash, 16)) << hash;
    EXPECT_FALSE(has(r.err, "WARNING")) << r.err;
}

TEST(SessionReplay, ADamagedCheckpointFailsWithExitCodeThree) {
    ScratchDir dir;
    const std::string segment = record(dir);
    ASSERT_FALSE(segment.empty());
    // Opening for both reading and writing keeps the contents, so the file retains its length and
    // differs in one byte.
    std::fstream state(segment + ".state", std::ios::in | std::ios::out | std::ios::binary);
    state.seekg(100);
    char byte = 0;
    state.read(&byte, 1);
    // Flipping one bit changes the byte whatever it held: 0x00 becomes 0x40 and 0x41 becomes 0x01.
    // Writing a fixed value could hit the one already there.
    byte = static_cast<char>(byte ^ 0x40);
    // A file stream has one position for reading and writing, and the read has moved it to 101;
    // without this step the next byte would be overwritten instead.
    state.seekp(100);
    state.write(&byte, 1);
    // Puts the change on disk before the replaying program opens the file.
    state.close();
    const ProgramRun r = replay(dir, segment);
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_TRUE(has(r.err, "replay FAILED at frame ")) << r.err;
    EXPECT_TRUE(has(r.err, "missing or damaged machine checkpoint in segment 1")) << r.err;
}

TEST(SessionReplay, AReplayStoppedBeforeTheEndExitsWithFour) {
    ScratchDir dir;
    const std::string segment = record(dir);
    ASSERT_FALSE(segment.empty());
    // Stops at frame 100 of the 1200 recorded, with nothing wrong up to there, so the early stop
    // has its own code and is not reported as a mismatch.
    const ProgramRun r = replay(dir, segment, {"--frames", "100"});
    EXPECT_EQ(r.exit_code, 4) << r.err;
    EXPECT_TRUE(has(r.err, "[kelvarune:diagnostics] replay stopped early after ")) << r.err;
}

// The last line the writer has put on disk so far.
std::string last_line(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    // A last line still without its newline is returned too, and blank lines are passed over. The
    // result is empty when the file is missing or has no text yet.
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

// An input line starts with "I " and its frame number: "I 75" counts, "I 59" does not, nor does a
// line of another kind. Waiting for frame 60 gives the replay some complete frames before the
// broken end.
bool input_of_frame_60_or_later(const std::string& line) {
    return line.rfind("I ", 0) == 0 && std::strtoull(line.c_str() + 2, nullptr, 10) >= 60;
}

// A paced run spends most of each frame waiting after the frame's input line went to disk: a
// kill then leaves that line without the fingerprint of its frame. Tries again in the rare case
// the writer put the fingerprint on disk between the look and the kill.
std::string recording_killed_in_a_frame(const ScratchDir& dir) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Clears the previous attempt, so first_segment cannot return the old recording.
        fs::remove_all(dir.file("replays"));
        // The frame count is far beyond what a paced run reaches in the two minutes allowed, so
        // the run ends by the kill and not by itself.
        kvtest::RunningProgram program(windowed_call(dir, {"--frames", "100000"}, {}, false));
        if (!program.started()) return {};
        std::string segment;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < until) {
            // Looks again on each round until the segment appears, then keeps the name.
            if (segment.empty() && fs::exists(dir.file("replays"))) segment = first_segment(dir);
            if (!segment.empty() && input_of_frame_60_or_later(last_line(segment))) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // SIGKILL cannot be caught, so the program has no chance to complete its recording on the
        // way out.
        program.signal(SIGKILL);
        program.finish();
        // Decided after the program has ended, when the file can no longer grow: an input line at
        // the end means that its fingerprint is missing.
        if (!segment.empty() && last_line(segment).rfind("I ", 0) == 0) return segment;
    }
    return {};
}

TEST(SessionReplay, ARecordingKilledInAFrameReplaysToIncomplete) {
    ScratchDir dir;
    const std::string segment = recording_killed_in_a_frame(dir);
    ASSERT_FALSE(segment.empty());
    const ProgramRun r = replay(dir, segment);
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_TRUE(has(r.err, "INCOMPLETE: the final recorded input has no fingerprint")) << r.err;
}

TEST(SessionReplay, AReplayNeedsPresentInPlace) {
    ScratchDir dir;
    // No recording of this name exists, so the refusal with code 2 rests on the settings and not
    // on the contents of a file.
    kvtest::ProgramCall call = windowed_call(dir, {"--replay-diagnostic", dir.file("x-000001.replay")},
                                             {{"KELVARUNE_PRESENT_IN_PLACE", "0"}});
    const ProgramRun r = kvtest::run_program(call);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_TRUE(has(r.err, "[kelvarune:diagnostics] --replay-diagnostic needs present-in-place and no --tcp\n")) << r.err;
}

TEST(SessionReplay, AWindowWithoutPresentInPlaceSaysItDoesNotRecord) {
    ScratchDir dir;
    // Unlike a replay, an ordinary session goes on without present-in-place: it reports that it
    // does not record and still exits with 0.
    const ProgramRun r = kvtest::run_program(windowed_call(dir, {"--frames", "5"}, {{"KELVARUNE_PRESENT_IN_PLACE", "0"}}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "[kelvarune:diagnostics] replay capture needs present-in-place; not recording\n")) << r.err;
    EXPECT_FALSE(fs::exists(dir.file("replays")));
}

// A program recorded on the default backend from a cold self-heal cache, or by the program built
// with its translation, plays back bit-identically in a window and headless, although compiles
// finish at other frames in each run.
struct Recorded {
    // Serves as the test name and, for our own guests, as the program name; a row with
    // translated_build must end in "_translated".
    const char* name;
    const char* testrom;     // under the test-ROM folder, or null for a guest program of ours
    bool translated_build;   // recorded and played back by the program with its translation
};

const Recorded kRecorded[] = {
    {"translate_busy", nullptr, false},   {"translate_calls", nullptr, false}, {"translate_tables", nullptr, false},
    {"hblank_dispatch", nullptr, false},  {"usual_startup", nullptr, false},   {"pad_quarter", nullptr, false},
    {"pad_quarter_translated", nullptr, true}, {"FuzzARM", "fuzzarm/FuzzARM.gba", false},
    {"FuzzARM_translated", "fuzzarm/FuzzARM.gba", true},
};

void PrintTo(const Recorded& r, std::ostream* os) { *os << r.name; }

std::string guest_name(const Recorded& r) {
    const std::string name = r.name;
    const std::string suffix = "_translated";
    // Cuts the 11 characters of the suffix without comparing them: "pad_quarter_translated" gives
    // "pad_quarter".
    return r.translated_build ? name.substr(0, name.size() - suffix.size()) : name;
}

// The program built with the recording's translation, where tests/translated puts it.
std::string program_for(const Recorded& r) {
    if (!r.translated_build) return std::string(KV_BINARY_DIR) + "/ThornvaleRecomp";
    // The fixed stem is enough because FuzzARM is the one test ROM in kRecorded with a translated
    // build.
    const std::string stem = r.testrom ? "fuzzarm_FuzzARM" : guest_name(r);
    return std::string(KV_BINARY_DIR) + "/translated_programs/" + stem;
}

kvtest::ProgramCall default_backend_call(const ScratchDir& dir, const Recorded& r, const std::vector<std::string>& extra,
                                         bool windowed) {
    const kvtest::Image rom = kvtest::image_at(r.testrom ? kvtest::testrom(r.testrom) : kvtest::guest(guest_name(r)));
    // Turns the forced interpreter off, so compiled code runs, and keeps the cache inside the
    // scratch folder, where the test can delete it.
    kvtest::Env env = {{"KELVARUNE_FORCE_INTERP", "0"},
                       {"KELVARUNE_HEAL_BACKEND", "tcc"},
                       {"KELVARUNE_HEAL_CACHE", dir.file("cache")},
                       {"SDL_VIDEODRIVER", "dummy"},
                       {"SDL_AUDIODRIVER", "dummy"}};
    std::vector<std::string> args = {"--bios-skip-intro"};
    if (windowed) args.insert(args.end(), {"--window", "--uncapped"});
    args.insert(args.end(), extra.begin(), extra.end());
    kvtest::ProgramCall call = kvtest::headless_call(dir, rom, kvtest::cult_bios(), args, env, 300);
    call.program = program_for(r);
    // The argument list names the program as well, so both places must change together.
    call.args[0] = call.program;
    return call;
}

class DefaultBackendReplay : public testing::TestWithParam<Recorded> {};

TEST_P(DefaultBackendReplay, PlaysBackMatchedInAWindowAndHeadless) {
    const Recorded& r = GetParam();
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    if (r.testrom) KV_REQUIRE_TESTROM(r.testrom);
    if (std::system("command -v tcc >/dev/null 2>&1") != 0) GTEST_SKIP() << "tcc is not installed";
    // Checked for each row, so a tree built without the translated programs skips those rows
    // instead of failing them.
    if (!fs::exists(program_for(r))) GTEST_SKIP() << "no translated build: " << program_for(r);
    ScratchDir dir;
    kvtest::ProgramCall recording = default_backend_call(dir, r, {"--frames", "240"}, true);
    // The last key comes at frame 150 of 240. Down is held for three frames and X for two, so a
    // replay that is off by a few frames would miss them.
    recording.env.emplace_back("KELVARUNE_TEST_EVENTS", "50:down:Down;53:up:Down;101:down:X;103:up:X;150:press:Z");
    const ProgramRun recorded = kvtest::run_program(recording);
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    const std::string segment = first_segment(dir);
    ASSERT_FALSE(segment.empty()) << recorded.err;
    // Removes what the recording run compiled, so the windowed playback has to compile anew, at
    // moments of its own. The folder is not cleared again, so the headless playback may find what
    // the windowed one left.
    fs::remove_all(dir.file("cache"));
    for (const bool windowed : {true, false}) {
        const ProgramRun played = kvtest::run_program(default_backend_call(dir, r, {"--replay-diagnostic", segment}, windowed));
        // EXPECT lets the headless playback run even when the windowed one has failed, so one test
        // run shows both results.
        EXPECT_EQ(played.exit_code, 0) << r.name << (windowed ? " windowed: " : " headless: ") << played.err;
        EXPECT_TRUE(has(played.err, "replay MATCHED: all ")) << r.name << (windowed ? " windowed" : " headless");
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, DefaultBackendReplay, testing::ValuesIn(kRecorded),
                         [](const testing::TestParamInfo<Recorded>& info) { return std::string(info.param.name); });

}  // namespace
