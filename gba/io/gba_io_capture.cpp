/*
 * Keeps the latest I/O register writes in a process-wide ring and prints a bounded set of
 * unhandled-access warnings, both stamped by the installed clock. mmio_capture numbers writes from
 * 0 upwards, and gba_mmio_cap_query copies them out by that number, so a reader continues from
 * actual_start plus the count it got. Ring, reports and clock are shared by every GbaIo in the
 * process.
 */
#include "gba/io/gba_io_capture.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_set>

#include "base/env_switch.h"
#include "gba/io/gba_io.h"

namespace gba {

namespace {

// Must stay a power of two: masking an index gives its slot, so write 0x40005 lands in slot 5 over
// write 5.
constexpr uint64_t kRingSize = 0x40000;
constexpr uint64_t kRingMask = kRingSize - 1;
constexpr size_t kMaxReportedKeys = 64;

// Any non-empty KELVARUNE_MMIO_DUMP turns the capture on by itself, even "0".
bool capture_switch() {
    if (kelvarune::env_switch_on("KELVARUNE_MMIO_CAP")) return true;
    const char* dump = std::getenv("KELVARUNE_MMIO_DUMP");
    return dump && dump[0] != '\0';
}

// Read once, as the process starts: every I/O write asks.
const bool g_capture_on = capture_switch();

struct CaptureRing {
    std::unique_ptr<MmioCapEntry[]> entries;
    // Writes ever captured, not entries held; it keeps growing after the ring is full.
    uint64_t total = 0;
};

CaptureRing& ring() {
    static CaptureRing r;
    return r;
}

struct UnhandledReports {
    const bool verbose = kelvarune::env_switch_on("KELVARUNE_VERBOSE_IO_WARNINGS");
    std::unordered_set<uint64_t> keys;
    bool suppression_noted = false;
};

UnhandledReports& reports() {
    static UnhandledReports r;
    return r;
}

class NoClock final : public IoCaptureClock {
public:
    uint64_t cycles() const override { return 0; }
    uint32_t pc() const override { return 0; }
};

const NoClock kNoClock;
// Never null, so the capture and the warnings call through it unchecked.
const IoCaptureClock* g_clock = &kNoClock;

}  // namespace

void set_io_capture_clock(const IoCaptureClock* clock) { g_clock = clock ? clock : &kNoClock; }

const IoCaptureClock& io_capture_clock() { return *g_clock; }

void mmio_capture(uint32_t offset, uint32_t value, uint32_t size) {
    if (!g_capture_on) return;
    CaptureRing& r = ring();
    if (!r.entries) {
        // A failed allocation only loses this write; the next one tries again.
        r.entries.reset(new (std::nothrow) MmioCapEntry[kRingSize]());
        if (!r.entries) return;
    }
    r.entries[r.total & kRingMask] = {g_clock->cycles(), 0x04000000u + offset, value, size, g_clock->pc()};
    ++r.total;
}

bool gba_mmio_cap_enabled() { return g_capture_on; }

uint64_t gba_mmio_cap_total() { return ring().total; }

uint64_t gba_mmio_cap_oldest() {
    const CaptureRing& r = ring();
    if (!g_capture_on || r.total < kRingSize) return 0;
    return r.total - kRingSize;
}

uint64_t gba_mmio_cap_query(uint64_t start, uint64_t max, MmioCapEntry* out, uint64_t& actual_start) {
    actual_start = start;
    const CaptureRing& r = ring();
    if (!g_capture_on || !r.entries || max == 0 || !out) return 0;
    // A start that has been overwritten moves up to the oldest write kept: with total 0x40003,
    // start 0 and max 10, writes 3 to 12 are copied and actual_start is 3.
    const uint64_t first = start > gba_mmio_cap_oldest() ? start : gba_mmio_cap_oldest();
    actual_start = first;
    if (first >= r.total) return 0;
    const uint64_t n = max < r.total - first ? max : r.total - first;
    for (uint64_t k = 0; k < n; ++k) out[k] = r.entries[(first + k) & kRingMask];
    return n;
}

void GbaIo::warn_unhandled(uint32_t offset, uint32_t value, bool write, uint8_t size) {
    ++io_unhandled;
    UnhandledReports& r = reports();
    if (!r.verbose) return;
    // Value and pc stay out of the key, so a register polled in a loop is reported once per
    // direction and size.
    const uint64_t key = uint64_t{offset} << 16 | uint64_t{size} << 8 | (write ? 1u : 0u);
    // Tested before the limit, so repeats of a reported access never set off the suppression note.
    if (r.keys.count(key)) return;
    if (r.keys.size() >= kMaxReportedKeys) {
        if (!r.suppression_noted)
            std::fprintf(stderr,
                         "[gba:io] further unhandled-I/O warnings suppressed; the aggregate io_unhandled counter "
                         "remains available\n");
        r.suppression_noted = true;
        return;
    }
    r.keys.insert(key);
    std::fprintf(stderr, "[gba:io] unhandled %s%u @ 0x%08x = 0x%x pc=0x%08x cycles=%llu\n", write ? "W" : "R",
                 static_cast<unsigned>(size), 0x04000000u + offset, write ? value : 0u, g_clock->pc(),
                 static_cast<unsigned long long>(g_clock->cycles()));
}

}  // namespace gba
