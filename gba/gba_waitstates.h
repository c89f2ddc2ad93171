#pragma once
// Access costs per region from WAITCNT and the memory control register, and the cartridge
// prefetch-buffer model. The table layout is part of the generated-code interface.
#include "gba/gba_wait_table.h"

#include <cstdint>

namespace gba {

// First-access waits by a 2-bit WAITCNT field.
constexpr uint8_t kRomN[4] = {4, 3, 2, 8};
// Second-access waits by 2 x wait state + the WAITCNT bit of that wait state.
constexpr uint8_t kRomS[6] = {2, 1, 4, 1, 8, 1};

// Power-on contents: WAITCNT 0 and the EWRAM wait of memory control 0x0D000020.
void waits_reset(RuntimeWaitTable& t);
// Recomputes regions 8-15 and prefetch_enabled; regions 0-7 and the prefetch head stay.
void waits_apply_waitcnt(RuntimeWaitTable& t, uint16_t waitcnt);
// Sets the EWRAM wait from bits 24-27; false (and no change) when they give a wait of 0.
bool waits_apply_memctl(RuntimeWaitTable& t, uint32_t value);
constexpr uint32_t kSramFirst = 0x0E;
constexpr bool is_cartridge_rom(uint32_t region) { return region >= 0x08 && region <= 0x0D; }

// The lookups below are inline: the interpreter makes them for every instruction.

// Cycles of one data access of `width` bytes (1, 2 or 4).
inline int waits_access_cycles(const RuntimeWaitTable& t, uint32_t address, uint8_t width, bool sequential) {
    return static_cast<int>(runtime_wait_access_cycles(&t, address, width, sequential ? 1 : 0));
}

// Wait states (not cycles) of an instruction fetch.
inline int waits_code(const RuntimeWaitTable& t, uint32_t address, bool thumb, bool sequential) {
    if (address > 0x0FFFFFFF) return 0;
    const uint32_t region = address >> 24;
    if (thumb) return (sequential ? t.seq16 : t.nonseq16)[region];
    return (sequential ? t.seq32 : t.nonseq32)[region];
}

// The prefetch model for code in cartridge ROM with the buffer on.
int waits_prefetch_fill(RuntimeWaitTable& t, int cycles, uint32_t pc, bool thumb);

// `cycles` spent on data and internally, as the prefetch model leaves them; moves the head.
// Outside the cartridge, or with the buffer off, they stay as they are.
inline int waits_prefetch_stall(RuntimeWaitTable& t, int cycles, uint32_t pc, bool thumb) {
    const uint32_t region = pc >> 24;
    if (!is_cartridge_rom(region) || !t.prefetch_enabled) return cycles;
    return waits_prefetch_fill(t, cycles, pc, thumb);
}

}  // namespace gba
