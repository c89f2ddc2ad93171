// The frame phase ring: samples of where each frame's host time went, the last 16,384 of them
// written as CSV, oldest first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/session/host/frame_phase.h"
#include "support/session/run_program.h"
#include "support/files/scratch_dir.h"

namespace {

using kelvarune::FramePhaseRing;
using kelvarune::FramePhaseTimes;

// Each step of a frame takes 1 to 6 microseconds more than the one before it, after 10 of guest time.
FramePhaseTimes times_for(uint64_t frame) {
    const uint64_t base = 1000000 + frame * 100000;
    return {base, base + 1000, base + 3000, base + 6000, base + 10000, base + 15000};
}

TEST(FramePhase, OffWithoutAPath) {
    FramePhaseRing ring("");
    EXPECT_FALSE(ring.on());
    ring.record(1, times_for(1));
    EXPECT_EQ(ring.count(), 0u);
}

TEST(FramePhase, TheDumpHoldsTheLastSamplesOldestFirst) {
    kvtest::ScratchDir dir;
    FramePhaseRing ring(dir.file("phase.csv"));
    constexpr uint64_t kFrames = 20000;
    for (uint64_t f = 1; f <= kFrames; ++f) ring.record(f, times_for(f));
    testing::internal::CaptureStderr();
    ring.dump();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[frame-phase] dumped 16384 frames -> " + dir.file("phase.csv") + "\n");
    const std::vector<std::string> lines = kvtest::lines_of(dir.read("phase.csv"));
    ASSERT_EQ(lines.size(), 16385u);
    EXPECT_EQ(lines[0], "frame,guest_us,render_us,present_us,audio_us,pump_us,pacer_us,compile_us");
    // The previous sample ended 15 us into the frame before, 100 us earlier.
    EXPECT_EQ(lines[1], std::to_string(kFrames - 16384 + 1) + ",85,1,2,3,4,5,0");
    EXPECT_EQ(lines.back(), std::to_string(kFrames) + ",85,1,2,3,4,5,0");
}

TEST(FramePhase, TheFirstSampleHasNoGuestTimeAndAFileThatCannotBeMadeIsSkipped) {
    kvtest::ScratchDir dir;
    FramePhaseRing ring(dir.file("no/such/folder/phase.csv"));
    ring.record(7, times_for(7));
    testing::internal::CaptureStderr();
    ring.dump();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    FramePhaseRing first(dir.file("one.csv"));
    first.record(7, times_for(7));
    testing::internal::CaptureStderr();
    first.dump();
    testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = kvtest::lines_of(dir.read("one.csv"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "7,0,1,2,3,4,5,0");
}

}  // namespace
