#include <cstdio>

#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/miss_bridge.h"
#include "runtime/core/dispatch/mod_function_entry.h"
#include "runtime/core/interp/force_interp_run.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/core/interp/interpreted_step.h"
#include "runtime/core/interp/quiet_run.h"
#include "runtime/core/runtime_bus_bridge.h"

using kelvarune::g_machine;

// The backend the session chooses at boot (tests choose it around whole machines): a setting,
// not run state, so the run-start reset keeps it.
bool g_force_interp = false;

namespace kelvarune {

namespace {

[[noreturn]] void refused(int result, uint32_t cur, uint32_t) {
    std::fprintf(stderr,
                 "runtime_arm: FORCE-INTERP hit interpreter %s at pc=0x%08X. The reference interpreter cannot "
                 "execute this op; add its lowering in src/armv4t/interpreter.\n",
                 refused_result_name(result), cur);
    dump_trace_and_abort();
}

// One forced step of `run`, on the active bus; false when it ran no instruction of its own.
bool step_on(InterpretedRun& run) {
    const StepMode m = run.mode;
    if (mod_hook_on(run) && gba_mod_function_entry(g_cpu.r[15], (g_cpu.cpsr & kCpsrT) ? 1 : 0, &g_cpu)) {
        return false;
    }
    if (run_yield_requested(run)) return false;
    if (m.strict) strict_static_stop("forced", g_cpu.r[15]);
    interpret_step(run, "finterp", refused, 0);
    ++g_machine.bridge.interp_insns;
    return true;
}

constexpr QuietSite kForcedSite{refused, 0, "finterp"};

struct StepRun {
    uint64_t steps;
    bool last_ran;
};

// Forced steps back to back, at most `limit`, while each runs an instruction of its own, the
// handlers it interrupted are not being let go, and more(quiet) holds after it.
// After a quiet step (see InterpretedRun) nothing that more() reads but the step count has
// changed.
template <class More> StepRun run_steps(gba::GbaBus& bus, uint64_t limit, More more) {
    InterpretedRun run(bus);
    StepRun r{0, false};
    do {
        if (!run.quiet) settle_quiet(run);
        if (quiet_stretch_allowed(run)) {
            const uint64_t ran = run_quiet(run, kForcedSite, limit - r.steps);
            g_machine.bridge.interp_insns += ran;
            r.steps += ran;
            if (ran != 0) {
                r.last_ran = true;
                continue;
            }
        }
        ++r.steps;
        r.last_ran = step_on(run);
    } while (r.last_ran && (run.quiet || !g_machine.irq.detaching) && r.steps < limit && more(run.quiet));
    g_runtime_tick.fast = 0;  // the CPSR may have changed in place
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
    return run_steps(*bus, limit, [&](bool quiet) {
               return quiet || (!bus->io.halted && !bus->save.dirty && ppu.frame_counter() == frame);
           }).steps;
}

bool force_interp_handler_run(uint32_t depth) {
    gba::GbaBus* bus = active_bus();
    if (g_runtime_interpret_fallback || !bus) {
        const uint64_t before = g_machine.bridge.interp_insns;
        runtime_force_interp_step();
        return g_machine.bridge.interp_insns != before;
    }
    return run_steps(*bus, UINT64_MAX, [&](bool quiet) {
               return quiet || (g_machine.irq.iret_depth != depth && !g_machine.present.quit && !bus->io.halted);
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
    if (bus) {
        InterpretedRun run(*bus);
        step_on(run);
    }
    g_runtime_tick.fast = 0;
}
