#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"

#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/core/cpu/exception_entry.h"
#include "runtime/core/interp/force_interp_run.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/core/dispatch/miss_bridge.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/cpu/runtime_irq.h"
#include "runtime/core/runtime_trace.h"
#include "runtime/core/runtime_yield.h"

using kelvarune::g_machine;

namespace {

using namespace kelvarune;

constexpr uint32_t kIrqVector = 0x18;
constexpr uint32_t kMaxHandlerSteps = 4000000;
// Deeper than any game nests its handlers: past it, the running handlers are let go.
constexpr uint32_t kMaxNesting = 32;
constexpr uint32_t kTraceDumpDepth = 160;

// KELVARUNE_ABORT_ON_IRQ_DEPTH: a developer stop at a nesting depth; 0 (unset) is off.
int abort_depth() {
    static const int depth = [] {
        const char* v = std::getenv("KELVARUNE_ABORT_ON_IRQ_DEPTH");
        return v ? std::atoi(v) : 0;
    }();
    return depth;
}

uint32_t enter_nesting(uint32_t ret) {
    const uint32_t depth = ++g_machine.irq.nest_depth;
    ++g_machine.irq.entries;
    if (depth > g_machine.irq.max_depth) g_machine.irq.max_depth = depth;
    const int limit = abort_depth();
    if (limit > 0 && depth >= static_cast<uint32_t>(limit)) {
        std::fprintf(stderr, "runtime_irq: nesting depth %u reached (entries=%llu) ret=0x%08X cpsr=0x%08X\n", depth,
                     static_cast<unsigned long long>(g_machine.irq.entries), ret, g_cpu.cpsr);
        runtime_trace_dump_recent(kTraceDumpDepth);
        std::abort();
    }
    return depth;
}

// IE & IF for the log and the trace, straight from the registers: the entry comes from a tick
// that has run the devices to their event, so a bridged read would answer the same, at the cost
// of two guest I/O accesses on every interrupt.
uint32_t raised_sources() {
    const gba::GbaBus* bus = active_bus();
    return bus ? static_cast<uint32_t>(bus->io.ie() & bus->io.if_reg()) : 0;
}

// The handler may leave the caller-saved registers as it likes; the interrupted code may not.
struct ScratchRegisters {
    uint32_t r0_r3[4];
    uint32_t r12;

    static ScratchRegisters save() { return {{g_cpu.r[0], g_cpu.r[1], g_cpu.r[2], g_cpu.r[3]}, g_cpu.r[12]}; }

    void restore() const {
        for (int i = 0; i < 4; ++i) g_cpu.r[i] = r0_r3[i];
        g_cpu.r[12] = r12;
    }
};

// A handler that halts with IRQs masked sleeps until IE & IF, as the console does: time passes
// to the next device event and no IRQ is taken; with IE & IF already set no time passes at all.
// False when the CPU is not halted.
bool sleep_in_handler() {
    gba::GbaBus* bus = active_bus();
    if (!bus || !bus->io.halted) return false;
    gba::GbaPpu* ppu = active_ppu();
    if (!ppu) return false;
    const auto raised = [bus] { return (bus->io.ie() & bus->io.if_reg()) != 0; };
    if (!raised()) runtime_tick(std::min(halted_sleep_cycles(*bus, *ppu), gba::kCyclesPerFrame));
    if (raised()) bus->io.halted = false;
    return true;
}

// `progressed` tells whether guest code ran: a forced step that met a yield request did not.
// Forced interpretation runs the handler's steps in one go, up to what this loop looks at.
uintptr_t handler_step(uint32_t depth, bool* progressed) {
    if (sleep_in_handler()) {
        *progressed = true;
        return 0;
    }
    if (g_force_interp) {
        *progressed = force_interp_handler_run(depth);
        return static_cast<uintptr_t>(g_machine.present.yield_answer);
    }
    const uint32_t pc = g_cpu.r[15] & ~1u;
    const int thumb = (g_cpu.cpsr & kCpsrT) ? 1 : 0;
    if (g_runtime_force_interp_hook && g_runtime_force_interp_hook(pc, thumb)) {
        const uint64_t before = g_machine.bridge.interp_insns;
        runtime_force_interp_step();
        *progressed = g_machine.bridge.interp_insns != before;
        return static_cast<uintptr_t>(g_machine.present.yield_answer);
    }
    *progressed = false;
    return runtime_dispatch(g_cpu.r[15]);
}

void let_go() {
    g_machine.irq.detaching = true;
    g_machine.irq.detached_pc = g_cpu.r[15];
    g_runtime_tick.fast = 0;
    g_runtime_tick.attention = 1;
}

// Each step goes on from R15, so a handler that yields resumes where it stopped. It has
// returned once an exception return out of IRQ mode names this entry's depth. A handler may
// legally wait inside itself: interpreted instructions are not counted, only translated
// dispatches and steps that could not run. One that overruns is let go. A translated handler
// that reaches the limit without time passing ends the run: its mode, banked registers and
// stack are still live, and the interrupted code would go on from a state it never had.
uintptr_t run_handler(uint32_t depth) {
    uintptr_t token = 0;
    uint32_t steps = 0;
    while (g_machine.irq.iret_depth != depth && steps < kMaxHandlerSteps && !g_machine.irq.detaching) {
        if (handler_overran()) {
            let_go();
            break;
        }
        bool progressed = false;
        token = handler_step(depth, &progressed);
        if (!progressed) ++steps;
    }
    if (g_machine.irq.detaching || g_machine.irq.iret_depth == depth) return token;
    std::fprintf(stderr,
                 "runtime_irq: handler at depth %u did not iret after %u dispatches (R15=0x%08X, cpsr=0x%08X) "
                 "\xE2\x80\x94 abandoning\n",
                 depth, kMaxHandlerSteps, g_cpu.r[15], g_cpu.cpsr);
    runtime_trace_dump_recent(kTraceDumpDepth);
    std::fprintf(stderr, "runtime_irq: the interrupted code cannot go on; stopping with exit code %d\n",
                 kExitIrqHandlerAbandoned);
    runtime_stop_run(kExitIrqHandlerAbandoned);
}

// What an entry changes for the time of its handler, put back when it ends.
struct HandlerFrame {
    uint32_t iret_depth;
    uint32_t floor;
    uint64_t vblank;

    static HandlerFrame enter() {
        const HandlerFrame saved{g_machine.irq.iret_depth, g_machine.calls.floor, g_machine.irq.handler_vblank};
        g_machine.irq.iret_depth = 0;
        g_machine.calls.floor = g_machine.calls.depth;
        if (g_machine.irq.nest_depth == 1) g_machine.irq.handler_vblank = g_machine.timing.vblank_starts;
        return saved;
    }

    // A handler let go leaves no pending returns: the host frames behind them are gone.
    void leave(const ScratchRegisters& scratch) const {
        if (g_machine.irq.detaching) {
            CallReturnStack& c = g_machine.calls;
            c.depth = std::min(c.depth, c.floor);
            c.hostless = std::min(c.hostless, c.depth);
        } else {
            scratch.restore();
        }
        g_machine.irq.iret_depth = iret_depth;
        g_machine.calls.floor = floor;
        g_machine.irq.handler_vblank = vblank;
    }
};

}  // namespace

extern "C" uintptr_t runtime_irq(uint32_t ret) {
    const uint32_t depth = enter_nesting(ret);
    const ScratchRegisters scratch = ScratchRegisters::save();
    const uint32_t source = raised_sources();
    if (g_runtime_trace_enabled) runtime_trace_event(kTraceIrq, ret, source, g_cpu.cpsr, depth);
    runtime_irq_log_record(source, ret, g_cpu.cpsr);
    enter_exception(kModeIrq, ret + 4, kIrqVector);
    // The floor keeps the handler's returns away from the calls of the code it interrupted.
    const HandlerFrame frame = HandlerFrame::enter();
    // Handlers that unmask interrupts and never return would nest one host call per interrupt.
    if (depth > kMaxNesting) let_go();
    const uintptr_t token = run_handler(depth);
    --g_machine.irq.nest_depth;
    frame.leave(scratch);
    // A frame that waited for the handler is the interrupted code's next yield test's.
    if (g_machine.timing.vblank_starts != g_machine.timing.yielded_vblank_start) g_runtime_tick.attention = 1;
    // A handler that rewrote its return address returned elsewhere: the interrupted code must not
    // go on after its tick, so it is let go, and the slice loop goes on from there.
    if (!g_machine.irq.detaching && g_cpu.r[15] != ret) let_go();
    return token;
}
