#include "gba/gba_waitstates.h"

#include <algorithm>
#include <cstring>

namespace gba {
namespace {

constexpr uint32_t kEwram = 0x02;
constexpr uint32_t kPalette = 0x05;
constexpr uint32_t kVram = 0x06;
constexpr uint32_t kPrefetchWindow = 16;  // bytes: the buffer holds 8 halfwords
constexpr int kPrefetchHalfwords = 8;

void set_region(RuntimeWaitTable& t, uint32_t region, uint8_t n16, uint8_t s16, uint8_t n32, uint8_t s32) {
    t.nonseq16[region] = n16;
    t.seq16[region] = s16;
    t.nonseq32[region] = n32;
    t.seq32[region] = s32;
}

// A 32-bit cartridge access is two 16-bit ones: (N + 1) + (S + 1), or 2 x (S + 1) in sequence.
void set_rom_pair(RuntimeWaitTable& t, uint32_t first_region, uint8_t n, uint8_t s) {
    for (uint32_t region = first_region; region < first_region + 2; ++region) {
        set_region(t, region, n, s, static_cast<uint8_t>(n + s + 1), static_cast<uint8_t>(2 * s + 1));
    }
}

}  // namespace
}  // namespace gba

// The table that translated code reads; it holds the power-on costs until a bus is bound.
RuntimeWaitTable g_runtime_waits = [] {
    RuntimeWaitTable t;
    gba::waits_reset(t);
    return t;
}();

namespace gba {

void waits_reset(RuntimeWaitTable& t) {
    std::memset(&t, 0, sizeof t);
    set_region(t, kEwram, 2, 2, 5, 5);
    t.nonseq32[kPalette] = t.seq32[kPalette] = 1;
    t.nonseq32[kVram] = t.seq32[kVram] = 1;
    waits_apply_waitcnt(t, 0);
}

void waits_apply_waitcnt(RuntimeWaitTable& t, uint16_t w) {
    set_rom_pair(t, 0x08, kRomN[(w >> 2) & 3], kRomS[0 + ((w >> 4) & 1)]);
    set_rom_pair(t, 0x0A, kRomN[(w >> 5) & 3], kRomS[2 + ((w >> 7) & 1)]);
    set_rom_pair(t, 0x0C, kRomN[(w >> 8) & 3], kRomS[4 + ((w >> 10) & 1)]);
    const uint8_t sram = kRomN[w & 3];
    const auto sram32 = static_cast<uint8_t>(2 * sram + 1);
    set_region(t, 0x0E, sram, sram, sram32, sram32);
    set_region(t, 0x0F, sram, sram, sram32, sram32);
    t.prefetch_enabled = (w >> 14) & 1;
}

bool waits_apply_memctl(RuntimeWaitTable& t, uint32_t value) {
    const auto w = static_cast<uint8_t>(15 - ((value >> 24) & 0xF));
    if (w == 0) return false;
    const auto w32 = static_cast<uint8_t>(2 * w + 1);
    set_region(t, kEwram, w, w, w32, w32);
    return true;
}

// While the CPU spends `cycles` on a data access, the cartridge keeps fetching halfwords after
// the current instruction, at most 8 ahead; each halfword after the first costs s more cycles.
int waits_prefetch_fill(RuntimeWaitTable& t, int cycles, uint32_t pc, bool thumb) {
    const uint32_t region = pc >> 24;
    const int s = t.seq16[region];
    const int n = t.nonseq16[region];
    const uint32_t fetch = pc + (thumb ? 4u : 8u);
    const uint32_t lead = t.prefetch_head - fetch;
    const bool near = lead < kPrefetchWindow;
    const int ahead = near ? static_cast<int>(lead / 2) : 0;
    const int limit = kPrefetchHalfwords - ahead;
    const bool may_fill = ahead != kPrefetchHalfwords - 1;
    int acc = s + 1;
    int count = 1;
    if (cycles > acc && may_fill) {
        do {
            acc += s;
            ++count;
        } while (cycles > acc && count < limit);
    }
    t.prefetch_head = fetch + 2u * static_cast<uint32_t>(ahead + count - 1);
    return std::max(cycles, acc) - acc + s - n;
}

}  // namespace gba
