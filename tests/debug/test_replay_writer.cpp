// The replay writer: what a push accepts and refuses, the sticky failures, and the exact bytes the
// writer thread leaves on disk, including a record that wraps around the end of the ring.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "debug/replay/replay_writer.h"
#include "replay_hash_text.h"
#include "support/files/scratch_dir.h"

namespace {

using kelvarune::debug::ReplayWriter;

// Drives the replay writer from both ends: the pushes that put records into its ring, and the
// files its thread writes from them. A writer built directly has no thread, so its free space can
// be checked to the byte; one from started() drains the ring to disk. Pushes report only what is
// known at once, while file errors appear later through status() and shutdown(), so tests that
// read files back call shutdown() first. Status 0 is normal, 1 is a full queue that can clear, and
// 2 (an invalid write) and 3 (a file failure) are permanent.
constexpr uint64_t kRingSize = 0x2000000;
constexpr uint64_t kRingCapacity = kRingSize - 1;  // one byte always stays free
// Bytes each record takes in the ring ahead of its payload. The sizes computed below depend on it,
// so it has to change together with the writer's record layout.
constexpr uint64_t kHeader = 136;
constexpr const char* kInvalid = "invalid or oversized replay write";
constexpr const char* kFileFailed = "replay file write failed";
constexpr const char* kQueueFull = "replay disk writer fell behind; bounded queue full";
constexpr const char* kSegmentHeader = "KELVARUNE-REPLAY 1\nBUILD rev exe Thornvale\nROM unknown\nSEGMENT 1 0\n";

// The H line of a frame whose parts hold these bytes.
std::string h_line(uint64_t frame, const std::vector<std::string>& parts) {
    std::string line = "H " + std::to_string(frame);
    for (const std::string& p : parts) line += " " + replay_hash_text(p);
    return line + "\n";
}

// Holds a pointer into the string and no copy, so the string must live until the push returns.
ReplayWriter::Part changed(const std::string& s) { return {s.data(), s.size(), false}; }
// Marks a part whose last hash is to be repeated, which is why it needs neither data nor size.
ReplayWriter::Part unchanged() { return {nullptr, 0, true}; }

// Waits (without a deadline that decides the result) for the writer thread to catch up.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 60000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more look after the last sleep, so a result that arrives during it still counts.
    return done();
}

std::unique_ptr<ReplayWriter> started() {
    std::unique_ptr<ReplayWriter> w = ReplayWriter::create();
    // A null writer goes back to the caller, whose ASSERT_TRUE(w) then ends the test.
    if (!w) ADD_FAILURE() << "the writer thread did not start";
    return w;
}

class ReplayWriterFiles : public testing::Test {
protected:
    std::string segment() const { return dir_.file("rec-000001.replay"); }
    kvtest::ScratchDir dir_;
};

// The thread reads the delay once when it starts, so it stays set for the test's whole life.
class ReplayWriterSlowDisk : public ReplayWriterFiles {
protected:
    // Call this before started(); a value set later has no effect on a running thread.
    void set_delay(const char* us) { ::setenv("KELVARUNE_DIAGNOSTICS_TEST_WRITER_DELAY_US", us, 1); }
    // Runs even when an ASSERT ended the test early, so the delay does not leak into later tests.
    void TearDown() override { ::unsetenv("KELVARUNE_DIAGNOSTICS_TEST_WRITER_DELAY_US"); }
};

struct FitCase {
    uint64_t record_size;  // header and payload
    bool accepted;
    int status;
};

constexpr FitCase kFitCases[] = {
    {kRingCapacity, true, 0},
    {kRingCapacity + 1, false, 2},
};

TEST(ReplayWriterRing, ARecordFillingTheWholeRingFitsAndOneByteMoreIsInvalid) {
    for (const FitCase& c : kFitCases) {
        ReplayWriter w;  // no thread: nothing drains
        EXPECT_EQ(w.free_bytes(), kRingCapacity);
        // With the header taken off, the first case is a text of 33554431 - 136 = 33554295 bytes.
        // One byte more could never fit, even in an empty ring, so it counts as invalid and not as
        // a full queue.
        EXPECT_EQ(w.line(std::string(c.record_size - kHeader, 'x')), c.accepted) << c.record_size;
        EXPECT_EQ(w.status(), c.status) << c.record_size;
        if (c.accepted) {
            EXPECT_EQ(w.free_bytes(), 0u);
            EXPECT_EQ(w.error(), nullptr);
            EXPECT_FALSE(w.end());  // even an empty record finds no room now
            EXPECT_EQ(w.status(), 1);
            EXPECT_STREQ(w.error(), kQueueFull);
            EXPECT_EQ(w.shutdown(), nullptr);  // a full queue is no failure
        } else {
            EXPECT_STREQ(w.error(), kInvalid);
            // The ring is empty and this line would fit; it is refused only because the earlier
            // failure sticks.
            EXPECT_FALSE(w.line("small\n"));
            EXPECT_STREQ(w.shutdown(), kInvalid);
        }
    }
}

struct InvalidCase {
    const char* name;
    std::function<bool(ReplayWriter&)> push;
};

// A single byte stands behind all the parts below, including one that claims ~0ull bytes, so the
// refusal must come before any data is read.
const uint8_t kByte = 7;
const InvalidCase kInvalidCases[] = {
    {"thirteen parts",
     [](ReplayWriter& w) {
         // Each part is valid by itself, which leaves their number as the only reason to refuse.
         std::vector<ReplayWriter::Part> parts(13, ReplayWriter::Part{&kByte, 1, false});
         return w.frame(1, parts.data(), 13);
     }},
    {"snapshot without data", [](ReplayWriter& w) { return w.snapshot(nullptr, 4, 'C'); }},
    {"changed part without data",
     [](ReplayWriter& w) {
         // The first part is good, so the whole frame has to be refused for a later one.
         const ReplayWriter::Part parts[] = {{&kByte, 1, false}, {nullptr, 8, false}};
         return w.frame(1, parts, 2);
     }},
    {"parts larger than the ring",
     [](ReplayWriter& w) {
         // In 64 bits ~0ull + 2 wraps to 1, so a plain sum of the sizes would look small enough to
         // fit.
         const ReplayWriter::Part parts[] = {{&kByte, ~0ull, false}, {&kByte, 2, false}};
         return w.frame(1, parts, 2);
     }},
    {"late value past the header's end", [](ReplayWriter& w) { return w.begin("s.replay", "HEAD\n", {}, {}, 6); }},
};

TEST(ReplayWriterRing, InvalidWritesFailForGood) {
    for (const InvalidCase& c : kInvalidCases) {
        ReplayWriter w;
        EXPECT_FALSE(c.push(w)) << c.name;
        EXPECT_EQ(w.status(), 2) << c.name;
        EXPECT_STREQ(w.error(), kInvalid) << c.name;
        EXPECT_EQ(w.free_bytes(), kRingCapacity) << c.name;  // nothing was published
        EXPECT_FALSE(w.line("after\n")) << c.name;
        EXPECT_STREQ(w.shutdown(), kInvalid) << c.name;
        EXPECT_STREQ(w.shutdown(), kInvalid) << c.name;
    }
}

TEST(ReplayWriterRing, UnchangedPartsNeedNoData) {
    ReplayWriter w;
    const std::string a(100, 'a');
    const ReplayWriter::Part parts[] = {changed(a), unchanged(), {nullptr, 0, false}};
    EXPECT_TRUE(w.frame(3, parts, 3));
    // Only the 100 bytes of the first part take room: 33554431 - 136 - 100. A changed part of size
    // 0 may have a null pointer.
    EXPECT_EQ(w.free_bytes(), kRingCapacity - kHeader - a.size());
    EXPECT_EQ(w.status(), 0);
}

// One segment with every record kind, byte for byte: sidecars, two checkpoints with their offsets
// and hashes, finished lines, and H lines where unchanged parts repeat their last hash.
TEST_F(ReplayWriterFiles, SegmentBytesAreExact) {
    std::string save;
    for (int i = 0; i < 20000; ++i) save.push_back(static_cast<char>(i * 131 + i / 7));  // a few copy chunks
    const std::string save_source = dir_.write("game.sav", save);
    const std::string old_segment = dir_.write("rec-000000.replay", "old");
    // The first text is 22 bytes long, which gives the second checkpoint its offset in the S line:
    // 22, after 0 for the first.
    const std::string checkpoint1 = "first checkpoint bytes", checkpoint2(5000, 'R');
    const std::string a1 = "ewram one", b = std::string(40, 'b'), c1 = "cpu", a2 = "ewram two", c2 = "cpu two";

    std::unique_ptr<ReplayWriter> w = started();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->begin(segment(), kSegmentHeader, {{save_source, segment() + ".sav"}},
                         {{"volume=3\n", segment() + ".ini"}}));
    ASSERT_TRUE(w->snapshot(checkpoint1.data(), checkpoint1.size(), 'C'));
    ASSERT_TRUE(w->line("T 1 2 3 4 5\n"));
    ASSERT_TRUE(w->line("I 0 03ff 0 -1 -9223372036854775808 240 160 0 0 0 0 h\n"));
    const ReplayWriter::Part frame1[] = {changed(a1), changed(b), changed(c1)};
    ASSERT_TRUE(w->frame(1, frame1, 3));
    const ReplayWriter::Part frame2[] = {changed(a2), unchanged(), changed(c2)};
    ASSERT_TRUE(w->frame(2, frame2, 3));
    ASSERT_TRUE(w->snapshot(checkpoint2.data(), checkpoint2.size(), 'R'));
    // The first part repeats the hash of a2 from frame 2, not a1 from frame 1, and the second
    // repeats b, which was last sent in frame 1.
    const ReplayWriter::Part frame3[] = {unchanged(), unchanged(), changed(c1)};
    ASSERT_TRUE(w->frame(3, frame3, 3));
    ASSERT_TRUE(w->line("E 3\n"));
    ASSERT_TRUE(w->remove(old_segment));
    // Removing a file that does not exist must not count as a failure; the status check after
    // shutdown would show it.
    ASSERT_TRUE(w->remove(dir_.file("never-there.replay")));
    ASSERT_TRUE(w->end());
    // The files can be compared only after this returns, since the thread may still be writing
    // until then.
    EXPECT_EQ(w->shutdown(), nullptr);
    EXPECT_EQ(w->status(), 0);

    // The segment holds the lines in push order, while the checkpoint bytes go to the .state file
    // one after the other.
    const std::string expected = std::string(kSegmentHeader) +
                                 "S 0 22 " + replay_hash_text(checkpoint1) + " C\n" +
                                 "T 1 2 3 4 5\n" +
                                 "I 0 03ff 0 -1 -9223372036854775808 240 160 0 0 0 0 h\n" +
                                 h_line(1, {a1, b, c1}) +
                                 h_line(2, {a2, b, c2}) +
                                 "S 22 5000 " + replay_hash_text(checkpoint2) + " R\n" +
                                 h_line(3, {a2, b, c1}) +
                                 "E 3\n";
    EXPECT_EQ(dir_.read("rec-000001.replay"), expected);
    EXPECT_EQ(dir_.read("rec-000001.replay.state"), checkpoint1 + checkpoint2);
    // Compared inside EXPECT_TRUE so that a mismatch does not print 20000 binary bytes.
    EXPECT_TRUE(dir_.read("rec-000001.replay.sav") == save);
    EXPECT_EQ(dir_.read("rec-000001.replay.ini"), "volume=3\n");
    EXPECT_FALSE(dir_.exists("rec-000000.replay"));
}

// Fills the ring up to `before_end` bytes short of its end, lets the thread write that out, then
// pushes one line whose record straddles the end.
void write_across_the_end(const std::string& path, uint64_t before_end, const std::string& last,
                          std::string* expected) {
    std::unique_ptr<ReplayWriter> w = started();
    ASSERT_TRUE(w);
    const std::string header = "KELVARUNE-REPLAY 1\n";
    ASSERT_TRUE(w->begin(path, header, {}, {}));
    // The ring space of the begin record: header, path, segment text and four 4-byte fields. If
    // this did not match the writer's layout, the last record would start at the wrong place and
    // the cut would move.
    const uint64_t begin_size = kHeader + 4 + path.size() + 4 + header.size() + 4 + 4;
    uint64_t filler = kRingSize - before_end - begin_size;
    *expected = header;
    for (char c = 'a'; filler > 0; ++c) {
        // The first three lines each take a quarter of what is left and the fourth takes the rest,
        // so the loop ends with filler at exactly 0. Together with begin they stay within the
        // capacity, so all the pushes fit even if the thread has written nothing yet.
        const uint64_t record = c == 'd' ? filler : filler / 4;
        // The header and the newline are taken off so that the whole record comes to `record`
        // bytes.
        const std::string text = std::string(record - kHeader - 1, c) + "\n";
        ASSERT_TRUE(w->line(text));
        *expected += text;
        filler -= record;
    }
    // Once all is drained, the next record starts `before_end` bytes short of the ring's end and
    // has the full capacity to use.
    ASSERT_TRUE(eventually([&] { return w->free_bytes() == kRingCapacity; }));
    ASSERT_TRUE(w->line(last));
    *expected += last;
    ASSERT_TRUE(w->end());
    EXPECT_EQ(w->shutdown(), nullptr);
}

TEST_F(ReplayWriterFiles, RecordsAcrossTheRingEndAreWrittenUnchanged) {
    std::string last;
    // A running alphabet makes swapped or shifted pieces visible. With its header the record is
    // 136 + 401 = 537 bytes, more than either distance to the end.
    for (int i = 0; i < 400; ++i) last.push_back(static_cast<char>('A' + i % 26));
    last += "\n";
    // 100: the header itself is cut; 200: the header fits and the line is cut.
    for (uint64_t before_end : {100u, 200u}) {
        std::string expected;
        // Both rounds use the same segment path, so the second also needs begin to replace the old
        // contents.
        write_across_the_end(segment(), before_end, last, &expected);
        const std::string written = dir_.read("rec-000001.replay");
        EXPECT_EQ(written.size(), expected.size()) << before_end;
        EXPECT_TRUE(written == expected) << before_end;
        // Repeats the part that matters on a short string, so a failure prints something readable
        // and not 32 MiB.
        EXPECT_EQ(written.substr(written.size() - last.size()), last) << before_end;
    }
}

TEST_F(ReplayWriterSlowDisk, AFullRingRefusesPushesUntilTheThreadCatchesUp) {
    // One second in microseconds, enough time to fill the ring while the thread is held up.
    set_delay("1000000");
    std::unique_ptr<ReplayWriter> w = started();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->begin(segment(), kSegmentHeader, {}, {}));
    const std::string part = "iwram";
    const ReplayWriter::Part parts[] = {changed(part)};
    ASSERT_TRUE(w->frame(1, parts, 1));  // the thread pauses on this record
    // Each record takes 1048576 + 136 bytes, so at most 31 fit in the ring at once. The bound of
    // 40 ends the loop if the ring never fills.
    const std::string big(1 << 20, 'q');
    int queued = 0;
    while (w->line(big)) ASSERT_LT(++queued, 40);
    EXPECT_EQ(w->status(), 1);
    EXPECT_STREQ(w->error(), kQueueFull);

    ASSERT_TRUE(eventually([&] { return w->free_bytes() == kRingCapacity; }));
    EXPECT_TRUE(w->line("after\n"));
    // Unlike the other failures, a full queue is cleared by the next push that succeeds.
    EXPECT_EQ(w->status(), 0);
    EXPECT_EQ(w->error(), nullptr);
    EXPECT_EQ(w->shutdown(), nullptr);
    const std::string written = dir_.read("rec-000001.replay");
    const std::string h1 = h_line(1, {part});
    // The refused line must leave no bytes behind: only the queued ones count, plus 6 for the text
    // after the pause.
    EXPECT_EQ(written.size(), std::string(kSegmentHeader).size() + h1.size() + queued * big.size() + 6);
    EXPECT_EQ(written.substr(0, std::string(kSegmentHeader).size() + h1.size()), kSegmentHeader + h1);
}

TEST_F(ReplayWriterSlowDisk, ShutdownWritesOutWhatIsQueuedAndClosesTheFiles) {
    // A delay of 20 ms per frame is meant to leave records queued when shutdown is called.
    set_delay("20000");
    std::unique_ptr<ReplayWriter> w = started();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->begin(segment(), kSegmentHeader, {}, {}));
    const std::string checkpoint = "state";
    ASSERT_TRUE(w->snapshot(checkpoint.data(), checkpoint.size(), 'C'));
    std::string expected = std::string(kSegmentHeader) + "S 0 5 " + replay_hash_text(checkpoint) + " C\n";
    for (uint64_t f = 0; f < 10; ++f) {
        const std::string input = "I " + std::to_string(f) + "\n", region = "frame " + std::to_string(f);
        const ReplayWriter::Part parts[] = {changed(region)};
        ASSERT_TRUE(w->line(input));
        ASSERT_TRUE(w->frame(f + 1, parts, 1));
        expected += input + h_line(f + 1, {region});
    }
    EXPECT_EQ(w->shutdown(), nullptr);  // no end record: shutdown closes the segment itself
    EXPECT_EQ(dir_.read("rec-000001.replay"), expected);
    EXPECT_EQ(dir_.read("rec-000001.replay.state"), checkpoint);
    // After shutdown the writer takes no more records, even though nothing failed.
    EXPECT_FALSE(w->line("late\n"));
}

struct BeginCase {
    const char* name;
    const char* segment;  // relative to the scratch folder
    const char* copy_source;
    const char* copy_target;
    const char* text_target;
    bool ok;
};

constexpr BeginCase kBeginCases[] = {
    {"missing copy source is skipped", "s.replay", "nothing.sav", "s.replay.sav", "s.replay.ini", true},
    {"copy target folder missing", "s.replay", "game.sav", "no/s.replay.sav", "s.replay.ini", false},
    {"text target folder missing", "s.replay", "game.sav", "s.replay.sav", "no/s.replay.ini", false},
    {"segment folder missing", "no/s.replay", "game.sav", "s.replay.sav", "s.replay.ini", false},
    {"copy source is a FIFO", "s.replay", "fifo.sav", "s.replay.sav", "s.replay.ini", false},
};

TEST(ReplayWriterBegin, SidecarsAndFolders) {
    for (const BeginCase& c : kBeginCases) {
        kvtest::ScratchDir dir;
        dir.write("game.sav", "save bytes");
        ASSERT_EQ(mkfifo(dir.file("fifo.sav").c_str(), 0600), 0);  // no writer: a blocking open would hang
        std::unique_ptr<ReplayWriter> w = started();
        ASSERT_TRUE(w);
        // begin succeeds in all rows, bad paths included, because the files are opened later on
        // the thread; the failure shows up in shutdown and in status 3.
        ASSERT_TRUE(w->begin(dir.file(c.segment), kSegmentHeader, {{dir.file(c.copy_source), dir.file(c.copy_target)}},
                             {{"text", dir.file(c.text_target)}}))
            << c.name;
        const char* failure = w->shutdown();
        EXPECT_EQ(w->status(), c.ok ? 0 : 3) << c.name;
        if (c.ok) {
            EXPECT_EQ(failure, nullptr) << c.name;
            EXPECT_EQ(dir.read(c.segment), kSegmentHeader) << c.name;
            // Holds because the one row marked ok has no copy source; a row with a real source
            // would need a different check.
            EXPECT_FALSE(dir.exists(c.copy_target)) << c.name;
            EXPECT_EQ(dir.read(c.text_target), "text") << c.name;
        } else {
            EXPECT_STREQ(failure, kFileFailed) << c.name;
        }
    }
}

// A link planted at any name the thread creates is refused, and the file it points at is kept.
TEST(ReplayWriterBegin, LinksAtCreatedNamesAreNotFollowed) {
    // The four names are the segment, its checkpoint file and the two sidecars, with one link
    // planted per round.
    for (const char* link : {"s.replay", "s.replay.state", "s.replay.sav", "s.replay.ini"}) {
        kvtest::ScratchDir dir;
        const std::string victim = dir.write("victim", "precious");
        dir.write("game.sav", "save bytes");
        ASSERT_EQ(::symlink(victim.c_str(), dir.file(link).c_str()), 0) << link;
        std::unique_ptr<ReplayWriter> w = started();
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->begin(dir.file("s.replay"), kSegmentHeader, {{dir.file("game.sav"), dir.file("s.replay.sav")}},
                             {{"text", dir.file("s.replay.ini")}}));
        EXPECT_STREQ(w->shutdown(), kFileFailed) << link;
        EXPECT_EQ(dir.read("victim"), "precious") << link;
    }
}

struct PushCase {
    const char* name;
    std::function<bool(ReplayWriter&)> push;
};

// Serves as path, text and data alike. As a path it is never opened, because the push is refused
// first.
const std::string kSome = "some bytes";
const PushCase kPushCases[] = {
    {"begin", [](ReplayWriter& w) { return w.begin(kSome, kSome, {}, {}); }},
    {"snapshot", [](ReplayWriter& w) { return w.snapshot(kSome.data(), kSome.size(), 'C'); }},
    {"line", [](ReplayWriter& w) { return w.line(kSome); }},
    {"frame",
     [](ReplayWriter& w) {
         const ReplayWriter::Part part = changed(kSome);
         return w.frame(1, &part, 1);
     }},
    {"remove", [](ReplayWriter& w) { return w.remove(kSome); }},
    {"end", [](ReplayWriter& w) { return w.end(); }},
};

TEST(ReplayWriterFailure, AfterAFileFailureEveryPushFails) {
    std::unique_ptr<ReplayWriter> w = started();
    ASSERT_TRUE(w);
    // The push itself succeeds, since a line is not checked against an open segment until the
    // thread comes to write it.
    ASSERT_TRUE(w->line("outside any segment\n"));
    ASSERT_TRUE(eventually([&] { return w->status() == 3; }));
    EXPECT_STREQ(w->error(), kFileFailed);
    // Covers each kind of push, so a new one on the writer should get a row in the table as well.
    for (const PushCase& c : kPushCases) EXPECT_FALSE(c.push(*w)) << c.name;
    // Refused pushes keep the file failure in place and do not turn it into an invalid write.
    EXPECT_EQ(w->status(), 3);
    EXPECT_STREQ(w->shutdown(), kFileFailed);
    EXPECT_STREQ(w->shutdown(), kFileFailed);
}

}  // namespace
