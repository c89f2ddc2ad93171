/*
 * Compares watched memory with a shadow copy on each pass and writes the changed bytes as JSON
 * lines. The file must be opened before regions are added, because the window set by open decides
 * which regions add_region keeps.
 */
#include "runtime/diagnostics/wram_trace.h"

#include <cstdlib>

namespace kelvarune {

namespace {

// Unsigned with the usual prefixes (0x hexadecimal, leading 0 octal); unset keeps the default.
uint32_t env_address(const char* name, uint32_t fallback) {
    const char* v = std::getenv(name);
    if (!v) return fallback;
    return static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
}

}  // namespace

WramTrace::~WramTrace() {
    if (file_) std::fclose(file_);
}

void WramTrace::open_from_env() {
    const char* path = std::getenv("KELVARUNE_WRAM_TRACE");
    if (!path) return;
    open(*path ? path : "kelvarune_trace.jsonl", env_address("KELVARUNE_WRAM_TRACE_LO", 0),
         env_address("KELVARUNE_WRAM_TRACE_HI", 0xFFFFFFFF));
}

bool WramTrace::open(const std::string& path, uint32_t lo, uint32_t hi) {
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "w");
    lo_ = lo;
    hi_ = hi;
    return file_ != nullptr;
}

void WramTrace::add_region(uint32_t base, const uint8_t* live, size_t size) {
    // 64 bits, so a region that reaches the top of the address space does not wrap to 0. The end
    // is exclusive, while hi_ is inclusive.
    const uint64_t end = uint64_t{base} + size;
    if (hi_ < base || lo_ >= end) return;
    // The live pointer is borrowed and is read on each pass, so the memory must outlive the
    // tracing.
    regions_.push_back(Region{base, live, size, std::vector<uint8_t>(size, 0)});
}

void WramTrace::write_region(Region& region) {
    for (size_t i = 0; i < region.size; ++i) {
        const uint8_t now = region.live[i];
        const uint8_t before = region.shadow[i];
        if (now == before) continue;
        const uint64_t address = uint64_t{region.base} + i;
        if (primed_ && address >= lo_ && address <= hi_) {
            std::fprintf(file_, "{\"f\":%llu,\"adr\":\"0x%08x\",\"old\":\"0x%02x\",\"val\":\"0x%02x\"}\n",
                         static_cast<unsigned long long>(pass_), static_cast<unsigned>(address), before, now);
        }
        // Updated on the unprimed pass too, which is how the zeroed shadow learns the starting
        // contents without writing lines.
        region.shadow[i] = now;
    }
}

void WramTrace::write_pass() {
    if (!file_) return;
    for (Region& region : regions_) write_region(region);
    primed_ = true;
    // The first pass is number 0 and writes nothing, so the earliest possible line has "f":1.
    ++pass_;
    std::fflush(file_);
}

}  // namespace kelvarune
