#include "runtime/core/cpu/arm_cpu_state.h"

#include <cstring>

#include "gba/io/gba_io_capture.h"
#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/core/runtime_bus_bridge.h"

using kelvarune::g_machine;

// Named by translated code; its address is in the overlay callback table.
ArmCpuState g_cpu;

namespace kelvarune {
namespace {

// Wiring: the bus of runtime_init, not run state.
gba::GbaBus* g_runtime_bus = nullptr;

// I/O captures and reports are placed by the guest clock and R15 of the running CPU.
class GuestClock final : public gba::IoCaptureClock {
public:
    uint64_t cycles() const override { return g_runtime_cycles; }
    uint32_t pc() const override { return g_cpu.r[15]; }
};

const GuestClock kGuestClock;

// Between two modes without R8-R12 of their own the user copy just saved is what R8-R12 hold,
// so only R13 and R14 are loaded back: an exception return from IRQ mode comes here every time.
void switch_banks(uint32_t new_cpsr) {
    const uint32_t old_cpsr = g_cpu.cpsr;
    bank_out(bank_index(old_cpsr), old_cpsr);
    g_cpu.cpsr = new_cpsr;
    if (is_fiq(old_cpsr) || is_fiq(new_cpsr)) return bank_in(bank_index(new_cpsr), new_cpsr);
    g_cpu.r[13] = g_cpu.r13_bank[bank_index(new_cpsr)];
    g_cpu.r[14] = g_cpu.r14_bank[bank_index(new_cpsr)];
}

// An SPSR keeps every bit written to it; the CPSR it is copied into holds only the bits it has.
void restore_from_spsr(uint32_t mode_left) {
    switch_banks(g_cpu.spsr[bank_index(mode_left)] & armv4t::rules::kPsrKept);
}

void note_iret(uint32_t mode_left) {
    if ((mode_left & kCpsrModeMask) == kModeIrq) g_machine.irq.iret_depth = g_machine.irq.nest_depth;
}

}  // namespace

void bank_out(uint32_t index, uint32_t old_cpsr) {
    g_cpu.r13_bank[index] = g_cpu.r[13];
    g_cpu.r14_bank[index] = g_cpu.r[14];
    uint32_t* saved = is_fiq(old_cpsr) ? g_cpu.fiq_r8_r12 : g_cpu.user_r8_r12;
    std::memcpy(saved, &g_cpu.r[8], 5 * sizeof(uint32_t));
}

void bank_in(uint32_t index, uint32_t new_cpsr) {
    g_cpu.r[13] = g_cpu.r13_bank[index];
    g_cpu.r[14] = g_cpu.r14_bank[index];
    const uint32_t* saved = is_fiq(new_cpsr) ? g_cpu.fiq_r8_r12 : g_cpu.user_r8_r12;
    std::memcpy(&g_cpu.r[8], saved, 5 * sizeof(uint32_t));
}

gba::GbaBus* runtime_bus_handle() { return g_runtime_bus; }

}  // namespace kelvarune

using namespace kelvarune;

namespace {

uint32_t return_refill(uint32_t pc) {
    if (pc > 0x0FFFFFFFu) return 0;
    const uint32_t cpsr = g_cpu.cpsr;
    const uint32_t target_psr = is_user_or_system(cpsr) ? cpsr : g_cpu.spsr[bank_index(cpsr)];
    const uint32_t region = pc >> 24;
    const RuntimeWaitTable& w = g_runtime_waits;
    if (target_psr & kCpsrT) return uint32_t{w.nonseq16[region]} + w.seq16[region];
    return uint32_t{w.nonseq32[region]} + w.seq32[region];
}

// The banks of the mode that the return goes back to, and R15. The tick that follows takes an
// interrupt the restored CPSR unmasks.
void leave_exception(uint32_t pc) {
    g_runtime_tick.fast = 0;
    const uint32_t mode_left = g_cpu.cpsr;
    if (!is_user_or_system(mode_left)) {
        restore_from_spsr(mode_left);
        note_iret(mode_left);
    }
    g_cpu.r[15] = pc;
}

}  // namespace

extern "C" {

void runtime_init(gba::GbaBus* bus) {
    g_runtime_tick.fast = 0;
    g_runtime_tick.attention = 1;
    g_machine.calls.depth = 0;
    g_machine.calls.hostless = 0;
    kelvarune::g_runtime_bus = bus;
    kelvarune::refresh_bios_fetch();
    gba::set_io_capture_clock(&kGuestClock);
}

void runtime_shutdown() {
    kelvarune::g_runtime_bus = nullptr;
    gba::set_io_capture_clock(nullptr);
    g_machine.calls.depth = 0;
    g_machine.calls.hostless = 0;
}

uint32_t runtime_mrs_cpsr(void) { return g_cpu.cpsr; }

uint32_t runtime_mrs_spsr(void) { return g_cpu.spsr[bank_index(g_cpu.cpsr)]; }

// Bits 8-27 are not held: the selected bytes are replaced and read back without them, as the
// interpreter does.
void runtime_msr_cpsr(uint32_t value, uint32_t field_mask) {
    g_runtime_tick.fast = 0;  // an interrupt may be unmasked
    uint32_t mask = armv4t::rules::psr_field_mask(field_mask);
    const uint32_t old_cpsr = g_cpu.cpsr;
    // User mode may only touch the condition flags; System mode is privileged.
    if ((old_cpsr & kCpsrModeMask) == kModeUser) mask &= 0xFF000000u;
    const uint32_t new_cpsr = ((old_cpsr & ~mask) | (value & mask)) & armv4t::rules::kPsrKept;
    if (bank_index(new_cpsr) == bank_index(old_cpsr)) {
        g_cpu.cpsr = new_cpsr;
        return;
    }
    switch_banks(new_cpsr);
}

void runtime_msr_spsr(uint32_t value, uint32_t field_mask) {
    const uint32_t index = bank_index(g_cpu.cpsr);
    if (index == 0) return;
    const uint32_t mask = armv4t::rules::psr_field_mask(field_mask);
    g_cpu.spsr[index] = (g_cpu.spsr[index] & ~mask) | (value & mask);
}

uint32_t runtime_read_user_reg(uint32_t reg) {
    reg &= 15;
    const uint32_t cpsr = g_cpu.cpsr;
    if ((reg == 13 || reg == 14) && !is_user_or_system(cpsr)) {
        return reg == 13 ? g_cpu.r13_bank[0] : g_cpu.r14_bank[0];
    }
    if (reg >= 8 && reg <= 12 && is_fiq(cpsr)) return g_cpu.user_r8_r12[reg - 8];
    return g_cpu.r[reg];
}

void runtime_write_user_reg(uint32_t reg, uint32_t value) {
    reg &= 15;
    const uint32_t cpsr = g_cpu.cpsr;
    if ((reg == 13 || reg == 14) && !is_user_or_system(cpsr)) {
        (reg == 13 ? g_cpu.r13_bank[0] : g_cpu.r14_bank[0]) = value;
    } else if (reg >= 8 && reg <= 12 && is_fiq(cpsr)) {
        g_cpu.user_r8_r12[reg - 8] = value;
    } else {
        g_cpu.r[reg] = value;
    }
}

// Unlike an MSR, leaving an exception always reloads the banks, even into the same bank index.
void runtime_restore_cpsr_from_spsr(void) {
    if (is_user_or_system(g_cpu.cpsr)) return;
    g_runtime_tick.fast = 0;
    restore_from_spsr(g_cpu.cpsr);
}

// Translated code asks for the refill, ticks, and then returns: the return is made with the
// refill, ahead of the tick, so that the tick and what it runs (an interrupt the restored CPSR
// unmasks, the frame-start hook) meet the state the interpreter has after the instruction. The
// return that follows the tick then has nothing left to do. Translated code returns after a
// tick that let its handlers go, and the state they left stands.
void runtime_exception_return(uint32_t pc) {
    kelvarune::IrqNesting& irq = kelvarune::g_machine.irq;
    if (irq.detaching) return;
    if (irq.early_returns > 0) {
        --irq.early_returns;
        return;
    }
    leave_exception(pc);
}

uint32_t runtime_exception_return_refill(uint32_t pc) {
    const uint32_t refill = return_refill(pc);
    kelvarune::IrqNesting& irq = kelvarune::g_machine.irq;
    if (!irq.detaching && !is_user_or_system(g_cpu.cpsr)) {
        leave_exception(pc);
        ++irq.early_returns;
    }
    return refill;
}

void runtime_note_interpreted_exception_return(uint32_t mode) { note_iret(mode); }

}  // extern "C"
