// The present-cadence recorder driven by a scripted performance counter: summaries every 360
// presents over the latest 360, the CSV of the latest 16,384 presents, saturation and the
// missing compositor counter.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host/window/present_cadence.h"
#include "support/files/scratch_dir.h"

namespace {

using kelvarune::PresentCadence;

// Feeds PresentCadence made-up start and end times, so each expected figure can be worked out by
// hand, and compares its log lines and CSV rows as exact text. A test normally attaches a
// LogCapture, calls set_up with a path and the tick rate, records presents through run() or
// record(), and then calls write_file(). Without set_up the recorder stays off. At this rate ticks
// and microseconds are the same number.
constexpr uint64_t kFrequency = 1000000;  // one tick per microsecond

// Captures what the recorder prints.
struct LogCapture {
    LogCapture() : file(std::tmpfile()) {}
    ~LogCapture() { std::fclose(file); }
    // Returns the whole log from its start on each call. Reading on to the end of the file leaves
    // the stream in a state where the recorder may write again, so a test can look at the log
    // midway.
    std::string text() const {
        std::fflush(file);
        std::rewind(file);
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) out.append(buf, n);
        return out;
    }
    std::FILE* file;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Presents every 16,000 us (the first at `start`), each blocking `block_us`.
void run(PresentCadence& c, uint64_t count, uint64_t start = 5000, uint64_t block_us = 250, bool fullscreen = false) {
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t t0 = start + i * 16000;
        c.record(t0, t0 + block_us, fullscreen);
    }
}

TEST(PresentCadence, OffRecordsNothing) {
    kvtest::ScratchDir dir;
    PresentCadence c;
    LogCapture log;
    c.set_log(log.file);
    // Enough presents for two summaries if the recorder were on.
    run(c, 720);
    c.write_file();
    EXPECT_FALSE(c.on());
    EXPECT_EQ(c.count(), 0u);
    EXPECT_EQ(log.text(), "");
}

TEST(PresentCadence, SummaryEvery360PresentsOverTheLatest360) {
    PresentCadence c;
    LogCapture log;
    c.set_log(log.file);
    c.set_up("unused.csv", kFrequency);
    run(c, 359);
    EXPECT_EQ(log.text(), "");
    // The 360th present blocks longest; the gaps are 16 ms, so 62.50 presents per second.
    c.record(5000 + 359 * 16000, 5000 + 359 * 16000 + 9000, true);
    // Carries on the same 16 ms grid with shorter blocks, all fullscreen. Any present left over
    // from the first window would show, such as its 9000 us maximum.
    run(c, 360, 5000 + 360 * 16000, 100, true);
    const std::vector<std::string> l = lines(log.text());
    ASSERT_EQ(l.size(), 2u);
    // One long block in 360 moves the maximum but not the 95th percentile.
    EXPECT_EQ(l[0],
              "[present-cadence] n=360 fps=62.50 block_us p50=250 p95=250 max=9000 gap_us p50=16000 "
              "rdel{0:0 1:0 2:0 3:0 4:0 5+:0 na:360} dwm_hz=0.00 fs=1/360");
    EXPECT_EQ(l[1],
              "[present-cadence] n=720 fps=62.50 block_us p50=100 p95=100 max=100 gap_us p50=16000 "
              "rdel{0:0 1:0 2:0 3:0 4:0 5+:0 na:360} dwm_hz=0.00 fs=360/360");
}

TEST(PresentCadence, FileHoldsTheLatestPresentsFromTimeZero) {
    kvtest::ScratchDir dir;
    const std::string path = dir.file("cadence.csv");
    PresentCadence c;
    LogCapture log;
    c.set_log(log.file);
    c.set_up(path, kFrequency);
    run(c, 20000);
    c.write_file();
    const std::vector<std::string> l = lines(dir.read("cadence.csv"));
    ASSERT_EQ(l.size(), 1u + 16384u);
    EXPECT_EQ(l[0], "idx,t_ms,gap_us,block_us,dwm_refresh,rdelta,fullscreen");
    // Of 20,000 presents the first 3,616 are dropped. Time restarts at the oldest row kept, yet
    // its gap is still the 16,000 us to the dropped present before it.
    EXPECT_EQ(l[1], "3616,0.000,16000,250,0,-1,0");
    EXPECT_EQ(l[2], "3617,16.000,16000,250,0,-1,0");
    // 16,383 gaps of 16 ms after the first row make 262,128 ms.
    EXPECT_EQ(l.back(), "19999,262128.000,16000,250,0,-1,0");
    EXPECT_NE(log.text().find("[present-cadence] dumped 16384 presents -> " + path + "\n"), std::string::npos);
}

TEST(PresentCadence, FirstGapIsZeroAndLongBlocksSaturate) {
    kvtest::ScratchDir dir;
    const std::string path = dir.file("cadence.csv");
    PresentCadence c;
    LogCapture log;
    c.set_log(log.file);
    c.set_up(path, kFrequency);
    c.record(100, 100 + 5000000000ull, false);  // about 83 minutes
    // Starts 5,000,000,100 us after the first start. Gaps run from start to start, so this one is
    // capped at 4,294,967,295, the 32-bit maximum, while the time column keeps the full value.
    c.record(5000000200ull, 5000000300ull, true);
    c.write_file();
    const std::vector<std::string> l = lines(dir.read("cadence.csv"));
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[1], "0,0.000,0,4294967295,0,-1,0");
    EXPECT_EQ(l[2], "1,5000000.100,4294967295,100,0,-1,1");
}

TEST(PresentCadence, UnwritableFileIsReportedAndSkipped) {
    kvtest::ScratchDir dir;
    // The test never creates the subdirectory, so the file cannot be opened.
    const std::string path = dir.file("missing/cadence.csv");
    PresentCadence c;
    LogCapture log;
    c.set_log(log.file);
    c.set_up(path, kFrequency);
    // Some presents are needed to reach the open attempt, because an empty recorder writes no
    // file.
    run(c, 3);
    c.write_file();
    EXPECT_EQ(log.text(), "[present-cadence] cannot write " + path + "\n");
}

TEST(PresentCadence, NoPresentsWritesNoFile) {
    kvtest::ScratchDir dir;
    PresentCadence c;
    c.set_up(dir.file("cadence.csv"), kFrequency);
    c.write_file();
    EXPECT_FALSE(dir.exists("cadence.csv"));
}

}  // namespace
