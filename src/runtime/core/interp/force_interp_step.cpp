#include <cstdio>

#include "armv4t/interpreter.h"
#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"
#include "runtime/core/cpu/arm_cpu_interp.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/interp/code_fetch.h"
#include "runtime/core/interp/counted_tick.h"
#include "runtime/core/interp/force_interp_run.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/core/dispatch/miss_bridge.h"
#include "runtime/core/dispatch/mod_function_entry.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_trace.h"
#include "runtime/core/runtime_yield.h"

using kelvarune::g_machine;

// The backend the session chooses at boot (tests choose it around whole machines): a setting,
// not run state, so the run-start reset keeps it.
bool g_force_interp = false;

namespace kelvarune {

namespace {

constexpr uint32_t kBiosEnd = 0x3FFF;

// The forced step runs in place of translated code, so its accesses go through the bus bridge
// as translated code's do: I/O is brought up to date first and I/O writes move the next event.
class ForceInterpBus final : public BridgedBus {
public:
    explicit ForceInterpBus(gba::GbaBus* bus) : bus_(bus) {}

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

[[noreturn]] void refused(int result, uint32_t cur) {
    std::fprintf(stderr,
                 "runtime_arm: FORCE-INTERP hit interpreter %s at pc=0x%08X. The reference interpreter cannot "
                 "execute this op; add its lowering in src/armv4t/interpreter.\n",
                 refused_result_name(result), cur);
    dump_trace_and_abort();
}

// What the caller reads once for a run of steps: the strict-static switch, whether a mod may
// take over a function, whether ticks only count (runtime_ticks_only_count), and whether the
// yield test has no interpreted-address hook, watchdog or break PC to answer for, none of which
// a step changes.
struct StepMode {
    bool strict;
    bool mod_hooks;
    bool counting;
    bool plain_yield;
};

StepMode step_mode() {
    return {strict_static(), mod_function_hooks_active(), runtime_ticks_only_count(),
            !g_runtime_force_interp_hook && !g_runtime_hang_watchdog_on && g_runtime_break_pc == 0};
}

// The yield test answers 0 and changes nothing outside the BIOS (whose open-bus latch it sets)
// while none of those, no quit, no due present and no halt is there to answer; most forced
// steps skip it.
bool yield_test_idle(const gba::GbaBus& bus, uint32_t pc, StepMode m) {
    return pc > kBiosEnd && m.plain_yield && !g_machine.present.quit &&
           g_machine.timing.vblank_starts == g_machine.timing.yielded_vblank_start && !bus.io.halted;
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

// A halted CPU sits in the BIOS's halt loop; what it reads from the BIOS meanwhile is the word
// that the prefetcher latched there.
void settle_bios_access(gba::GbaBus& bus) {
    bus.bios_readable = g_cpu.r[15] <= kBiosEnd;
    if (bus.io.halted && g_cpu.r[15] <= kBiosEnd)
        bus.bios_latch = bus.prefetch_word(g_cpu.r[15], (g_cpu.cpsr & kCpsrT) != 0);
}

// One forced step on `bus`, the active bus; false when it ran no instruction of its own.
bool step_on(gba::GbaBus& bus, StepMode m) {
    if (m.mod_hooks && gba_mod_function_entry(g_cpu.r[15], (g_cpu.cpsr & kCpsrT) ? 1 : 0, &g_cpu)) return false;
    if (yield_requested(bus, m)) return false;
    if (m.strict) strict_static_stop("forced", g_cpu.r[15]);
    const uint32_t cur = g_cpu.r[15];
    bus.bios_readable = cur <= kBiosEnd;
    if (g_runtime_insn_trace) runtime_insn_fp();
    const auto& decoded = fetch_and_decode(bus, cur, (g_cpu.cpsr & kCpsrT) != 0);
    const armv4t::Instr& ins = decoded.ins;
    const auto mode = static_cast<uint8_t>(g_cpu.cpsr & kCpsrModeMask);
    ForceInterpBus via_bridge(&bus);
    uint32_t cycles = 1;
    int result = interpret_in_place(g_cpu, via_bridge, ins, decoded.plain_dp, &cycles);
    if (result == armv4t::Interpreter::kUndefined) {
        cycles = enter_undefined_instruction(g_cpu, via_bridge, ins);
        result = armv4t::Interpreter::kPcWritten;
    }
    if (result == armv4t::Interpreter::kUnsupported) refused(result, cur);
    ++g_machine.bridge.interp_insns;
    if (result == armv4t::Interpreter::kSwi) {
        g_cpu.r[15] = cur + (ins.thumb ? 2 : 4);
        runtime_swi(ins.imm);
    } else {
        if (result == armv4t::Interpreter::kExceptionReturn) runtime_note_interpreted_exception_return(mode);
        tick_interpreted(bus, cycles, m.counting, "finterp");
    }
    settle_bios_access(bus);
    return true;
}

struct StepRun {
    uint64_t steps;
    bool last_ran;
};

// Forced steps back to back while each runs an instruction of its own and more(steps so far)
// holds after it.
template <class More> StepRun run_steps(gba::GbaBus& bus, More more) {
    const StepMode mode = step_mode();
    StepRun r{0, false};
    do {
        ++r.steps;
        r.last_ran = step_on(bus, mode);
    } while (r.last_ran && more(r.steps));
    return r;
}

}  // namespace

uint64_t force_interp_run(const gba::GbaPpu& ppu, uint64_t limit) {
    gba::GbaBus* bus = active_bus();
    if (g_runtime_interpret_fallback || !bus) {
        runtime_force_interp_step();
        return 1;
    }
    const uint64_t frame = ppu.frame_counter();
    return run_steps(*bus, [&](uint64_t ran) {
               return ran < limit && !bus->io.halted && !bus->save.dirty && ppu.frame_counter() == frame;
           }).steps;
}

bool force_interp_handler_run(uint32_t depth) {
    gba::GbaBus* bus = active_bus();
    if (g_runtime_interpret_fallback || !bus) {
        const uint64_t before = g_machine.bridge.interp_insns;
        runtime_force_interp_step();
        return g_machine.bridge.interp_insns != before;
    }
    return run_steps(*bus, [&](uint64_t) {
               return g_machine.irq.iret_depth != depth && !g_machine.present.quit && !bus->io.halted;
           }).last_ran;
}

}  // namespace kelvarune

using namespace kelvarune;

extern "C" void runtime_force_interp_step() {
    if (g_runtime_interpret_fallback) {
        g_runtime_interpret_fallback(g_cpu.r[15] & ~1u, (g_cpu.cpsr & kCpsrT) ? 1 : 0, 0, 1);
        return;
    }
    gba::GbaBus* bus = active_bus();
    if (bus) step_on(*bus, step_mode());
}
