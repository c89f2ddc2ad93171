/*
 * Times presents into a fixed ring and reports them in two ways. Setting up allocates the ring and
 * turns recording on; until then record and write_file do nothing. Each present fills the slot
 * picked by the running count, and every 360th prints a summary of the last 360 to the log. The
 * CSV dump covers whatever the ring still holds, at most the last 16384 presents.
 */
#include "host/window/present_cadence.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "base/env_switch.h"
#include "host/window/window_env.h"

namespace kelvarune {

namespace {

constexpr char kDefaultPath[] = "_present_cadence.csv";
constexpr uint64_t kMaxMicros = std::numeric_limits<uint32_t>::max();

// Picks by rank without interpolating, rounding the index down: of 360 values, 0.5 takes index 179
// and 0.95 takes index 341. It reorders the vector, which is harmless to a later call on the same
// values.
uint32_t select_at(std::vector<uint32_t>& values, double fraction) {
    if (values.empty()) return 0;
    const size_t i = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(i), values.end());
    return values[i];
}

// Six buckets of refresh steps between neighbouring presents (0..4, 5+) and the records
// without a counter.
struct RefreshHistogram {
    std::array<int, 6> buckets{};
    int na = 0;
};

}  // namespace

void PresentCadence::set_up_from_environment(uint64_t counter_frequency) {
    if (!env_switch_on("KELVARUNE_PRESENT_CADENCE")) return;
    const char* dump = std::getenv("KELVARUNE_PRESENT_CADENCE_DUMP");
    // A variable that is set but empty also selects the default path.
    set_up(dump && *dump ? dump : kDefaultPath, counter_frequency);
}

void PresentCadence::set_up(const std::string& path, uint64_t counter_frequency) {
    // Allocating the whole ring here keeps record free of allocations. Setting up again discards
    // earlier records.
    ring_.assign(kRingSize, Record{});
    count_ = 0;
    previous_start_ = 0;
    frequency_ = counter_frequency;
    path_ = path;
    on_ = true;
}

uint32_t PresentCadence::micros(uint64_t ticks) const {
    if (frequency_ == 0) return 0;
    // The product is formed in 128 bits because ticks times a million can overflow 64. Results too
    // large for 32 bits, a little over 71 minutes, are clamped instead of wrapping.
    const unsigned __int128 us = static_cast<unsigned __int128>(ticks) * 1000000u / frequency_;
    return static_cast<uint32_t>(std::min<unsigned __int128>(us, kMaxMicros));
}

// Both differences are unsigned, so t1 must not precede t0, and t0 must not precede the previous
// start.
void PresentCadence::record(uint64_t t0, uint64_t t1, bool fullscreen) {
    if (!on_) return;
    // count_ never wraps to the ring size itself, so present 16384 reuses slot 0 and replaces the
    // oldest record.
    Record& r = ring_[count_ % kRingSize];
    r.start = t0;
    r.refresh = 0;
    r.block_us = micros(t1 - t0);
    // The gap runs from start to start and so includes the time the previous present blocked. The
    // first present has no predecessor and gets 0.
    r.gap_us = count_ > 0 ? micros(t0 - previous_start_) : 0;
    r.fullscreen = fullscreen ? 1 : 0;
    previous_start_ = t0;
    ++count_;
    if (count_ % kSummaryEvery == 0) print_summary();
}

void PresentCadence::print_summary() const {
    const uint64_t n = std::min<uint64_t>(count_, kSummaryEvery);
    std::vector<uint32_t> blocks;
    std::vector<uint32_t> gaps;
    blocks.reserve(n);
    gaps.reserve(n);
    uint64_t gap_sum = 0;
    int fullscreen = 0;
    RefreshHistogram hist;
    bool previous_had_counter = false;
    uint64_t previous_refresh = 0;
    for (uint64_t i = count_ - n; i < count_; ++i) {
        const Record& r = ring_[i % kRingSize];
        blocks.push_back(r.block_us);
        // A zero gap means no measured interval, so it stays out of both the median and the frame
        // rate.
        if (r.gap_us != 0) {
            gaps.push_back(r.gap_us);
            gap_sum += r.gap_us;
        }
        fullscreen += r.fullscreen;
        if (r.refresh == 0) {
            ++hist.na;
        } else if (previous_had_counter) {
            ++hist.buckets[std::min<uint64_t>(r.refresh - previous_refresh, 5)];
        }
        previous_had_counter = r.refresh != 0;
        previous_refresh = r.refresh;
    }
    // The mean rate over the measured gaps: three gaps of 20000 us give 3 * 1e6 / 60000 = 50 fps.
    const double fps = gap_sum ? static_cast<double>(gaps.size()) * 1e6 / static_cast<double>(gap_sum) : 0.0;
    // Needs at least one record; record calls this only at multiples of 360, so n is 360 here.
    const uint32_t block_max = *std::max_element(blocks.begin(), blocks.end());
    const uint32_t p50 = select_at(blocks, 0.5);
    const uint32_t p95 = select_at(blocks, 0.95);
    const uint32_t gap_p50 = select_at(gaps, 0.5);
    const double refresh_hz = 0.0;  // no compositor timing query here
    std::fprintf(log_,
                 "[present-cadence] n=%llu fps=%.2f block_us p50=%u p95=%u max=%u gap_us p50=%u "
                 "rdel{0:%d 1:%d 2:%d 3:%d 4:%d 5+:%d na:%d} dwm_hz=%.2f fs=%d/%d\n",
                 static_cast<unsigned long long>(count_), fps, p50, p95, block_max, gap_p50, hist.buckets[0],
                 hist.buckets[1], hist.buckets[2], hist.buckets[3], hist.buckets[4], hist.buckets[5], hist.na,
                 refresh_hz, fullscreen, static_cast<int>(n));
    std::fflush(log_);
}

void PresentCadence::write_file() const {
    if (!on_ || count_ == 0) return;
    std::FILE* f = std::fopen(path_.c_str(), "w");
    if (!f) {
        std::fprintf(log_, "[present-cadence] cannot write %s\n", path_.c_str());
        std::fflush(log_);
        return;
    }
    const uint64_t n = std::min<uint64_t>(count_, kRingSize);
    // After 20000 presents the ring holds numbers 3616 to 19999. The idx column keeps these
    // running numbers, while t_ms counts from the oldest record kept.
    const uint64_t first = count_ - n;
    const uint64_t first_start = ring_[first % kRingSize].start;
    std::fputs("idx,t_ms,gap_us,block_us,dwm_refresh,rdelta,fullscreen\n", f);
    bool have_counter = false;
    uint64_t last_counter = 0;
    for (uint64_t i = first; i < count_; ++i) {
        const Record& r = ring_[i % kRingSize];
        const double t_ms =
            frequency_ ? static_cast<double>(r.start - first_start) * 1000.0 / static_cast<double>(frequency_) : 0.0;
        // Stays -1 for a record without a counter and for the first record that has one.
        long long rdelta = -1;
        if (r.refresh != 0) {
            if (have_counter) rdelta = static_cast<long long>(r.refresh - last_counter);
            have_counter = true;
            last_counter = r.refresh;
        }
        std::fprintf(f, "%llu,%.3f,%u,%u,%llu,%lld,%u\n", static_cast<unsigned long long>(i), t_ms, r.gap_us,
                     r.block_us, static_cast<unsigned long long>(r.refresh), rdelta, unsigned{r.fullscreen});
    }
    std::fclose(f);
    std::fprintf(log_, "[present-cadence] dumped %llu presents -> %s\n", static_cast<unsigned long long>(n),
                 path_.c_str());
    std::fflush(log_);
}

}  // namespace kelvarune
