// Grouping of dispatch misses into runs: a table over the gap and minimum-size settings, and
// random miss logs checked against what a run is (contiguous, covering, each boundary earned).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "runtime/selfheal/self_heal_cluster.h"

namespace {

using kelvarune::SelfHealCluster;
using kelvarune::SelfHealMiss;

constexpr uint32_t kA = 0x08000100;
constexpr uint8_t kThumb = 1, kArm = 0;

// An expected run as a half-open range of indexes into the misses: {1, 3} covers misses 1 and 2.
struct Run {
    uint64_t begin, end;
    bool flagged;
};

struct ClusterCase {
    const char* name;
    std::vector<SelfHealMiss> misses;
    uint32_t max_gap;
    uint64_t min_size;
    std::vector<Run> runs;
};

// Keeps the order given, without sorting, so a case can contain falling addresses.
std::vector<SelfHealMiss> thumb_at(std::initializer_list<uint32_t> pcs) {
    std::vector<SelfHealMiss> out;
    for (const uint32_t pc : pcs) out.push_back({pc, kThumb, 1});
    return out;
}

// The gap is measured from the previous miss, not from the start of the run: five misses 100 bytes
// apart span 400 bytes and still form one run at gap 128. A step of 128 joins and 129 splits. A
// run is flagged once end - begin reaches the minimum size.
TEST(MissClusters, RunsByGapModeAndMinimumSize) {
    const ClusterCase cases[] = {
        {"no misses", {}, 128, 3, {}},
        {"one miss, minimum 0", thumb_at({kA}), 128, 0, {{0, 1, true}}},
        {"one miss, minimum 1", thumb_at({kA}), 128, 1, {{0, 1, true}}},
        {"one miss, minimum 2", thumb_at({kA}), 128, 2, {{0, 1, false}}},
        {"one miss, minimum 3", thumb_at({kA}), 128, 3, {{0, 1, false}}},
        {"a, a+128, a+256 in Thumb", thumb_at({kA, kA + 128, kA + 256}), 128, 3, {{0, 3, true}}},
        {"a, a+129", thumb_at({kA, kA + 129}), 128, 3, {{0, 1, false}, {1, 2, false}}},
        {"Thumb then ARM four bytes on", {{kA, kThumb, 1}, {kA + 4, kArm, 1}}, 128, 3, {{0, 1, false}, {1, 2, false}}},
        {"minimum 0 flags every run", {{kA, kThumb, 1}, {kA + 4, kArm, 1}, {kA + 0x1000, kArm, 1}}, 128, 0,
         {{0, 1, true}, {1, 2, true}, {2, 3, true}}},
        {"equal addresses join", thumb_at({kA, kA, kA}), 0, 3, {{0, 3, true}}},
        {"gap 0 joins only equal addresses", thumb_at({kA, kA, kA + 2}), 0, 2, {{0, 2, true}, {2, 3, false}}},
        {"a falling address starts a run", thumb_at({kA + 8, kA, kA + 4}), 128, 2, {{0, 1, false}, {1, 3, true}}},
        {"the widest gap still splits on a fall", thumb_at({0x00000000, 0xFFFFFFFE, 0x08000000}), 0xFFFFFFFF, 2,
         {{0, 2, true}, {2, 3, false}}},
        {"a run goes on through many small steps", thumb_at({kA, kA + 100, kA + 200, kA + 300, kA + 400}), 128, 5,
         {{0, 5, true}}},
    };
    for (const ClusterCase& c : cases) {
        const std::vector<SelfHealCluster> got = kelvarune::self_heal_cluster_misses(c.misses, c.max_gap, c.min_size);
        // Must be fatal, because the loop below indexes the expected runs by the position in the
        // result.
        ASSERT_EQ(got.size(), c.runs.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].begin, c.runs[i].begin) << c.name << ", run " << i;
            EXPECT_EQ(got[i].end, c.runs[i].end) << c.name << ", run " << i;
            EXPECT_EQ(got[i].flagged, c.runs[i].flagged) << c.name << ", run " << i;
        }
    }
}

// Two neighbours belong to one run exactly when they are in one mode and the later one lies at
// most the gap above the earlier.
bool joins(const SelfHealMiss& a, const SelfHealMiss& b, uint32_t gap) {
    // From 0xFFFFFFFE down to 0x08000000 a 32-bit difference would wrap to 0x08000002 and pass the
    // widest gap. The order test and the 64-bit subtraction prevent that.
    return a.thumb == b.thumb && b.pc >= a.pc && static_cast<uint64_t>(b.pc) - a.pc <= gap;
}

// Checks properties instead of repeating the grouping. Runs must start at 0, follow each other
// without holes and end at the last miss; neighbours inside a run must join and those across a
// boundary must not. Only one split of a log meets all of that.
TEST(MissClusters, RandomLogsSplitExactlyWhereNeighboursDoNotJoin) {
    // A fixed seed gives the same logs on every run, so a reported trial number can be reproduced.
    std::mt19937 rng(20261215);
    for (int trial = 0; trial < 500; ++trial) {
        const uint32_t gap = rng() % 3 == 0 ? 0 : rng() % 300;
        const uint64_t min_size = rng() % 5;
        std::vector<SelfHealMiss> misses;
        uint32_t pc = 0x08000000 + (rng() % 0x1000);
        for (size_t i = rng() % 40; i > 0; --i) {
            // One step in ten falls by 0 to 63 bytes and the others rise by 0 to 399. As the gap
            // stays below 300, logs can hold joins, splits by distance and splits by falling.
            pc = rng() % 10 == 0 ? pc - rng() % 64 : pc + rng() % 400;
            misses.push_back({pc & ~1u, static_cast<uint8_t>(rng() % 6 == 0 ? kArm : kThumb), 1});
        }
        const std::string label = "trial " + std::to_string(trial);
        const std::vector<SelfHealCluster> runs = kelvarune::self_heal_cluster_misses(misses, gap, min_size);
        uint64_t next = 0;
        for (const SelfHealCluster& r : runs) {
            ASSERT_EQ(r.begin, next) << label;
            ASSERT_LT(r.begin, r.end) << label;
            EXPECT_EQ(r.flagged, r.end - r.begin >= min_size) << label;
            for (uint64_t i = r.begin + 1; i < r.end; ++i) EXPECT_TRUE(joins(misses[i - 1], misses[i], gap)) << label;
            // The last run has no later neighbour to test; the check after the loop covers its
            // end. An empty log gives no runs, and next stays 0.
            if (r.end < misses.size()) {
                EXPECT_FALSE(joins(misses[r.end - 1], misses[r.end], gap)) << label;
            }
            next = r.end;
        }
        EXPECT_EQ(next, misses.size()) << label;
    }
}

}  // namespace
