/*
 * Default timing answers that ignore the address; prefetch_stall() returns its cycle count
 * unchanged.
 */
#include "armv4t/bus.h"

namespace armv4t {

int Bus::access_cycles(uint32_t, uint8_t, bool) const { return 1; }
int Bus::code_wait(uint32_t, bool, bool) const { return 0; }
int Bus::prefetch_stall(int cycles, uint32_t, bool) { return cycles; }

}  // namespace armv4t
