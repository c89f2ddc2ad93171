// The diagnostic recorder and its playback on a small machine of the test's own: what segments a
// session leaves on disk, and how a replay of them matches, diverges or stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "debug/replay/diagnostic_replay.h"
#include "debug/replay/replay_segment.h"
#include "support/files/scratch_dir.h"

namespace {

using kelvarune::DiagnosticRegion;
using kelvarune::DiagnosticReplay;
using kelvarune::DiagnosticReplayConfig;
using kelvarune::DiagnosticReplayHost;

// A deterministic machine: each frame changes RAM from the frame number and the keys it sees.
struct Machine {
    // Number of completed frames. run_frame() raises it before anything else, so the first frame a
    // new machine runs computes with 1, not 0.
    uint64_t frame = 0;
    // Rises on every successful load() and is not part of the checkpoint. Loading a machine's own
    // checkpoint therefore changes nothing else a recording compares, yet still shows the host
    // that the state was replaced.
    uint64_t epoch = 0;
    // Counts writes to `save`. load() replaces the save bytes without touching this count, since
    // the checkpoint does not carry it.
    uint64_t save_generation = 0;
    uint16_t keys = 0x3FF;
    std::vector<uint8_t> ram = std::vector<uint8_t>(4096, 0);
    // Reported as the region "call-stack" but left out of checkpoint(), so a load never repairs a
    // difference here. The tests rely on that to check how such a difference is reported.
    std::vector<uint8_t> stack = std::vector<uint8_t>(16, 0);
    std::vector<uint8_t> save = std::vector<uint8_t>(32, 0xFF);
    size_t checkpoint_padding = 0;  // extra checkpoint bytes, for budget tests
    // Counts the loads that succeeded, which lets a test tell a checkpoint that was loaded from
    // one that was merely verified.
    int loads = 0;

    // The result depends on nothing but the frame number, the keys and the present bytes, which is
    // what makes a replay comparable. Frame 1 with keys 0x3FF changes ram[13] by XOR with 0x06: 7
    // + 1023 is 1030, or 0x406, cut to its low byte.
    void run_frame() {
        ++frame;
        ram[(frame * 13) % ram.size()] ^= static_cast<uint8_t>(frame * 7 + keys);
        // The save changes on every fifth frame, so several fingerprints in a row share one save
        // hash. Frame 5 is the first to write, putting 5 into save[5].
        if (frame % 5 == 0) {
            save[frame % save.size()] = static_cast<uint8_t>(frame);
            ++save_generation;
        }
    }

    // Layout: 8 bytes of frame number, then RAM, then the save, then zero padding. With the
    // default sizes that is 8 + 4096 + 32 = 4136 bytes, the size the first S line is expected to
    // show. load() reads the same offsets, so the two must change together.
    std::vector<uint8_t> checkpoint() const {
        std::vector<uint8_t> out(8 + ram.size() + save.size() + checkpoint_padding, 0);
        std::memcpy(out.data(), &frame, 8);
        std::memcpy(out.data() + 8, ram.data(), ram.size());
        std::memcpy(out.data() + 8 + ram.size(), save.data(), save.size());
        return out;
    }

    bool load(const std::vector<uint8_t>& bytes) {
        // The size is checked before anything is copied, so a short checkpoint leaves the machine
        // as it was. Longer input is accepted because checkpoint_padding may have added bytes at
        // the end.
        if (bytes.size() < 8 + ram.size() + save.size()) return false;
        std::memcpy(&frame, bytes.data(), 8);
        std::memcpy(ram.data(), bytes.data() + 8, ram.size());
        std::memcpy(save.data(), bytes.data() + 8 + ram.size(), save.size());
        ++epoch;
        ++loads;
        return true;
    }

    // The callbacks hold `this`, so the machine must stay in place and outlive the
    // DiagnosticReplay that is given this host. The tests declare the machine before the replay
    // for that reason.
    DiagnosticReplayHost host() {
        DiagnosticReplayHost h;
        h.frame_counter = [this] { return frame; };
        h.state_epoch = [this] { return epoch; };
        h.save_checkpoint = [this](std::vector<uint8_t>& out, std::string&) {
            out = checkpoint();
            return true;
        };
        h.load_checkpoint = [this](const std::vector<uint8_t>& in, std::string& error) {
            if (load(in)) return true;
            error = "short checkpoint";
            return false;
        };
        // The first number follows the frame counter and the rest stay 0, so the text can be
        // predicted: at frame 0 it is "0 0 0 0 0", which the first segment shows after its "T ".
        h.timing_text = [this] { return std::to_string(frame * 280896) + " 0 0 0 0"; };
        // There is no timing to restore in this machine; the text is merely required not to be
        // empty.
        h.restore_timing = [](const std::string& text) { return !text.empty(); };
        h.regions = [this](std::vector<DiagnosticRegion>& out) {
            // The regions point straight into the vectors, so resizing `ram` or `stack` makes an
            // earlier list invalid. The last field is true for call-stack alone: a difference
            // there is noted as bookkeeping, while one in RAM is a divergence.
            out = {{"RAM", ram.data(), ram.size(), false}, {"call-stack", stack.data(), stack.size(), true}};
        };
        h.save_bytes = [this](std::vector<uint8_t>& out) { out = save; };
        h.save_generation = [this] { return save_generation; };
        h.capture_input = [this](kelvarune::DiagnosticFrameInput& in) { in.keys = keys; };
        h.apply_input = [this](const kelvarune::DiagnosticFrameInput& in) { keys = in.keys; };
        // run_frame() is a plain call that returns by itself, so there is nothing to unwind here.
        h.request_unwind = [] {};
        // Fixed text, so that the N line of a segment can be compared exactly as "N 1a 2b".
        h.active_keys = [] { return std::string("1a 2b"); };
        h.adopt_parked = [] { return std::string(); };
        return h;
    }
};

// Line feeds are dropped, and a file that cannot be opened gives an empty vector rather than an
// error. Callers check the size before they index the result.
std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The identity fields are fixed because they come back word for word in the BUILD and ROM lines,
// and playback compares them with the recorded ones. Recording and playing with this same
// configuration therefore gives no build warning.
DiagnosticReplayConfig config_in(const kvtest::ScratchDir& dir) {
    DiagnosticReplayConfig c;
    c.directory = dir.file("replays");
    c.app_name = "test";
    c.rom_sha1 = "0123456789abcdef0123456789abcdef01234567";
    c.engine_revision = "aaaaaaaaaaaa";
    c.executable_hash = "bbbbbbbbbbbbbbbb";
    c.title = "Test Game";
    return c;
}

// Some segment before `last` ends with a G line and the next one begins with a 'C' checkpoint.
bool recording_continued_after_a_gap(const std::string& stem, uint32_t last) {
    // Compares neighbouring pairs, (1, 2) up to (last - 1, last). A segment that no longer exists
    // reads as empty and its pairs are passed over; with `last` at 1 there is no pair and the
    // answer is false.
    for (uint32_t n = 1; n < last; ++n) {
        const std::vector<std::string> a = read_lines(kelvarune::debug::replay_segment_path(stem, n));
        const std::vector<std::string> b = read_lines(kelvarune::debug::replay_segment_path(stem, n + 1));
        // Index 4 is the S line that follows the four header lines, and its last character is the
        // kind of checkpoint.
        if (!a.empty() && a.back() == "G" && b.size() > 4 && b[4].back() == 'C') return true;
    }
    return false;
}

// The session's frame boundary: the frame that ended, then the one that begins.
void boundary(DiagnosticReplay& r, char at = 'h') {
    r.frame_end();
    r.frame_begin(at);
}

// Records `frames` frames with keys changing on the way, and ends the session.
std::string record(const kvtest::ScratchDir& dir, Machine& m, int frames, DiagnosticReplayConfig c = {}) {
    // A default configuration has no directory and is replaced by the usual one, so a caller
    // passing its own must set the directory.
    if (c.directory.empty()) c = config_in(dir);
    DiagnosticReplay r;
    EXPECT_TRUE(r.start_recording(c, m.host()));
    // The keys go 0x3FF, 0x3FE, 0x3FD and round again, so neighbouring frames see different input
    // and a replay that applied the wrong frame's keys would compute different RAM.
    for (int i = 0; i < frames; ++i) {
        m.keys = static_cast<uint16_t>(0x3FF ^ (i % 3));  // what the frame that begins now reads
        boundary(r);
        m.run_frame();
    }
    boundary(r);
    r.shutdown();
    return r.stem;
}

// A recording made with its messages kept off the test's output.
std::string quiet_record(const kvtest::ScratchDir& dir, int frames) {
    Machine m;
    // Google Test allows one stderr capture at a time, so this must not be called while the caller
    // is capturing.
    testing::internal::CaptureStderr();
    const std::string stem = record(dir, m, frames);
    testing::internal::GetCapturedStderr();
    return stem;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The outcome copied out of a DiagnosticReplay, which is gone by the time a test looks at it.
// play() fills the fields by position, so their order must match its return statement.
struct PlaybackRun {
    bool started, finished, failed;
    uint64_t matched;
    std::string err;
};

// Runs with the scratch folder as the working folder, where a divergence leaves its state file.
class InFolder {
public:
    explicit InFolder(const std::string& dir) : old_(std::filesystem::current_path()) {
        // The working folder belongs to the whole process, so every thread sees the change until
        // the destructor puts the old one back.
        std::filesystem::current_path(dir);
    }
    ~InFolder() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

// Plays a recording back on `m` until it finishes or fails (or `frames` boundaries pass).
PlaybackRun play(const kvtest::ScratchDir& dir, const std::string& path, Machine& m, int frames = 2000,
                 void (*before_frame)(Machine&) = nullptr) {
    const InFolder in(dir.path());
    testing::internal::CaptureStderr();
    DiagnosticReplay r;
    // When playback does not start, the loop below is skipped and both `finished` and `failed` are
    // returned as the replay left them.
    const bool started = r.start_playback(path, config_in(dir), m.host());
    // The limit on frames keeps a replay that never reaches an end from running for ever; such a
    // run returns with neither flag set, which the callers' checks catch.
    for (int i = 0; started && i < frames && !r.finished && !r.failed; ++i) {
        boundary(r);
        // The boundary itself can finish or fail the replay. Running another frame then would move
        // the machine past the recorded end, or past the state that diverged.
        if (r.finished || r.failed) break;
        // Called after the boundary has applied the recorded input and before the frame runs, so
        // whatever it changes is first seen in the fingerprint at the next boundary.
        if (before_frame) before_frame(m);
        m.run_frame();
    }
    // shutdown() comes before the captured text is taken, so that its messages are part of `err`.
    r.shutdown();
    return {started, r.finished, r.failed, r.frames_matched, testing::internal::GetCapturedStderr()};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(DiagnosticRecording, FirstSegmentStartsWithHeaderCheckpointKeysAndInput) {
    kvtest::ScratchDir dir;
    Machine m;
    testing::internal::CaptureStderr();
    const std::string stem = record(dir, m, 3);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = read_lines(kelvarune::debug::replay_segment_path(stem, 1));
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[0], "KELVARUNE-REPLAY 1");
    EXPECT_EQ(lines[1], "BUILD aaaaaaaaaaaa bbbbbbbbbbbbbbbb Test Game");
    EXPECT_EQ(lines[2], "ROM 0123456789abcdef0123456789abcdef01234567");
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("SEGMENT 1 [0-9]+")));
    // Reads as frame 0, 4136 bytes, a 16-digit hash and kind 'C'. The size is the 8-byte frame
    // number plus 4096 bytes of RAM and 32 of save.
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("S 0 4136 [0-9a-f]{16} C"))) << lines[4];
    EXPECT_EQ(lines[5], "T 0 0 0 0 0");
    EXPECT_EQ(lines[6], "N 1a 2b");
    EXPECT_EQ(lines[7], "I 0 03ff 0 -1 -9223372036854775808 240 160 0 0 0 0 h");
    // The three hashes stand for RAM, call-stack and save, with the save last. H carries the count
    // of completed frames, so the frame begun by "I 0" is closed by "H 1".
    EXPECT_TRUE(std::regex_match(lines[8], std::regex("H 1( [0-9a-f]{16}){3}"))) << lines[8];
    // The second pass of record() sets 0x3FF ^ 1, which is 03fe, before the boundary that writes
    // this line.
    EXPECT_EQ(lines[9], "I 1 03fe 0 -1 -9223372036854775808 240 160 0 0 0 0 h");
    EXPECT_EQ(lines.back(), "E 3");
    EXPECT_TRUE(std::regex_match(stem, std::regex(".*/replays/test-([0-9]{8}-[0-9]{6}|session)-[0-9]+")));
    // The save hash repeats while the save chip does not change.
    EXPECT_EQ(lines[8].substr(lines[8].size() - 16), lines[10].substr(lines[10].size() - 16));
    std::regex recording("\\[kelvarune:diagnostics\\] recording .*-000001\\.replay \\(background writer; up to one "
                         "hour, 256 MiB checkpoint budget;.*\\n");
    EXPECT_TRUE(std::regex_search(err, recording)) << err;
    EXPECT_TRUE(contains(err, "replay saved: " + stem + "-*.replay (segments 1..1, gaps=0)")) << err;
}

TEST(DiagnosticRecording, SegmentsRollEvery600FramesAndOnStateLoads) {
    kvtest::ScratchDir dir;
    Machine m;
    DiagnosticReplay r;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(r.start_recording(config_in(dir), m.host()));
    for (int i = 0; i < 602; ++i) {
        boundary(r);
        m.run_frame();
        // run_frame() has already returned, so the counter stands at 101. The machine loads its
        // own checkpoint: RAM, save and frame stay the same and the raised epoch is what tells the
        // recorder of the load.
        if (i == 100) m.load(m.checkpoint());  // a state load while frame 100 runs
    }
    boundary(r);
    r.shutdown();
    testing::internal::GetCapturedStderr();
    const std::vector<std::string> one = read_lines(kelvarune::debug::replay_segment_path(r.stem, 1));
    const std::vector<std::string> two = read_lines(kelvarune::debug::replay_segment_path(r.stem, 2));
    // Index of the first line that starts with `prefix`, or -1 when there is none.
    auto find = [](const std::vector<std::string>& lines, const std::string& prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    };
    const int x = find(one, "X ");
    ASSERT_GE(x, 0);
    // Frames are counted from 0, so the frame begun as 100 ends with the counter at 101. The X
    // line is followed by a checkpoint of kind 'R', its timing line and then the input of frame
    // 101.
    EXPECT_EQ(one[x], "X 101");
    EXPECT_EQ(one[x + 1].substr(one[x + 1].size() - 1), "R");  // the next frame restarts from a checkpoint
    EXPECT_EQ(one[x + 2].rfind("T ", 0), 0u);
    EXPECT_EQ(one[x + 3].rfind("I 101 ", 0), 0u);
    ASSERT_GE(two.size(), 8u);
    EXPECT_EQ(two[3].rfind("SEGMENT 2 ", 0), 0u);
    EXPECT_EQ(two[4].substr(two[4].size() - 1), "C");
    // Segment 1 holds the frames begun as 0 to 599, so the second one opens at 600. Its first
    // input is at index 7 again, after four header lines and the S, T and N lines.
    EXPECT_EQ(two[7].rfind("I 600 ", 0), 0u);
    EXPECT_EQ(two.back(), "E 602");
}

TEST(DiagnosticRecording, TheBudgetEvictsTheOldestSegmentsWithTheirSidecars) {
    kvtest::ScratchDir dir;
    std::ofstream(dir.file("game.toml")) << "x";
    Machine m;
    m.checkpoint_padding = 3u << 20;  // 3 MiB checkpoints
    DiagnosticReplayConfig c = config_in(dir);
    // 1201 frames begin segments at frames 0, 600 and 1200, each with a checkpoint slightly over 3
    // MiB. Two of them fit in 8 MiB and three do not, so exactly the first segment has to go.
    c.checkpoint_budget = 8u << 20;
    c.copy_sidecars = {{dir.file("game.toml"), ".game.toml"}};
    c.text_sidecars = {{"prog\n", ".args.txt"}};
    testing::internal::CaptureStderr();
    const std::string stem = record(dir, m, 1201, c);
    testing::internal::GetCapturedStderr();
    const std::string one = kelvarune::debug::replay_segment_path(stem, 1);
    // The empty suffix is the segment file itself. Each segment has its own set of sidecars, and
    // all of them must leave together with it.
    for (const char* suffix : {"", ".state", ".game.toml", ".args.txt"}) {
        EXPECT_FALSE(std::ifstream(one + suffix).good()) << suffix;
        EXPECT_TRUE(std::ifstream(kelvarune::debug::replay_segment_path(stem, 2) + suffix).good()) << suffix;
        EXPECT_TRUE(std::ifstream(kelvarune::debug::replay_segment_path(stem, 3) + suffix).good()) << suffix;
    }
}

TEST(DiagnosticRecording, ABoundaryWithoutACompletedFrameWritesNothing) {
    kvtest::ScratchDir dir;
    Machine m;
    DiagnosticReplay r;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(r.start_recording(config_in(dir), m.host()));
    boundary(r);
    m.run_frame();
    boundary(r);
    EXPECT_TRUE(r.repeated_boundary());  // no frame completed since
    r.frame_end();
    r.frame_begin('l');  // skipped: no second I line for frame 1
    m.run_frame();
    boundary(r);
    r.shutdown();
    testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = read_lines(kelvarune::debug::replay_segment_path(r.stem, 1));
    std::vector<std::string> records;
    for (size_t i = 7; i < lines.size(); ++i) records.push_back(lines[i].substr(0, 3));
    EXPECT_EQ(records, (std::vector<std::string>{"I 0", "H 1", "I 1", "H 2", "I 2", "E 2"}));
    EXPECT_FALSE(r.repeated_boundary());
}

TEST(DiagnosticRecording, ACheckpointFailureStopsRecording) {
    kvtest::ScratchDir dir;
    Machine m;
    DiagnosticReplayHost host = m.host();
    host.save_checkpoint = [](std::vector<uint8_t>&, std::string& error) {
        error = "bus busy";
        return false;
    };
    DiagnosticReplay r;
    testing::internal::CaptureStderr();
    // Starting succeeds even with this host: the checkpoint is first asked for at the boundary
    // below, and that is where the recording ends.
    ASSERT_TRUE(r.start_recording(config_in(dir), host));
    boundary(r);
    EXPECT_FALSE(r.recording);
    r.shutdown();
    EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(),
                         "[kelvarune:diagnostics] replay capture stopped: cannot serialize machine checkpoint: bus busy\n"));
}

TEST(DiagnosticRecording, AnUnwritableDirectoryFallsBackToTheTemporaryFolder) {
    kvtest::ScratchDir dir;
    kvtest::ScratchDir temp;
    const char* old_tmpdir = std::getenv("TMPDIR");
    // Copied before setenv(), which may invalidate the pointer that getenv() returned.
    const std::string saved = old_tmpdir ? old_tmpdir : "";
    setenv("TMPDIR", temp.path().c_str(), 1);
    std::ofstream(dir.file("file")) << "x";
    Machine m;
    DiagnosticReplayConfig c = config_in(dir);
    c.directory = dir.file("file") + "/replays";  // under a regular file: cannot be created
    DiagnosticReplay r;
    ASSERT_TRUE(r.start_recording(c, m.host()));
    EXPECT_EQ(r.directory_used.find(dir.path()), std::string::npos) << r.directory_used;
    EXPECT_EQ(r.directory_used, temp.file("test/replays"));
    // A variable that was not set is removed again rather than left empty, since the two are
    // different to later code that reads it.
    if (old_tmpdir) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

// A disk slower than the game: frames are lost as gaps, each reported at powers of two, and the
// recording goes on from new checkpoints; a gap still owed at the end is written before the E line.
TEST(DiagnosticRecording, ASlowDiskLeavesGapsAndTheRecordingGoesOn) {
    kvtest::ScratchDir dir;
    // Slows the writer by 10 ms while the game loop below waits about 1 ms a frame, so the queue
    // fills. It is set just around start_recording(), so recorders started later in this process
    // are not slowed.
    setenv("KELVARUNE_DIAGNOSTICS_TEST_WRITER_DELAY_US", "10000", 1);
    Machine m;
    m.ram.assign(6u << 20, 0);  // six frames fill the queue
    DiagnosticReplay r;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(r.start_recording(config_in(dir), m.host()));
    unsetenv("KELVARUNE_DIAGNOSTICS_TEST_WRITER_DELAY_US");
    // Stopping needs both conditions: nine gaps, so that the reports at 1, 2, 4 and 8 have all
    // been due, and a gap still pending, so that shutdown() has one left to write. The fixed limit
    // ends the loop if that never happens.
    for (int i = 0; i < 20000 && !(r.gaps >= 9 && r.gap_pending); ++i) {
        boundary(r);
        m.run_frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the game's pace, faster than the disk
    }
    ASSERT_GE(r.gaps, 9u);
    ASSERT_TRUE(r.gap_pending);
    // Read before shutdown(), as the segment in which the pending gap has to appear.
    const uint32_t last = r.segment;
    r.shutdown();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "replay resumes with a new checkpoint"), 4u) << err;  // gaps 1, 2, 4 and 8
    EXPECT_TRUE(contains(err, "(gaps=8)\n")) << err;
    EXPECT_FALSE(contains(err, "(gaps=3)")) << err;
    const std::vector<std::string> lines = read_lines(kelvarune::debug::replay_segment_path(r.stem, last));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "G");
    // The end record carries the machine's own counter, which includes the frames lost in gaps.
    EXPECT_EQ(lines.back(), "E " + std::to_string(m.frame));
    EXPECT_TRUE(recording_continued_after_a_gap(r.stem, last));
}

// The recorder's writer hashes the executable itself: while that hash is held back, frames go on
// being recorded on this thread, and once it comes the segments hold the bytes they would have
// held with the hash known from the start.
TEST(DiagnosticRecording, FramesGoOnWhileTheWriterHashesTheExecutable) {
    kvtest::ScratchDir known_dir, late_dir;
    Machine known_machine, late_machine;
    // The reference recording, made with the hash in its configuration. Its key pattern and its
    // 650 frames are repeated by the late recording below, and the comparison line by line depends
    // on that.
    const std::string known = [&] {
        testing::internal::CaptureStderr();
        const std::string stem = record(known_dir, known_machine, 650);
        testing::internal::GetCapturedStderr();
        return stem;
    }();
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> hashes{0};
    DiagnosticReplayConfig c = config_in(late_dir);
    // With the hash empty, the recorder has to ask executable_hash_source for it.
    c.executable_hash.clear();
    // Blocks the thread that calls it until `release` is set. It refers to locals declared before
    // `r`, so they are still alive when `r` is destroyed.
    c.executable_hash_source = [&] {
        released.wait();
        ++hashes;
        return std::string("bbbbbbbbbbbbbbbb");
    };
    DiagnosticReplay r;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(r.start_recording(c, late_machine.host()));
    for (int i = 0; i < 650; ++i) {
        late_machine.keys = static_cast<uint16_t>(0x3FF ^ (i % 3));
        boundary(r);
        late_machine.run_frame();
    }
    boundary(r);
    // 650 frames pass the roll at frame 600, so two segments have been begun. If recording waited
    // for the hash on this thread, the loop above would never have ended, since the release comes
    // after it.
    EXPECT_EQ(r.segment, 2u);  // both segments begun while the hash is still held
    EXPECT_EQ(r.gaps, 0u);
    EXPECT_EQ(hashes.load(), 0);
    // Must come before shutdown(): the writer would otherwise stay blocked in released.wait() and
    // the headers could not get their hash.
    release.set_value();
    r.shutdown();
    testing::internal::GetCapturedStderr();
    // One computation serves both segments.
    EXPECT_EQ(hashes.load(), 1);
    for (uint32_t n : {1u, 2u}) {
        std::vector<std::string> want = read_lines(kelvarune::debug::replay_segment_path(known, n));
        std::vector<std::string> got = read_lines(kelvarune::debug::replay_segment_path(r.stem, n));
        ASSERT_GE(want.size(), 4u);
        ASSERT_EQ(got.size(), want.size()) << n;
        EXPECT_EQ(got[1], "BUILD aaaaaaaaaaaa bbbbbbbbbbbbbbbb Test Game");
        // Cuts the last field of the SEGMENT line, so "SEGMENT 1 <time>" becomes "SEGMENT 1" on
        // both sides. It is the one field that may differ between the two recordings.
        want[3] = want[3].substr(0, want[3].rfind(' '));  // the time it was written
        got[3] = got[3].substr(0, got[3].rfind(' '));
        EXPECT_EQ(got, want) << "segment " << n;
    }
    Machine fresh;
    const PlaybackRun run = play(late_dir, kelvarune::debug::replay_segment_path(r.stem, 1), fresh);
    EXPECT_TRUE(run.finished) << run.err;
    // The hash that came late equals the one in config_in(), so playback finds the same BUILD and
    // has nothing to warn about.
    EXPECT_FALSE(contains(run.err, "WARNING")) << run.err;
    // Playback computes a late hash before it compares the build line.
    DiagnosticReplayConfig other = config_in(late_dir);
    other.executable_hash.clear();
    other.executable_hash_source = [] { return std::string("cccccccccccccccc"); };
    const InFolder in(late_dir.path());
    DiagnosticReplay p;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(p.start_playback(kelvarune::debug::replay_segment_path(r.stem, 1), other, fresh.host()));
    p.shutdown();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(contains(err, "replaying with BUILD aaaaaaaaaaaa cccccccccccccccc")) << err;
}

TEST(DiagnosticPlayback, AReplayOfTheSameMachineMatches) {
    kvtest::ScratchDir dir;
    const std::string stem = quiet_record(dir, 650);
    Machine fresh;
    fresh.frame = 77;  // the first checkpoint puts it in the recorded state
    const PlaybackRun run = play(dir, kelvarune::debug::replay_segment_path(stem, 1), fresh);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.finished) << run.err;
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.matched, 650u);
    EXPECT_TRUE(contains(run.err, "replay synchronized to checkpoint (segment 1, frame 0)")) << run.err;
    EXPECT_TRUE(contains(run.err, "replay MATCHED: all 650 recorded frames reproduced bit-identically; the session "
                                  "ended normally\n"))
        << run.err;
    EXPECT_EQ(fresh.loads, 1);  // segment 2's 'C' checkpoint is verified, not loaded
}

TEST(DiagnosticPlayback, PlaybackCanStartAtALaterSegment) {
    kvtest::ScratchDir dir;
    const std::string stem = quiet_record(dir, 650);
    Machine fresh;
    const PlaybackRun run = play(dir, kelvarune::debug::replay_segment_path(stem, 2), fresh);
    EXPECT_TRUE(run.finished) << run.err;
    // Segment 2 begins at frame 600, which leaves 50 of the 650 frames to compare.
    EXPECT_EQ(run.matched, 50u);
    EXPECT_TRUE(contains(run.err, "replay synchronized to checkpoint (segment 2, frame 600)")) << run.err;
}

// Flips a bit of RAM and leaves the keys alone. Frame 1 itself changes ram[13], so the flip in
// ram[7] is still there when the first fingerprint is compared.
void press_a(Machine& m) { m.ram[7] ^= 1; }

TEST(DiagnosticPlayback, TheFirstDifferentFrameStopsTheReplay) {
    kvtest::ScratchDir dir;
    const std::string stem = quiet_record(dir, 20);
    Machine fresh;
    const PlaybackRun run = play(dir, kelvarune::debug::replay_segment_path(stem, 1), fresh, 2000, press_a);
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.matched, 0u);
    EXPECT_TRUE(contains(run.err, "FIRST DIVERGENCE after recorded frame 1 (machine frame 1, 0 frames matched; last "
                                  "checkpoint segment 1 frame 0): RAM=DIFFERS call-stack=match save=match\n"))
        << run.err;
    EXPECT_TRUE(contains(run.err, "replay FAILED at frame 1: checkpoint mismatch\n")) << run.err;
    EXPECT_TRUE(contains(run.err, "saved the divergent machine to replay-divergence.state")) << run.err;
    EXPECT_TRUE(std::ifstream(dir.file("replay-divergence.state")).good());
}

// Flips a byte that no frame and no checkpoint touches, so the difference comes and goes: stack[0]
// is 1 after odd frames and back to the recorded 0 after even ones.
void touch_stack(Machine& m) { m.stack[0] ^= 1; }

TEST(DiagnosticPlayback, BookkeepingDifferencesAreNotedNotDivergent) {
    kvtest::ScratchDir dir;
    const std::string stem = quiet_record(dir, 10);
    Machine fresh;
    const PlaybackRun run = play(dir, kelvarune::debug::replay_segment_path(stem, 1), fresh, 2000, touch_stack);
    EXPECT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.matched, 10u);
    // Over ten frames the stack differs after frames 1, 3, 5, 7 and 9, but three notes are
    // expected, not five: the reports are limited while the comparison goes on to the end.
    EXPECT_EQ(count_of(run.err, "host bookkeeping differs (call-stack)"), 3u);
}

// Rewrites segment 1 of a recording with `edit` applied to its lines.
void edit_segment(const std::string& stem, void (*edit)(std::vector<std::string>&)) {
    const std::string path = kelvarune::debug::replay_segment_path(stem, 1);
    // The file is read whole before it is opened again for writing, because opening it with trunc
    // empties it. The .state sidecar is left as recorded.
    std::vector<std::string> lines = read_lines(path);
    edit(lines);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\n";
}

struct EditCase {
    const char* name;
    void (*edit)(std::vector<std::string>&);
    // Whether the replay should reach its end. The test expects `failed` to be the opposite, so
    // each case must end in exactly one of the two ways.
    bool finished;
    const char* message;
};

// The edits work on a four-frame recording of 17 lines: header 0 to 3, S, T and N at 4 to 6, "I 0"
// at 7, "H 1" at 8, up to "H 4", "I 4" and "E 4". Dropping two lines ends on a whole frame and
// still matches; dropping one leaves "I 4" without its fingerprint and fails. 17 characters are
// one space and one hash. In the S line the hash starts 18 characters from the end, before " C".
const EditCase kEdits[] = {
    {"no end line", [](std::vector<std::string>& l) { l.resize(l.size() - 2); }, true,
     "replay MATCHED: all 4 recorded frames reproduced bit-identically (last segment 1); the recording has no end "
     "record: the session was killed or crashed, it did not end normally\n"},
    {"killed in a frame", [](std::vector<std::string>& l) { l.pop_back(); }, false,
     "replay FAILED at frame 5: INCOMPLETE: the final recorded input has no fingerprint"},
    {"layout", [](std::vector<std::string>& l) { l[8] = l[8].substr(0, l[8].size() - 17); }, false,
     "fingerprint layout differs from this build (2 recorded regions, 3 here)"},
    {"other build", [](std::vector<std::string>& l) { l[1] = "BUILD 000000000000 cccccccccccccccc Test Game"; }, true,
     "WARNING: recorded BUILD 000000000000 cccccccccccccccc Test Game; replaying with BUILD aaaaaaaaaaaa "
     "bbbbbbbbbbbbbbbb. A divergence may be a build difference.\n"},
    {"other ROM", [](std::vector<std::string>& l) { l[2] = "ROM ffff"; }, false,
     "recorded ROM ffff differs from the loaded ROM 0123456789abcdef0123456789abcdef01234567"},
    {"bad header", [](std::vector<std::string>& l) { l[0] = "KELVARUNE-REPLAY 2"; }, false,
     "invalid or truncated replay header in "},
    {"bad input", [](std::vector<std::string>& l) { l[7] = "I 0 03ff 0 -1 0 241 160 0 0 0 0 h"; }, false,
     "invalid input record: I 0 03ff 0 -1 0 241 160 0 0 0 0 h"},
    {"other boundary", [](std::vector<std::string>& l) { l[9].back() = 'l'; }, true, "replay MATCHED"},
    {"no checkpoint", [](std::vector<std::string>& l) { l.erase(l.begin() + 4, l.begin() + 6); }, false,
     "segment 1 does not begin with a machine checkpoint"},
    {"damaged checkpoint", [](std::vector<std::string>& l) { l[4].replace(l[4].size() - 18, 4, "0000"); }, false,
     "missing or damaged machine checkpoint in segment 1"},
    {"unknown record", [](std::vector<std::string>& l) { l.insert(l.begin() + 7, "Q 1"); }, false,
     "unexpected record: Q 1"},
};

class DiagnosticPlaybackEdits : public testing::TestWithParam<EditCase> {};

TEST_P(DiagnosticPlaybackEdits, EndsAsTheRecordingSays) {
    const EditCase& c = GetParam();
    kvtest::ScratchDir dir;
    const std::string stem = quiet_record(dir, 4);
    edit_segment(stem, c.edit);
    Machine fresh;
    const PlaybackRun run = play(dir, kelvarune::debug::replay_segment_path(stem, 1), fresh);
    EXPECT_EQ(run.finished, c.finished) << run.err;
    EXPECT_EQ(run.failed, !c.finished) << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Recordings, DiagnosticPlaybackEdits, testing::ValuesIn(kEdits),
                         [](const testing::TestParamInfo<EditCase>& info) {
                             std::string name = info.param.name;
                             // Google Test builds the test's name from this, and spaces are not
                             // allowed in it: "no end line" becomes "no_end_line". The case names
                             // must also stay distinct.
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

// Records `frames` frames, with a state load while frame 100 runs when there are enough of them.
std::string quiet_record_with_load(const kvtest::ScratchDir& dir, int frames) {
    Machine m;
    DiagnosticReplay r;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(r.start_recording(config_in(dir), m.host()));
    for (int i = 0; i < frames; ++i) {
        m.keys = static_cast<uint16_t>(0x3FF ^ (i % 3));
        boundary(r);
        m.run_frame();
        // Reloading its own state leaves the machine computing the same frames as before, so the
        // recording differs from a plain one by the X line and the 'R' checkpoint.
        if (i == 100) m.load(m.checkpoint());
    }
    boundary(r);
    r.shutdown();
    testing::internal::GetCapturedStderr();
    return r.stem;
}

void rewrite_lines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\n";
}

// Lines [from, to) of segment `n` taken out; a `to` of 0 cuts the rest.
void cut_lines(const std::string& stem, uint32_t n, size_t from, size_t to) {
    const std::string path = kelvarune::debug::replay_segment_path(stem, n);
    std::vector<std::string> lines = read_lines(path);
    // The indexes must lie within the file, as erase() does not check them. `to` is the first line
    // that is kept.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(from),
                to == 0 ? lines.end() : lines.begin() + static_cast<std::ptrdiff_t>(to));
    rewrite_lines(path, lines);
}

// The checkpoint file goes too, so that nothing of segment `n` is left. Recordings made with
// config_in() have no other sidecars.
void remove_segment(const std::string& stem, uint32_t n) {
    const std::string path = kelvarune::debug::replay_segment_path(stem, n);
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".state");
}

// Header 4 lines, then S, T and N; each frame is an I and an H line.
constexpr size_t kFirstFrameLine = 7;
size_t frame_line(size_t frame) { return kFirstFrameLine + 2 * frame; }

struct CutCase {
    const char* name;
    int frames;
    void (*cut)(const std::string& stem);
    const char* message;
};

const CutCase kCuts[] = {
    {"first segment cut to its header", 650, [](const std::string& s) { cut_lines(s, 1, 4, 0); },
     "segment 1 is cut short: it holds 0 of its 600 recorded frames"},
    {"first segment cut after 300 frames", 650, [](const std::string& s) { cut_lines(s, 1, frame_line(300), 0); },
     "segment 1 is cut short: it holds 300 of its 600 recorded frames"},
    {"missing middle segment", 1250, [](const std::string& s) { remove_segment(s, 2); },
     "segment 2 of the recording is missing (segment 3 follows on disk)"},
    {"missing middle segment after an unfinished frame", 1250,
     [](const std::string& s) {
         remove_segment(s, 2);
         cut_lines(s, 1, frame_line(599) + 1, 0);
     },
     "segment 2 of the recording is missing (segment 3 follows on disk)"},
    {"segment put in the place of another", 1250,
     [](const std::string& s) {
         // Segment 3 is moved with its checkpoint under the name of segment 2, so the files are
         // whole and the number in the SEGMENT line is what gives the exchange away.
         remove_segment(s, 2);
         for (const char* suffix : {"", ".state"}) {
             std::filesystem::rename(kelvarune::debug::replay_segment_path(s, 3) + suffix,
                                     kelvarune::debug::replay_segment_path(s, 2) + suffix);
         }
     },
     "-000002.replay holds the header of segment 3"},
    {"frames cut from a segment", 20, [](const std::string& s) { cut_lines(s, 1, frame_line(6), frame_line(9)); },
     "recorded frames 6 to 8 are missing before segment 1 goes on at frame 9"},
    {"frames cut before the end record", 20,
     [](const std::string& s) { cut_lines(s, 1, frame_line(11), frame_line(20) + 1); },
     "the recording ends at frame 20 but its recorded frames stop at frame 11"},
};

TEST(DiagnosticPlayback, TheCheckpointOfAStateLoadMustBeThere) {
    kvtest::ScratchDir dir;
    const std::string stem = quiet_record_with_load(dir, 150);
    const std::vector<std::string> lines = read_lines(kelvarune::debug::replay_segment_path(stem, 1));
    // The search starts at the first frame, past the checkpoint that opens the segment, so the S
    // line it finds is the one written after the state load.
    size_t at = kFirstFrameLine;
    while (at < lines.size() && lines[at].rfind("S ", 0) != 0) ++at;
    ASSERT_LT(at, lines.size());
    cut_lines(stem, 1, at, at + 2);  // the 'R' checkpoint and its timing line
    Machine fresh;
    const PlaybackRun run = play(dir, kelvarune::debug::replay_segment_path(stem, 1), fresh);
    EXPECT_TRUE(run.failed) << run.err;
    EXPECT_TRUE(contains(run.err, "the checkpoint of the state that replaced frame 101 is missing from segment 1"))
        << run.err;
}

// A recording with parts missing fails and says what is missing, rather than matching the rest.
class DiagnosticPlaybackCuts : public testing::TestWithParam<CutCase> {};

TEST_P(DiagnosticPlaybackCuts, MissingRecordedDataFailsTheReplay) {
    const CutCase& c = GetParam();
    kvtest::ScratchDir dir;
    const std::string stem = quiet_record(dir, c.frames);
    c.cut(stem);
    Machine fresh;
    const PlaybackRun run = play(dir, kelvarune::debug::replay_segment_path(stem, 1), fresh);
    // The frames that are left would all reproduce, so a replay that simply compared what it found
    // would report a match.
    EXPECT_TRUE(run.failed) << run.err;
    EXPECT_FALSE(run.finished) << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Recordings, DiagnosticPlaybackCuts, testing::ValuesIn(kCuts),
                         [](const testing::TestParamInfo<CutCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST(DiagnosticPlayback, WholeRecordingsWithStateLoadsAndSeveralSegmentsMatch) {
    // 150 frames keep the state load inside a single segment; 1250 add two segment changes after
    // it.
    for (int frames : {150, 1250}) {
        kvtest::ScratchDir dir;
        const std::string stem = quiet_record_with_load(dir, frames);
        Machine fresh;
        const PlaybackRun run = play(dir, kelvarune::debug::replay_segment_path(stem, 1), fresh, 3000);
        EXPECT_TRUE(run.finished) << frames << run.err;
        EXPECT_EQ(run.matched, static_cast<uint64_t>(frames - 1)) << run.err;  // the loaded frame is not compared
        EXPECT_TRUE(contains(run.err, "the session ended normally")) << run.err;
    }
}

// A FIFO in a recording's place is refused at once; without the check playback would block in
// the open. A writer opened on the FIFO after the time pairs with the blocked open and releases it.
TEST(DiagnosticPlayback, AFifoInARecordingIsRefusedWithoutWaiting) {
    struct Case {
        const char* name;
        uint32_t segment;
        const char* suffix;
    };
    const Case cases[] = {{"first checkpoint file", 1, ".state"}, {"later segment", 2, ""},
                          {"later checkpoint file", 2, ".state"}};
    for (const Case& c : cases) {
        kvtest::ScratchDir dir;
        const std::string stem = quiet_record(dir, 650);
        const std::string fifo = kelvarune::debug::replay_segment_path(stem, c.segment) + c.suffix;
        // mkfifo() fails when the name exists, so the recorded file is removed first.
        std::filesystem::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << c.name;
        // Playback runs on another thread so that this one can give up on it after a time. The
        // lambda uses `dir`, `stem` and `fifo` by reference, so it must have ended before this
        // pass of the loop does.
        auto run = std::async(std::launch::async, [&] {
            Machine fresh;
            return play(dir, kelvarune::debug::replay_segment_path(stem, 1), fresh);
        });
        if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            if (fd >= 0) ::close(fd);
            run.wait();
            ADD_FAILURE() << c.name << ": playback waited on the FIFO";
            continue;
        }
        const PlaybackRun r = run.get();
        // The refusal may come while playback starts or later, when the replay reaches the file,
        // so either outcome is accepted.
        EXPECT_TRUE(r.failed || !r.started) << c.name << r.err;
        EXPECT_FALSE(r.finished) << c.name << r.err;
        EXPECT_TRUE(contains(r.err, fifo + " is not a regular file")) << c.name << r.err;
    }
}

TEST(DiagnosticPlayback, PathsMustNameASegment) {
    kvtest::ScratchDir dir;
    // The number must have exactly six digits and the name must end in ".replay": one digit, seven
    // digits and an added ".txt" are each refused before playback starts.
    for (const char* name : {"a-3.replay", "a-0000003.replay", "a-000003.replay.txt"}) {
        Machine m;
        const PlaybackRun run = play(dir, dir.file(name), m);
        EXPECT_FALSE(run.started) << name;
        EXPECT_TRUE(contains(run.err, "replay path must name a <stem>-NNNNNN.replay segment")) << name << run.err;
    }
    Machine m;
    // A well-formed name with no file behind it is a different outcome: playback does not start,
    // but it neither counts as a failed replay nor prints anything.
    const PlaybackRun absent = play(dir, dir.file("a-000003.replay"), m);
    EXPECT_FALSE(absent.started);
    EXPECT_FALSE(absent.failed);
    EXPECT_EQ(absent.err, "");
}

}  // namespace
