#pragma once
// Where each presented frame's host time went, kept for the last 16,384 frames when
// KELVARUNE_FRAME_PHASE names a file, and written there as CSV at shutdown.
#include <cstdint>
#include <string>
#include <vector>

namespace kelvarune {

struct FramePhaseSample {
    uint64_t frame = 0;
    uint32_t guest_us = 0;
    uint32_t render_us = 0;
    uint32_t present_us = 0;
    uint32_t audio_us = 0;
    uint32_t pump_us = 0;
    uint32_t pacer_us = 0;
    uint32_t compile_us = 0;
};

// Steady-clock nanoseconds of one frame boundary's steps.
struct FramePhaseTimes {
    uint64_t start = 0;
    uint64_t present_start = 0;
    uint64_t present_end = 0;
    uint64_t service_start = 0;
    uint64_t service_end = 0;
    uint64_t now = 0;
};

class FramePhaseRing {
public:
    static constexpr uint64_t kSlots = 16384;

    // On when `path` is not empty.
    explicit FramePhaseRing(std::string path);
    static FramePhaseRing from_env();

    bool on() const { return !path_.empty(); }
    void record(uint64_t frame, const FramePhaseTimes& t);
    // The CSV, oldest sample first; a file that cannot be made is skipped without a word.
    void dump() const;
    uint64_t count() const { return count_; }

private:
    std::vector<FramePhaseSample> samples_;
    uint64_t count_ = 0;
    uint64_t last_end_ = 0;
    uint64_t last_compile_ = 0;
    std::string path_;
};

// Steady-clock nanoseconds.
uint64_t phase_clock_ns();

}  // namespace kelvarune
