/*
 * Turns the timestamps of one frame boundary into microsecond spans and keeps them in a ring whose
 * oldest entries are overwritten. Each record also uses the end time and compile total left by the
 * previous one, so records must be made in frame order. The dump then writes the ring out as CSV.
 */
#include "runtime/session/host/frame_phase.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "runtime/selfheal/overlay_loader.h"

namespace kelvarune {

namespace {

// Works as a remainder only because kSlots is a power of two.
constexpr uint64_t kMask = FramePhaseRing::kSlots - 1;

// A span whose end is not after its start counts as 0 instead of wrapping.
uint32_t micros(uint64_t from, uint64_t to) { return from < to ? static_cast<uint32_t>((to - from) / 1000) : 0; }

}  // namespace

uint64_t phase_clock_ns() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

FramePhaseRing::FramePhaseRing(std::string path) : path_(std::move(path)) {
    if (on()) samples_.assign(kSlots, FramePhaseSample{});
}

FramePhaseRing FramePhaseRing::from_env() {
    const char* path = std::getenv("KELVARUNE_FRAME_PHASE");
    return FramePhaseRing(path && *path ? path : "");
}

void FramePhaseRing::record(uint64_t frame, const FramePhaseTimes& t) {
    if (!on()) return;
    FramePhaseSample& s = samples_[count_ & kMask];
    s.frame = frame;
    // Guest time runs from the end of the previous record to this boundary's start; the first
    // record has no predecessor and gets 0.
    s.guest_us = last_end_ != 0 ? micros(last_end_, t.start) : 0;
    s.render_us = micros(t.start, t.present_start);
    s.present_us = micros(t.present_start, t.present_end);
    s.audio_us = micros(t.present_end, t.service_start);
    s.pump_us = micros(t.service_start, t.service_end);
    s.pacer_us = micros(t.service_end, t.now);
    const uint64_t compile = overlay_game_thread_compile_ns();
    // The compile counter is a running total, so the difference is this frame's share. The first
    // sample takes in all that was counted before it.
    s.compile_us = static_cast<uint32_t>((compile - last_compile_) / 1000);
    last_compile_ = compile;
    last_end_ = t.now;
    ++count_;
}

void FramePhaseRing::dump() const {
    if (!on() || count_ == 0) return;
    std::FILE* f = std::fopen(path_.c_str(), "w");
    if (!f) return;
    std::fputs("frame,guest_us,render_us,present_us,audio_us,pump_us,pacer_us,compile_us\n", f);
    const uint64_t n = count_ < kSlots ? count_ : kSlots;
    for (uint64_t i = 0; i < n; ++i) {
        // After 20,000 records n is 16,384, so i = 0 reads record 3,616, the oldest one still
        // held.
        const FramePhaseSample& s = samples_[(i + count_ - n) & kMask];
        std::fprintf(f, "%llu,%u,%u,%u,%u,%u,%u,%u\n", static_cast<unsigned long long>(s.frame), s.guest_us,
                     s.render_us, s.present_us, s.audio_us, s.pump_us, s.pacer_us, s.compile_us);
    }
    std::fclose(f);
    std::fprintf(stderr, "[frame-phase] dumped %llu frames -> %s\n", static_cast<unsigned long long>(n), path_.c_str());
    std::fflush(stderr);
}

}  // namespace kelvarune
