#include <cstdio>

#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/miss_bridge.h"
#include "runtime/core/dispatch/mod_function_entry.h"
#include "runtime/core/interp/force_interp_run.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/core/interp/interpreted_step.h"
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

// Whether a mod hook may take the function at R15. One load while no hook is on: the check
// itself is a call into the mod system.
bool mod_hook_on(const InterpretedRun& run) { return run.mode.mod_hooks && *g_runtime_mod_hooks_active; }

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

// Where a quiet run fetches from: the code span around R15 in one state.
struct FetchSpan {
    gba::GbaBus::CodeSpan span;
    bool thumb = false;

    bool covers(uint32_t at, bool t) const { return t == thumb && at - span.base < span.size; }
    bool refill(const gba::GbaBus& bus, uint32_t at, bool t) {
        thumb = t;
        span = t ? bus.code_span<2>(at) : bus.code_span<4>(at);
        return span.size != 0;
    }
    uint32_t opcode(uint32_t at) const {
        const uint8_t* p = span.host + (at - span.base);
        return thumb ? gba::le_load<2>(p) : gba::le_load<4>(p);
    }
};

// Whether forced steps of `run` may go on in run_quiet: with no strict stop and no instruction
// trace to answer for, each step of a quiet run only fetches, runs and counts its cycles, once
// no mod hook is on for it (run_quiet asks that before each).
bool quiet_stretch_allowed(const InterpretedRun& run) {
    return run.quiet && !run.mode.strict && !g_runtime_insn_trace;
}


// What step_on does before a quiet instruction in the BIOS: the yield test, which is asked
// there after every instruction, answers as it does while idle, and the BIOS is readable.
// False when the test is not idle, which step_on then asks.
bool bios_step_idle(InterpretedRun& run) {
    if (!step_detail::yield_test_idle(run.bus, run.mode)) return false;
    step_detail::idle_yield_answer(run.bus);
    run.bus.bios_readable = true;
    return true;
}

// What a quiet run has counted so far: the event budget left, the cycles not yet passed on and
// the instructions run.
struct QuietCount {
    int64_t budget;
    uint32_t spent = 0;
    uint64_t n = 0;

    void add(uint32_t cycles) {
        budget -= cycles;
        spent += cycles;
        ++n;
    }
};

enum class SpanExit { Left, Stop, Ended };

// Quiet steps of code in `fetch`'s span and state, until R15 leaves them (Left), the limit or
// a mod hook stops the run (Stop), or an instruction does not keep the run quiet (Ended, with
// it in *last). A plain data-processing instruction whose condition holds runs its handler
// right here, with what step_decoded gives it: it touches no memory and takes no exception,
// and its fetch is a sequential one in the span's region, whose wait only an I/O write
// changes, which ends the run.
template <bool Thumb>
SpanExit run_span(InterpretedRun& run, const FetchSpan& fetch, QuietCount& q, uint64_t limit, RanInstr* last) {
    constexpr uint32_t kSize = Thumb ? 2 : 4;
    const gba::GbaBus::CodeSpan span = fetch.span;
    while (q.n < limit) {
        if (mod_hook_on(run)) return SpanExit::Stop;
        const uint32_t cur = g_cpu.r[15];
        if (((g_cpu.cpsr & kCpsrT) != 0) != Thumb) return SpanExit::Left;
        const uint32_t at = cur & ~(kSize - 1);
        if (at - span.base >= span.size) return SpanExit::Left;
        const uint32_t opcode = gba::le_load<kSize>(span.host + (at - span.base));
        const armv4t::DecodeCache::Decoded& d = run.cache.lookup<Thumb>(opcode, cur);
        if (d.plain_dp != 0 && armv4t::core::holds(g_cpu, d.ins.cond)) {
            armv4t::core::kPlainDp<ArmCpuState>[d.plain_dp](g_cpu, d.ins);
            g_cpu.cpsr &= armv4t::core::kPsrKept;
            const RuntimeWaitTable& waits = *run.bus.waits;
            const uint32_t cycles = 1u + (Thumb ? waits.seq16 : waits.seq32)[cur >> 24];
            g_cpu.r[15] += kSize;
            if (q.budget <= static_cast<int64_t>(cycles)) {
                run.via_bridge.device_access = false;
                *last = RanInstr{Thumb, true, d.ins.op, cur, d.ins.imm, cycles, armv4t::Interpreter::kExecuted,
                                 static_cast<uint8_t>(g_cpu.cpsr & kCpsrModeMask)};
                return SpanExit::Ended;
            }
            q.add(cycles);
            continue;
        }
        const RanInstr ran = execute_decoded(run, cur, d, refused, 0);
        if (!stays_quiet(run, ran, q.budget)) {
            *last = ran;
            return SpanExit::Ended;
        }
        q.add(ran.cycles);
    }
    return SpanExit::Stop;
}

// Up to `limit` forced steps of a quiet run, each exactly what step_on would do, in a tight
// loop: the opcode read from the code span (or from the BIOS, whose yield answer is given as
// step_on gives it), the cycles counted in a local and passed on at the end or at the first
// device access, the only thing that reads them in between. Ends before an instruction whose
// yield test is not idle or whose code has no span, and after one that does not keep the run
// quiet, which is then ticked as step_on ticks it. Answers how many ran.
uint64_t run_quiet(InterpretedRun& run, uint64_t limit) {
    FetchSpan fetch;
    QuietCount q{g_runtime_tick.event_budget};
    run.yield_idle = true;
    run.via_bridge.uncounted = &q.spent;
    const auto pass = [&] {
        run.via_bridge.uncounted = nullptr;
        runtime_pass_quiet_cycles(q.spent);
        g_machine.bridge.interp_insns += q.n;
    };
    const auto end_with = [&](const RanInstr& ran) {
        pass();
        finish_step(run, ran, "finterp");
        ++g_machine.bridge.interp_insns;
        return q.n + 1;
    };
    while (q.n < limit) {
        const uint32_t cur = g_cpu.r[15];
        const bool thumb = (g_cpu.cpsr & kCpsrT) != 0;
        const uint32_t at = cur & (thumb ? ~1u : ~3u);
        if (mod_hook_on(run)) break;
        if (cur > step_detail::kBiosEnd) {
            if (!fetch.covers(at, thumb) && !fetch.refill(run.bus, at, thumb)) break;
            RanInstr last;
            const SpanExit exit = thumb ? run_span<true>(run, fetch, q, limit, &last)
                                        : run_span<false>(run, fetch, q, limit, &last);
            if (exit == SpanExit::Ended) return end_with(last);
            if (exit == SpanExit::Stop) break;
            continue;
        }
        if (!bios_step_idle(run)) break;
        const uint32_t opcode = run.bus.fetch_opcode(at, thumb);
        const RanInstr ran = execute_decoded(run, cur, run.cache.lookup(opcode, cur, thumb), refused, 0);
        if (!stays_quiet(run, ran, q.budget)) return end_with(ran);
        // Outside the BIOS it stays unreadable, as the step before left it; the BIOS branch
        // makes it readable before an instruction there.
        run.bus.bios_readable = g_cpu.r[15] <= step_detail::kBiosEnd;
        q.add(ran.cycles);
    }
    pass();
    step_detail::settle_bios_access(run.bus);
    return q.n;
}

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
        if (quiet_stretch_allowed(run)) {
            const uint64_t ran = run_quiet(run, limit - r.steps);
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
