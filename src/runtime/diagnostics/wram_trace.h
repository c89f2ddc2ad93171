#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kelvarune {

// Developer trace of guest memory: once per frame, every byte of the watched regions that changed
// since the previous pass becomes one JSON line. The first pass only learns the contents.
class WramTrace {
public:
    WramTrace() = default;
    ~WramTrace();
    WramTrace(const WramTrace&) = delete;
    WramTrace& operator=(const WramTrace&) = delete;

    // KELVARUNE_WRAM_TRACE (present, even empty, turns it on; empty names "kelvarune_trace.jsonl")
    // and the address window KELVARUNE_WRAM_TRACE_LO..KELVARUNE_WRAM_TRACE_HI. A file that does not
    // open leaves the trace off.
    void open_from_env();
    bool open(const std::string& path, uint32_t lo, uint32_t hi);
    bool enabled() const { return file_ != nullptr; }

    // Regions entirely outside the window are not kept.
    void add_region(uint32_t base, const uint8_t* live, size_t size);
    size_t region_count() const { return regions_.size(); }
    void write_pass();

private:
    struct Region {
        uint32_t base;
        const uint8_t* live;
        size_t size;
        std::vector<uint8_t> shadow;
    };

    void write_region(Region& region);

    std::FILE* file_ = nullptr;
    uint32_t lo_ = 0;
    uint32_t hi_ = 0xFFFFFFFF;
    bool primed_ = false;
    uint64_t pass_ = 0;
    std::vector<Region> regions_;
};

}  // namespace kelvarune
