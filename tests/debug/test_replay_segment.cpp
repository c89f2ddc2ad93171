// Names and line records of replay segments, and the recorder's settings and build identity.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <regex>

#include "debug/replay/diagnostic_replay.h"
#include "debug/replay/replay_segment.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kelvarune::debug;

// Pins the text that replay recording puts on disk and the inputs that decide whether and how it
// records. The first tests compare segment paths, the header and the line records with exact
// strings, so a change in spacing, digits or field order fails here. The settings tests write
// small ini files and check when the caller's fallback is used instead of the file. The last test
// checks the executable hash, the engine revision and the file hash, which turns into the word
// unknown when a file cannot be read.
TEST(ReplaySegment, NamesNumberSegmentsWithSixOrMoreDigits) {
    EXPECT_EQ(replay_segment_path("/r/app-x-7", 7), "/r/app-x-7-000007.replay");
    // Six digits are a minimum: a seventh is kept, not cut off.
    EXPECT_EQ(replay_segment_path("s", 1000000), "s-1000000.replay");
    EXPECT_EQ(replay_stem("/r", "app", "20261216-101500", 42), "/r/app-20261216-101500-42");
    // Without a time string the stem says session in its place.
    EXPECT_EQ(replay_stem("d", "app", nullptr, 7), "d/app-session-7");
    char buffer[32];
    const char* now = replay_local_time(buffer);
    // Stops here on null, since the regex match below would read through the pointer.
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(std::regex_match(now, std::regex("[0-9]{8}-[0-9]{6}"))) << now;
}

TEST(ReplaySegment, HeaderSaysUnknownForEmptyValues) {
    // The second and fourth values are empty and print as unknown, while the spaces in the name
    // pass through as they are.
    ReplaySegmentHeader h{"0123456789ab", "", "Thornvale (USA)", "", 3, -5};
    EXPECT_EQ(replay_header_text(h),
              "KELVARUNE-REPLAY 1\nBUILD 0123456789ab unknown Thornvale (USA)\nROM unknown\nSEGMENT 3 -5\n");
}

TEST(ReplaySegment, InputLines) {
    struct Case {
        kelvarune::DiagnosticFrameInput input;
        uint64_t frame;
        char boundary;
        const char* line;
    };
    kelvarune::DiagnosticFrameInput wide;
    wide.keys = 0x2a5;
    wide.gyro = -12;
    wide.solar = 200;
    wide.rtc_offset = 3600;
    wide.width = 400;
    wide.left = 80;
    wide.right = 80;
    // Printed as an unsigned 16-bit number, so -1 appears as 65535 in the expected line.
    wide.top = -1;
    kelvarune::DiagnosticFrameInput none_pressed_all;
    // Gives 0000, against 03ff for an input left at its defaults.
    none_pressed_all.keys = 0;
    const Case kCases[] = {
        {{}, 0, 'h', "I 0 03ff 0 -1 -9223372036854775808 240 160 0 0 0 0 h\n"},
        {wide, 18446744073709551615ull, 'l', "I 18446744073709551615 02a5 -12 200 3600 400 160 80 80 65535 0 l\n"},
        {none_pressed_all, 9, 'h', "I 9 0000 0 -1 -9223372036854775808 240 160 0 0 0 0 h\n"},
    };
    for (const Case& c : kCases) EXPECT_EQ(replay_input_line(c.frame, c.input, c.boundary), c.line);
    // The space after the letter stays even when the text is empty.
    EXPECT_EQ(replay_record_line('N', ""), "N \n");
    EXPECT_EQ(replay_record_line('O', "1f a0"), "O 1f a0\n");
    EXPECT_EQ(replay_frame_line('E', 601), "E 601\n");
    EXPECT_STREQ(kReplayGapLine, "G\n");
}

TEST(ReplaySettings, ReplayCaptureOfTheDiagnosticsSection) {
    struct Case {
        const char* text;
        bool fallback;
        bool want;
    };
    // Only the value 0 turns capture off; off and an empty value turn it on. Section names are
    // case-sensitive, the last of two equal keys wins, and a missing closing bracket is tolerated.
    // The fallback in each row is chosen so that a wrong reading changes the result.
    const Case kCases[] = {
        {"[Diagnostics]\nreplay_capture = 0\n", true, false},
        {"[Diagnostics]\nreplay_capture=off\n", false, true},
        {"[Diagnostics]\nreplay_capture =\n", false, true},
        {"[diagnostics]\nreplay_capture = 0\n", true, true},
        {"[Diagnostics]\n; replay_capture = 0\n# replay_capture = 0\n", true, true},
        {"[Diagnostics]\nreplay_capture = 0\nreplay_capture = 1\n", false, true},
        {"replay_capture = 0\n[Other]\nreplay_capture = 0\n", true, true},
        {"  [ Diagnostics ]  \r\n\treplay_capture\t=\t0\t\r\n", true, false},
        {"[Diagnostics\nreplay_capture = 0\n", true, false},
    };
    kvtest::ScratchDir dir;
    for (const Case& c : kCases) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the setting is read, and each row replaces the last.
        std::ofstream(dir.file("config.ini"), std::ios::binary) << c.text;
        EXPECT_EQ(kelvarune::diagnostic_replay_setting(dir.file("config.ini"), c.fallback), c.want) << c.text;
    }
    EXPECT_TRUE(kelvarune::diagnostic_replay_setting(dir.file("absent.ini"), true));
    EXPECT_FALSE(kelvarune::diagnostic_replay_setting(dir.file("absent.ini"), false));
}

// A FIFO in the settings file's place reads as no file, at once. A writer opened on it after the
// time releases a reader that waits in the open.
TEST(ReplaySettings, AFifoForTheSettingsFileGivesTheDefaultWithoutWaiting) {
    kvtest::ScratchDir dir;
    const std::string fifo = dir.file("config.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (bool fallback : {true, false}) {
        // launch::async forces a thread of its own; a deferred call would not start until waited
        // on, and wait_for would never report ready.
        auto read = std::async(std::launch::async, [&] { return kelvarune::diagnostic_replay_setting(fifo, fallback); });
        if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Opening the write end lets a blocked reader past its open, and closing it gives end
            // of file. Without this the wait below would hang.
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            if (fd >= 0) ::close(fd);
            read.wait();
            ADD_FAILURE() << "the setting waited on the FIFO";
            continue;
        }
        EXPECT_EQ(read.get(), fallback);
    }
}

TEST(ReplayIdentity, ExecutableHashAndRevision) {
    const std::string hash = kelvarune::diagnostic_executable_hash();
    EXPECT_TRUE(std::regex_match(hash, std::regex("[0-9a-f]{16}"))) << hash;
    EXPECT_EQ(kelvarune::diagnostic_executable_hash(), hash);
    EXPECT_TRUE(std::regex_match(kelvarune::diagnostic_engine_revision(), std::regex("[0-9a-f]{12}")));
    kvtest::ScratchDir dir;
    EXPECT_EQ(kelvarune::diagnostic_file_hash(dir.file("absent").c_str()), "unknown");
    EXPECT_EQ(kelvarune::diagnostic_file_hash(dir.path().c_str()), "unknown");  // a folder reads with an error
    EXPECT_EQ(kelvarune::diagnostic_file_hash(nullptr), "unknown");
    std::ofstream(dir.file("abc"), std::ios::binary) << "abc";
    // The same digits as the replay hash of these three bytes, so a file's hash can be compared
    // with hashes of memory.
    EXPECT_EQ(kelvarune::diagnostic_file_hash(dir.file("abc").c_str()), "4d406d7a5eb2181b");
}

}  // namespace
