#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kelvarune {

// Optional record of how presents are paced: how long each present blocks and the gap between
// presents, summarised every 360 presents and written as CSV at close. This platform has no
// compositor refresh counter, so refresh counters are 0 and the refresh histogram counts n/a.
class PresentCadence {
public:
    struct Record {
        uint64_t start = 0;    // performance counter at the start of the present
        uint64_t refresh = 0;  // compositor refresh counter, 0 when unknown
        uint32_t block_us = 0;
        uint32_t gap_us = 0;
        uint8_t fullscreen = 0;
    };

    static constexpr size_t kRingSize = 16384;
    static constexpr uint64_t kSummaryEvery = 360;

    // Reads KELVARUNE_PRESENT_CADENCE and KELVARUNE_PRESENT_CADENCE_DUMP.
    void set_up_from_environment(uint64_t counter_frequency);
    void set_up(const std::string& path, uint64_t counter_frequency);
    bool on() const { return on_; }

    // One present that ran from counter value t0 to t1.
    void record(uint64_t t0, uint64_t t1, bool fullscreen);
    // The CSV of the recorded presents; reports and skips a file that cannot be written.
    void write_file() const;

    uint64_t count() const { return count_; }
    void set_log(std::FILE* log) { log_ = log; }

private:
    uint32_t micros(uint64_t ticks) const;
    void print_summary() const;

    std::vector<Record> ring_;
    uint64_t count_ = 0;
    uint64_t frequency_ = 0;
    uint64_t previous_start_ = 0;
    bool on_ = false;
    std::string path_;
    std::FILE* log_ = stderr;
};

}  // namespace kelvarune
