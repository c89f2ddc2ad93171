#pragma once
// An IRQ entry for the tests that take interrupts while they tick the devices, linked in place
// of the execution core's (whose handler run needs translated or interpreted BIOS code): it
// enters IRQ mode in g_cpu as the console does, leaves the handler to whoever steps the guest,
// and records every entry.
#include <cstdint>
#include <functional>
#include <vector>

namespace kvtest {

struct IrqEntry {
    uint32_t ret;        // R15 at the interrupt: the next instruction
    uint32_t cpsr;       // CPSR before entry
    uint16_t source;     // IE & IF
    uint32_t from_halt;  // g_machine.timing.irq_from_halt
    uint64_t cycles;     // g_runtime_cycles
};

std::vector<IrqEntry>& irq_entries();
// Runs after the entry is recorded instead of entering IRQ mode when set (a handler stand-in
// that, say, acknowledges IF). Cleared by clear_irq_entries.
extern std::function<void()> g_irq_entry_action;
void clear_irq_entries();

}  // namespace kvtest
