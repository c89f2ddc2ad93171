#include "runtime/core/cpu/exception_entry.h"

#include "runtime/core/cpu/arm_cpu_state.h"

namespace kelvarune {

void enter_exception(uint32_t mode, uint32_t lr, uint32_t vector) {
    const uint32_t old = g_cpu.cpsr;
    const uint32_t bank = bank_index(mode);
    if (bank_index(old) != bank) {
        bank_out(bank_index(old), old);
        // Only leaving FIQ mode changes R8-R12: from any other mode the user copy just saved is
        // what they hold, and reading it straight back stalls on the stores.
        if (is_fiq(old)) {
            for (int i = 0; i < 5; ++i) g_cpu.r[8 + i] = g_cpu.user_r8_r12[i];
        }
        g_cpu.r[13] = g_cpu.r13_bank[bank];
    }
    g_cpu.spsr[bank] = old;
    g_cpu.cpsr = (old & ~0xFFu) | kCpsrI | mode | (old & kCpsrF);
    g_cpu.r[14] = lr;
    g_cpu.r[15] = vector;
}

}  // namespace kelvarune
