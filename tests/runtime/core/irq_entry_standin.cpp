/*
 * Stands in for the runtime's interrupt entry: runtime_irq records the state it was called in,
 * counts the entry, then either runs the test's action or switches g_cpu to IRQ mode. The record
 * is taken first, so it holds the CPSR of the interrupted code. Entries and action are globals, so
 * tests clear them between uses.
 */
#include "irq_entry_standin.h"

#include "gba/bus/gba_bus.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/runtime_bus_bridge.h"

using kelvarune::g_machine;

namespace kvtest {

std::function<void()> g_irq_entry_action;

std::vector<IrqEntry>& irq_entries() {
    static std::vector<IrqEntry> entries;
    return entries;
}

void clear_irq_entries() {
    irq_entries().clear();
    g_irq_entry_action = nullptr;
}

namespace {

void enter_irq_mode(uint32_t ret) {
    using namespace kelvarune;
    const uint32_t old = g_cpu.cpsr;
    // When already in IRQ mode, the live R13 is the current one and must not be replaced by the
    // banked copy.
    if (bank_index(old) != bank_index(kModeIrq)) {
        bank_out(bank_index(old), old);
        for (int i = 0; i < 5; ++i) g_cpu.r[8 + i] = g_cpu.user_r8_r12[i];
        g_cpu.r[13] = g_cpu.r13_bank[bank_index(kModeIrq)];
    }
    g_cpu.spsr[bank_index(kModeIrq)] = old;
    g_cpu.cpsr = (old & ~0xFFu) | 0x92u | (old & kCpsrF);
    // The usual SUBS PC, LR, #4 then returns to ret in either state.
    g_cpu.r[14] = ret + 4;
    g_cpu.r[15] = 0x18;
}

}  // namespace

}  // namespace kvtest

extern "C" uintptr_t runtime_irq(uint32_t ret) {
    gba::GbaBus* bus = kelvarune::active_bus();
    const uint16_t source = bus ? static_cast<uint16_t>(bus->io.ie() & bus->io.if_reg()) : 0;
    kvtest::irq_entries().push_back({ret, g_cpu.cpsr, source, g_machine.timing.irq_from_halt, g_runtime_cycles});
    ++g_machine.irq.entries;  // counted as the runtime's entry counts it
    if (kvtest::g_irq_entry_action)
        kvtest::g_irq_entry_action();
    else
        kvtest::enter_irq_mode(ret);
    return 0;
}
