#include "runtime/core/interp/interpreted_step.h"

#include "armv4t/interpreter.h"
#include "runtime/core/cpu/arm_cpu_interp.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/miss_bridge.h"
#include "runtime/core/dispatch/mod_function_entry.h"
#include "runtime/core/interp/code_fetch.h"
#include "runtime/core/interp/counted_tick.h"
#include "runtime/core/runtime_trace.h"
#include "runtime/core/runtime_yield.h"

using kelvarune::g_machine;

namespace kelvarune {

namespace {

constexpr uint32_t kBiosEnd = 0x3FFF;

// Accesses go through the bus bridge as translated code's do: I/O is brought up to date first
// and I/O writes move the next event, so both paths read the devices at the same cycle.
class InterpretedBus final : public BridgedBus {
public:
    explicit InterpretedBus(gba::GbaBus* bus) : bus_(bus) {}

    // Named calls: the timing is the modelled bus's own, with no second virtual hop.
    int access_cycles(uint32_t addr, uint8_t width, bool sequential) const override {
        return bus_->gba::GbaBus::access_cycles(addr, width, sequential);
    }
    int code_wait(uint32_t addr, bool thumb, bool sequential) const override {
        return bus_->gba::GbaBus::code_wait(addr, thumb, sequential);
    }
    int prefetch_stall(int cycles, uint32_t pc, bool thumb) override {
        return bus_->gba::GbaBus::prefetch_stall(cycles, pc, thumb);
    }

private:
    gba::GbaBus* bus_;
};

// The yield test answers 0 and changes nothing outside the BIOS (whose open-bus latch it sets)
// while none of the stops it answers for is there.
bool yield_test_idle(const gba::GbaBus& bus, uint32_t pc, StepMode m) {
    return pc > kBiosEnd && m.plain_yield && !g_machine.present.quit && !g_machine.irq.detaching &&
           g_machine.timing.vblank_starts == g_machine.timing.yielded_vblank_start && !bus.io.halted;
}

// A halted CPU sits in the BIOS's halt loop; what it reads from the BIOS meanwhile is the word
// that the prefetcher latched there.
void settle_bios_access(gba::GbaBus& bus) {
    bus.bios_readable = g_cpu.r[15] <= kBiosEnd;
    if (bus.io.halted && g_cpu.r[15] <= kBiosEnd)
        bus.bios_latch = bus.prefetch_word(g_cpu.r[15], (g_cpu.cpsr & kCpsrT) != 0);
}

bool is_call(const armv4t::Instr& ins) {
    const auto op = static_cast<armv4t::IrOp>(ins.op);
    return op == armv4t::IrOp::Bl || op == armv4t::IrOp::Blx || op == armv4t::IrOp::BlLo;
}

bool is_direct(const armv4t::Instr& ins) {
    const auto op = static_cast<armv4t::IrOp>(ins.op);
    return op == armv4t::IrOp::B || is_call(ins);
}

}  // namespace

StepMode step_mode() {
    return {strict_static(), mod_function_hooks_active(), runtime_ticks_only_count(),
            !g_runtime_force_interp_hook && !g_runtime_hang_watchdog_on && g_runtime_break_pc == 0};
}

bool yield_requested(const gba::GbaBus& bus, StepMode m) {
    if (yield_test_idle(bus, g_cpu.r[15], m)) {
        g_machine.present.yield_answer = 0;
        return false;
    }
    g_machine.present.force_interp_step_active = 1;
    const bool yield = runtime_should_yield() != 0;
    g_machine.present.force_interp_step_active = 0;
    return yield;
}

Stepped interpret_step(gba::GbaBus& bus, StepMode m, const char* who, RefusedStop refused, uint32_t context) {
    const uint32_t cur = g_cpu.r[15];
    bus.bios_readable = cur <= kBiosEnd;
    if (g_runtime_insn_trace) runtime_insn_fp();
    // The decoded record may be overwritten by a nested interrupt: what is needed after the
    // tick is copied first.
    const auto& decoded = fetch_and_decode(bus, cur, (g_cpu.cpsr & kCpsrT) != 0);
    const armv4t::Instr& ins = decoded.ins;
    Stepped stepped{ins.thumb != 0, is_call(ins), is_direct(ins), true};
    const uint32_t swi = ins.imm;
    const auto mode = static_cast<uint8_t>(g_cpu.cpsr & kCpsrModeMask);
    InterpretedBus via_bridge(&bus);
    uint32_t cycles = 1;
    int result = interpret_in_place(g_cpu, via_bridge, ins, decoded.plain_dp, &cycles);
    stepped.plain = result == armv4t::Interpreter::kExecuted || result == armv4t::Interpreter::kPcWritten;
    if (result == armv4t::Interpreter::kUndefined) {
        cycles = enter_undefined_instruction(g_cpu, via_bridge, ins);
        result = armv4t::Interpreter::kPcWritten;
    }
    if (result == armv4t::Interpreter::kUnsupported) refused(result, cur, context);
    if (result == armv4t::Interpreter::kSwi) {
        g_cpu.r[15] = cur + (stepped.thumb ? 2 : 4);
        runtime_swi(swi);
    } else {
        if (result == armv4t::Interpreter::kExceptionReturn) runtime_note_interpreted_exception_return(mode);
        tick_interpreted(bus, cycles, m.counting, who);  // may take an interrupt, which runs in g_cpu
    }
    settle_bios_access(bus);
    return stepped;
}

}  // namespace kelvarune
