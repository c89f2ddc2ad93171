#pragma once
// Access costs per region from WAITCNT and the memory control register, and the cartridge
// prefetch-buffer model. The table layout is part of the generated-code interface.
#include "runtime/runtime_arm.h"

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
// Cycles of one data access of `width` bytes (1, 2 or 4).
int waits_access_cycles(const RuntimeWaitTable& t, uint32_t address, uint8_t width, bool sequential);
// Wait states (not cycles) of an instruction fetch.
int waits_code(const RuntimeWaitTable& t, uint32_t address, bool thumb, bool sequential);
// `cycles` spent on data and internally, as the prefetch model leaves them; moves the head.
int waits_prefetch_stall(RuntimeWaitTable& t, int cycles, uint32_t pc, bool thumb);

}  // namespace gba
