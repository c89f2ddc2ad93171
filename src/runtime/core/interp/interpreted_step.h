#pragma once
// One guest instruction in the interpreter, as the forced steps and the bridge both run it:
// fetched and decoded at R15, executed in place on g_cpu with its accesses through the bus
// bridge, as translated code makes them, then the SWI entered or the cycles ticked. Before each
// instruction both ask the yield test, so a halt, a quit, a due present or a break stops them
// where it stops translated code.
#include <cstdint>

#include "armv4t/interpreter.h"
#include "gba/bus/gba_bus.h"
#include "runtime/core/cpu/arm_cpu_interp.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/miss_bridge.h"
#include "runtime/core/interp/code_fetch.h"
#include "runtime/core/interp/counted_tick.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_trace.h"
#include "runtime/core/runtime_yield.h"

namespace kelvarune {

// What a run of interpreted instructions reads once: the strict-static switch, whether a mod
// may take over a function, whether ticks only count (runtime_ticks_only_count), and whether
// the yield test has no interpreted-address hook, watchdog or break PC to answer for, none of
// which an instruction changes.
struct StepMode {
    bool strict;
    bool mod_hooks;
    bool counting;
    bool plain_yield;
};

StepMode step_mode();

// runtime_should_yield with the interpreted-address hook left out, as the interpreted path is
// already running the instruction.
bool ask_yield();


struct Stepped {
    bool thumb;
    bool call;    // bl, blx or the second half of a Thumb bl
    bool direct;  // a branch to an address in the instruction: b or a call
    bool plain;   // no SWI, exception entry or exception return
};

// The hard stop for an instruction the interpreter cannot run; `context` is the bridge's miss
// address, or 0 for a forced step.
using RefusedStop = void (*)(int result, uint32_t cur, uint32_t context);

// Inline in both callers, as every interpreted instruction comes through here.
namespace step_detail {

constexpr uint32_t kBiosEnd = 0x3FFF;

// Accesses go through the bus bridge as translated code's do: I/O is brought up to date first
// and I/O writes move the next event, so both paths read the devices at the same cycle.
class InterpretedBus final : public BridgedBus {
public:
    explicit InterpretedBus(gba::GbaBus* bus) : bus_(bus) {}

    // Notes every access past work RAM: only those can reach a device, the save chip or the
    // cartridge's ports, and so change what the yield test and the tick look at.
    uint8_t read8(uint32_t addr) override { return note(addr), BridgedBus::read8(addr); }
    uint16_t read16(uint32_t addr) override { return note(addr), BridgedBus::read16(addr); }
    uint32_t read32(uint32_t addr) override { return note(addr), BridgedBus::read32(addr); }
    void write8(uint32_t addr, uint8_t value) override { note(addr), BridgedBus::write8(addr, value); }
    void write16(uint32_t addr, uint16_t value) override { note(addr), BridgedBus::write16(addr, value); }
    void write32(uint32_t addr, uint32_t value) override { note(addr), BridgedBus::write32(addr, value); }
    bool beyond_ram = false;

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
    static constexpr uint32_t kDevicesStart = 0x04000000;
    void note(uint32_t addr) { beyond_ram |= addr >= kDevicesStart; }

    gba::GbaBus* bus_;
};

// The yield test answers 0 while none of the stops it answers for is there, and then only sets
// the BIOS's open-bus latch for an instruction there (unless the answer is held) and clears the
// attention word, which has nothing to answer for either unless fingerprints hold it.
inline bool yield_test_idle(const gba::GbaBus& bus, StepMode m) {
    return m.plain_yield && !g_machine.present.quit && !g_machine.irq.detaching &&
           g_machine.timing.vblank_starts == g_machine.timing.yielded_vblank_start && !bus.io.halted;
}

// A halted CPU sits in the BIOS's halt loop; what it reads from the BIOS meanwhile is the word
// that the prefetcher latched there.
inline void settle_bios_access(gba::GbaBus& bus) {
    bus.bios_readable = g_cpu.r[15] <= kBiosEnd;
    if (bus.io.halted && g_cpu.r[15] <= kBiosEnd)
        bus.bios_latch = bus.prefetch_word(g_cpu.r[15], (g_cpu.cpsr & kCpsrT) != 0);
}

// What the yield test does when it is idle.
inline void idle_yield_answer(gba::GbaBus& bus) {
    const uint32_t pc = g_cpu.r[15];
    if (pc <= kBiosEnd && !g_machine.present.yield_held) {
        bus.bios_latch = bus.prefetch_word(pc, (g_cpu.cpsr & kCpsrT) != 0);
        g_runtime_tick.attention = attention_held() ? 1 : 0;
    }
    g_machine.present.yield_answer = 0;
}

inline bool is_call(const armv4t::Instr& ins) {
    const auto op = static_cast<armv4t::IrOp>(ins.op);
    return op == armv4t::IrOp::Bl || op == armv4t::IrOp::Blx || op == armv4t::IrOp::BlLo;
}

inline bool is_direct(const armv4t::Instr& ins) {
    const auto op = static_cast<armv4t::IrOp>(ins.op);
    return op == armv4t::IrOp::B || is_call(ins);
}

}  // namespace step_detail

// What a run of interpreted instructions on one bus sets up once rather than per instruction.
struct InterpretedRun {
    explicit InterpretedRun(gba::GbaBus& b) : bus(b), via_bridge(&b), cache(interpreted_decode_cache()) {}
    gba::GbaBus& bus;
    step_detail::InterpretedBus via_bridge;
    armv4t::DecodeCache& cache;
    StepMode mode = step_mode();
    // The yield test before this instruction was idle (run_yield_requested only).
    bool yield_idle = false;
    // The last instruction passed an idle yield test, touched nothing past work RAM, entered no
    // exception and only counted its cycles with no interrupt pending: until one does
    // otherwise, the yield test stays idle outside the BIOS and the tick only counts while
    // short of the event, so neither needs asking again, nor the checks between forced steps.
    bool quiet = false;
};

// runtime_should_yield for the instruction at R15, which the interpreted path is already
// running. Most instructions skip the test: while nothing is due its answer is 0, and outside
// the BIOS it changes nothing that anything reads.
inline bool yield_requested(gba::GbaBus& bus, StepMode m) {
    if (!step_detail::yield_test_idle(bus, m)) return ask_yield();
    step_detail::idle_yield_answer(bus);
    return false;
}

// yield_requested for the next instruction of a run that keeps its quiet state: after a quiet
// instruction outside the BIOS the answer is the idle one, already given.
inline bool run_yield_requested(InterpretedRun& run) {
    if (run.quiet && g_cpu.r[15] > step_detail::kBiosEnd) {
        run.yield_idle = true;
        return false;
    }
    run.yield_idle = step_detail::yield_test_idle(run.bus, run.mode);
    if (!run.yield_idle) {
        run.quiet = false;  // the test may run the present hook, which changes anything
        return ask_yield();
    }
    step_detail::idle_yield_answer(run.bus);
    return false;
}

// Runs the instruction at R15 of g_cpu; `who` names the ticker for the cycle probe.
[[gnu::always_inline]] inline Stepped interpret_step(InterpretedRun& run, const char* who, RefusedStop refused,
                                                     uint32_t context) {
    gba::GbaBus& bus = run.bus;
    const uint32_t cur = g_cpu.r[15];
    bus.bios_readable = cur <= step_detail::kBiosEnd;
    if (g_runtime_insn_trace) runtime_insn_fp();
    // The decoded record may be overwritten by a nested interrupt: what is needed after the
    // tick is copied first.
    const auto& decoded = fetch_and_decode(run.cache, bus, cur, (g_cpu.cpsr & kCpsrT) != 0);
    const armv4t::Instr& ins = decoded.ins;
    Stepped stepped{ins.thumb != 0, step_detail::is_call(ins), step_detail::is_direct(ins), true};
    const uint32_t swi = ins.imm;
    const auto mode = static_cast<uint8_t>(g_cpu.cpsr & kCpsrModeMask);
    step_detail::InterpretedBus& via_bridge = run.via_bridge;
    via_bridge.beyond_ram = false;
    uint32_t cycles = 1;
    int result = interpret_in_place(g_cpu, via_bridge, ins, decoded.plain_dp, &cycles);
    stepped.plain = result == armv4t::Interpreter::kExecuted || result == armv4t::Interpreter::kPcWritten;
    if (result == armv4t::Interpreter::kUndefined) {
        cycles = enter_undefined_instruction(g_cpu, via_bridge, ins);
        result = armv4t::Interpreter::kPcWritten;
    }
    if (result == armv4t::Interpreter::kUnsupported) refused(result, cur, context);
    if (run.quiet && stepped.plain && !via_bridge.beyond_ram && short_of_event(cycles)) {
        runtime_pass_quiet_cycles(cycles);  // and the run stays quiet
    } else if (result == armv4t::Interpreter::kSwi) {
        run.quiet = false;
        g_cpu.r[15] = cur + (stepped.thumb ? 2 : 4);
        runtime_swi(swi);
    } else {
        if (result == armv4t::Interpreter::kExceptionReturn) runtime_note_interpreted_exception_return(mode);
        // May take an interrupt, which runs in g_cpu.
        const bool counted = tick_interpreted(bus, cycles, run.mode.counting, who);
        run.quiet = counted && run.yield_idle && stepped.plain && !via_bridge.beyond_ram &&
                    !g_runtime_bus_read_override && !bus.observer;
    }
    step_detail::settle_bios_access(bus);
    return stepped;
}

}  // namespace kelvarune
