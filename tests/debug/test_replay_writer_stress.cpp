// The thread that runs guest slices pushing frames, lines and checkpoints while the writer thread
// drains them, many times around the ring. Built once more under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "debug/replay/replay_writer.h"
#include "replay_hash_text.h"
#include "support/files/scratch_dir.h"

namespace {

using kelvarune::debug::ReplayWriter;

constexpr int kFrames = 4000;
constexpr unsigned kParts = 4;
constexpr size_t kPartSizes[kParts] = {40000, 8000, 180, 1021};  // odd sizes move the records around

// Pushes until the record is queued; a full ring only means the writer is behind for now.
template <class Push> void push_until_queued(ReplayWriter& w, Push push) {
    while (!push()) {
        ASSERT_EQ(w.status(), 1);
        std::this_thread::yield();
    }
}

TEST(ReplayWriterStress, ProducerAndWriterShareTheRing) {
    kvtest::ScratchDir dir;
    const std::string path = dir.file("stress-000001.replay");
    std::unique_ptr<ReplayWriter> w = ReplayWriter::create();
    ASSERT_TRUE(w);
    const std::string header = "KELVARUNE-REPLAY 1\n";
    ASSERT_TRUE(w->begin(path, header, {}, {}));

    std::vector<std::string> regions(kParts);
    for (unsigned i = 0; i < kParts; ++i) regions[i].assign(kPartSizes[i], '\0');
    std::string last_hash[kParts];
    std::string expected = header, expected_state;
    for (int f = 0; f < kFrames; ++f) {
        const std::string input = "I " + std::to_string(f) + "\n";
        push_until_queued(*w, [&] { return w->line(input); });
        expected += input;
        if (f % 97 == 0) {
            const std::string checkpoint(30000 + f, static_cast<char>(f));
            push_until_queued(*w, [&] { return w->snapshot(checkpoint.data(), checkpoint.size(), 'C'); });
            expected += "S " + std::to_string(expected_state.size()) + " " + std::to_string(checkpoint.size()) + " " +
                        replay_hash_text(checkpoint) + " C\n";
            expected_state += checkpoint;
        }
        ReplayWriter::Part parts[kParts];
        expected += "H " + std::to_string(f + 1);
        for (unsigned i = 0; i < kParts; ++i) {
            // Part 0 changes every frame, the others now and then, as regions of a game do.
            const bool changes = f == 0 || i == 0 || (f + i) % (i + 2) == 0;
            if (changes) {
                regions[i][(f * 7919u) % regions[i].size()] ^= static_cast<char>(f + 1);
                last_hash[i] = replay_hash_text(regions[i]);
            }
            parts[i] = {regions[i].data(), regions[i].size(), !changes};
            expected += " " + last_hash[i];
        }
        expected += "\n";
        push_until_queued(*w, [&] { return w->frame(f + 1, parts, kParts); });
    }
    EXPECT_EQ(w->shutdown(), nullptr);

    const std::string written = dir.read("stress-000001.replay");
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
    EXPECT_TRUE(dir.read("stress-000001.replay.state") == expected_state);
}

}  // namespace
