#pragma once
// Quiet runs: interpreted instructions back to back in a tight loop while nothing between them
// needs asking (see InterpretedRun::quiet). Each is exactly what one interpreted step would do:
// the opcode read from the code span around R15 (or from the BIOS, whose yield answer is given
// as the step gives it), its cycles counted in a local and passed on at the end or at the first
// device access, the only thing that reads them in between. The forced steps and the bridge
// both run their quiet stretches here; a watch lets the bridge stop after any instruction it
// must judge.
#include <cstdint>

#include "armv4t/plain_transfer.h"
#include "gba/bus/gba_bus.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/mod_function_entry.h"
#include "runtime/core/interp/interpreted_step.h"
#include "runtime/core/runtime_bus_bridge.h"

namespace kelvarune {

// Whether a mod hook may take the function at R15. One load while no hook is on: the check
// itself is a call into the mod system.
inline bool mod_hook_on(const InterpretedRun& run) { return run.mode.mod_hooks && *g_runtime_mod_hooks_active; }

// Whether the next steps of `run` may go on in run_quiet: with no strict stop and no instruction
// trace to answer for, each step of a quiet run only fetches, runs and counts its cycles, once
// no mod hook is on for it (run_quiet asks that before each).
inline bool quiet_stretch_allowed(const InterpretedRun& run) {
    return run.quiet && !run.mode.strict && !g_runtime_insn_trace;
}

// Makes `run` quiet before an instruction after one that did not keep it so (or before the first):
// when the yield test is idle, which answers it as the step would, and a tick now may only count
// with no interrupt due, which is what finish_step finds after a quiet instruction. False,
// and nothing done, otherwise; the step then asks for itself.
inline bool settle_quiet(InterpretedRun& run) {
    gba::GbaBus& bus = run.bus;
    if (run.mode.strict || g_runtime_insn_trace || mod_hook_on(run)) return false;
    if (!tick_may_only_count(bus, run.mode.counting) || !no_irq_due(bus)) return false;
    if (g_runtime_bus_read_override || bus.observer || !step_detail::yield_test_idle(bus, run.mode)) return false;
    bus.bios_readable = g_cpu.r[15] <= step_detail::kBiosEnd;
    step_detail::idle_yield_answer(bus);
    run.yield_idle = true;
    run.quiet = true;
    return true;
}

// Who runs a quiet stretch: the stop for an instruction the interpreter refuses, its context,
// and the ticker's name for the cycle probe.
struct QuietSite {
    RefusedStop refused;
    uint32_t context;
    const char* who;
};

// A watch that never stops a stretch. A watch answers go_on(cur, thumb, op) after each quiet
// instruction (its address, state and operation), with R15 already past it, and is told ended(last) of the instruction that ended
// the stretch: one ticked as an interpreted step ticks it, or one it stopped at.
struct NoWatch {
    bool go_on(uint32_t, bool, uint16_t) const { return true; }
    void ended(const RanInstr&) {}
};

namespace quiet_detail {

// The loaded BIOS image as a code span: the bus reads its opcodes as data, but while the BIOS is
// readable each is the image's word (GbaBios::read32), with what fetching it leaves behind
// (run_span's Bios form) done in place.
template <unsigned W> gba::GbaBus::CodeSpan bios_span(const gba::GbaBus& bus) {
    if (!bus.bios || !bus.bios->loaded) return {};
    return {0, bus.bios->image, gba::kBiosSize - W + 1};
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
};

// What an interpreted step does before a quiet instruction in the BIOS: the yield test, which is
// asked there after every instruction, answers as it does while idle, and the BIOS is readable.
// False when the test is not idle, which the step then asks. `idle_seen`: the test was idle
// earlier in this quiet run, and nothing a quiet instruction does changes what it reads.
inline bool bios_step_idle(InterpretedRun& run, bool* idle_seen) {
    if (!*idle_seen && !step_detail::yield_test_idle(run.bus, run.mode)) return false;
    *idle_seen = true;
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

enum class SpanExit { Left, Stop, Ended, Watched };

// Quiet steps of code in `fetch`'s span and state, until R15 leaves them (Left), the limit stops
// the run (Stop), an instruction does not keep the run quiet (Ended, with it in *last) or the
// watch stops after one (Watched, likewise). The caller has asked for a mod hook already: no
// quiet instruction turns one on.
// A plain data-processing instruction whose condition holds, or any instruction whose condition
// fails, is run right here, with what step_decoded gives it: it touches no memory and takes no
// exception, and its fetch is a sequential one in the span's region, whose wait only an I/O
// write changes, which ends the run. So is a plain transfer (armv4t/plain_transfer.h), through
// the bridge as the general step makes its access: one that reaches a device then ends the run
// as the general step would. So is a branch, which touches no memory and takes the general
// step's own branch code with no dispatch on its operation. An unexceptional one
// (shapes::is_unexceptional) takes the general step with none of the result handling that only
// exceptions need.
// The counts stay in registers, as few as the loop needs: the instructions left and the budget.
// The cycles not yet passed on follow from the budget; they are handed to q.spent around each
// step that may reach a device, which takes them from there (InterpretedBus::uncounted).
template <bool Thumb, bool Bios, class Watch>
SpanExit run_span(InterpretedRun& run, const QuietSite& site, const FetchSpan& fetch, QuietCount& q, uint64_t limit,
                  Watch& watch, RanInstr* last) {
    constexpr uint32_t kSize = Thumb ? 2 : 4;
    const uint32_t base = fetch.span.base;
    uint32_t size = fetch.span.size;
    const uintptr_t origin = reinterpret_cast<uintptr_t>(fetch.span.host) - base;  // host address of guest 0
    const uint8_t* const seq_waits = Thumb ? run.bus.waits->seq16 : run.bus.waits->seq32;
    // Every step leaves CPSR bits 8-27 clear (interpret_in_place); a plain handler changes only
    // the flags, so clearing them once here stands for its clearing after each.
    g_cpu.cpsr &= armv4t::core::kPsrKept;
    int64_t budget = q.budget;
    uint64_t left = limit - q.n;
    int64_t budget_mark = budget;  // the budget when q.spent was last taken
    SpanExit end = SpanExit::Stop;
    // One exit below the loop and no calls that take the counts' addresses, so that they stay
    // in registers.
    while (left != 0) {
        const uint32_t cur = g_cpu.r[15];
        const uint32_t at = cur & ~(kSize - 1);
        if (at - base >= size) {
            end = SpanExit::Left;
            break;
        }
        const uint32_t opcode = gba::le_load<kSize>(reinterpret_cast<const uint8_t*>(origin + at));
        if constexpr (Bios) {
            // What the idle yield test and the fetch leave before each instruction there.
            if (!g_machine.present.yield_held) run.bus.bios_latch = run.bus.prefetch_word(cur, Thumb);
            if constexpr (!Thumb) run.bus.last_bios_word = opcode;
        }
        const armv4t::DecodeCache::Decoded& d = run.cache.lookup<Thumb>(opcode, cur);
        const bool holds = armv4t::core::holds(g_cpu, d.ins.cond);
        uint32_t cycles = 0;
        int result = armv4t::Interpreter::kExecuted;
        bool here = !holds || d.plain_dp != 0;
        if (here) {
            if (holds) armv4t::core::kPlainDp<ArmCpuState>[d.plain_dp](g_cpu, d.ins);
            cycles = 1u + seq_waits[cur >> 24];
            g_cpu.r[15] += kSize;
        } else if (d.plain_transfer != 0) {
            // Its access may reach a device, which takes the cycles not yet passed on.
            q.spent += static_cast<uint32_t>(budget_mark - budget);
            budget_mark = budget;
            run.via_bridge.device_access = false;
            cycles = armv4t::core::kPlainTransfer<ArmCpuState, step_detail::InterpretedBus>[d.plain_transfer](
                g_cpu, run.via_bridge, d.ins);
            g_cpu.r[15] += kSize;
            here = !run.via_bridge.device_access;
        } else if (d.branch) {
            result = armv4t::core::step_supported<true>(g_cpu, run.via_bridge, d.ins, &cycles);
            here = true;
            // A BX into the other state ends the span at the next instruction.
            if (((g_cpu.cpsr & kCpsrT) != 0) != Thumb) size = 0;
        }
        if (here) {
            const bool ends = budget <= static_cast<int64_t>(cycles);
            if (ends || !watch.go_on(cur, Thumb, d.ins.op)) {
                run.via_bridge.device_access = false;
                *last = RanInstr{Thumb, true, d.ins.op, cur, d.ins.imm, cycles, result,
                                 static_cast<uint8_t>(g_cpu.cpsr & kCpsrModeMask)};
                end = SpanExit::Ended;
                if (ends) break;
                budget -= cycles;
                --left;
                end = SpanExit::Watched;
                break;
            }
            budget -= cycles;
            --left;
            continue;
        }
        q.spent += static_cast<uint32_t>(budget_mark - budget);
        budget_mark = budget;
        RanInstr ran;
        if (d.plain_transfer != 0) {  // it ran above and reached a device
            ran = RanInstr{Thumb, true, d.ins.op, cur, d.ins.imm, cycles, armv4t::Interpreter::kExecuted,
                           static_cast<uint8_t>(g_cpu.cpsr & kCpsrModeMask)};
        } else if (d.unexceptional) {
            const armv4t::Instr& ins = d.ins;
            ran = RanInstr{Thumb, true, ins.op, cur, ins.imm, 1, 0, static_cast<uint8_t>(g_cpu.cpsr & kCpsrModeMask)};
            run.via_bridge.device_access = false;
            ran.result = armv4t::core::step_supported(g_cpu, run.via_bridge, ins, &ran.cycles);
            g_cpu.cpsr &= armv4t::core::kPsrKept;
        } else {
            ran = execute_decoded(run, cur, d, site.refused, site.context);
        }
        if (!stays_quiet(run, ran, budget)) {
            *last = ran;
            end = SpanExit::Ended;
            break;
        }
        budget -= ran.cycles;
        --left;
        if (!watch.go_on(cur, Thumb, ran.op)) {
            *last = ran;
            end = SpanExit::Watched;
            break;
        }
        if (((g_cpu.cpsr & kCpsrT) != 0) != Thumb) {
            end = SpanExit::Left;
            break;
        }
    }
    q.spent += static_cast<uint32_t>(budget_mark - budget);
    q.budget = budget;
    q.n = limit - left;
    // As the step after each instruction leaves it; an instruction that ended the run is ticked
    // first, with the BIOS readable as it was while it ran.
    if (Bios && end != SpanExit::Ended) run.bus.bios_readable = g_cpu.r[15] <= step_detail::kBiosEnd;
    return end;
}

// run_span over the loaded BIOS image in the state `thumb`, once bios_step_idle has answered
// for the instruction at R15. Kept out of the caller's loop: it runs seldom, and the loop that
// runs the rest keeps its registers.
template <class Watch>
[[gnu::noinline]] SpanExit run_bios_span(InterpretedRun& run, const QuietSite& site, bool thumb, QuietCount& q,
                                         uint64_t limit, Watch& watch, RanInstr* last) {
    const FetchSpan fetch{thumb ? bios_span<2>(run.bus) : bios_span<4>(run.bus), thumb};
    return thumb ? run_span<true, true>(run, site, fetch, q, limit, watch, last)
                 : run_span<false, true>(run, site, fetch, q, limit, watch, last);
}

}  // namespace quiet_detail

// Up to `limit` quiet steps of `run`; answers how many ran. Ends before an instruction whose
// yield test is not idle or whose code has no span, and after one that does not keep the run
// quiet, which is then ticked as an interpreted step ticks it, or after one the watch stops at.
template <class Watch = NoWatch>
uint64_t run_quiet(InterpretedRun& run, const QuietSite& site, uint64_t limit, Watch&& watch = Watch{}) {
    using namespace quiet_detail;
    FetchSpan fetch;
    QuietCount q{g_runtime_tick.event_budget};
    bool idle_seen = false;
    run.yield_idle = true;
    run.via_bridge.uncounted = &q.spent;
    const auto pass = [&] {
        run.via_bridge.uncounted = nullptr;
        runtime_pass_quiet_cycles(q.spent);
    };
    const auto end_with = [&](const RanInstr& ran, bool ticked) {
        pass();
        if (ticked) {
            finish_step(run, ran, site.who);
            ++q.n;
        } else {
            step_detail::settle_bios_access(run.bus);
        }
        watch.ended(ran);
        return q.n;
    };
    while (q.n < limit) {
        const uint32_t cur = g_cpu.r[15];
        const bool thumb = (g_cpu.cpsr & kCpsrT) != 0;
        const uint32_t at = cur & (thumb ? ~1u : ~3u);
        if (mod_hook_on(run)) break;
        if (cur > step_detail::kBiosEnd) {
            if (!fetch.covers(at, thumb) && !fetch.refill(run.bus, at, thumb)) break;
            RanInstr last;
            const SpanExit exit = thumb ? run_span<true, false>(run, site, fetch, q, limit, watch, &last)
                                        : run_span<false, false>(run, site, fetch, q, limit, watch, &last);
            if (exit == SpanExit::Ended || exit == SpanExit::Watched) return end_with(last, exit == SpanExit::Ended);
            if (exit == SpanExit::Stop) break;
            continue;
        }
        if (!bios_step_idle(run, &idle_seen)) break;
        if (bios_span<4>(run.bus).size != 0) {
            RanInstr last;
            const SpanExit exit = run_bios_span(run, site, thumb, q, limit, watch, &last);
            if (exit == SpanExit::Ended || exit == SpanExit::Watched) return end_with(last, exit == SpanExit::Ended);
            if (exit == SpanExit::Stop) break;
            continue;
        }
        const uint32_t opcode = run.bus.fetch_opcode(at, thumb);
        const RanInstr ran = execute_decoded(run, cur, run.cache.lookup(opcode, cur, thumb), site.refused, site.context);
        if (!stays_quiet(run, ran, q.budget)) return end_with(ran, true);
        // Outside the BIOS it stays unreadable, as the step before left it; the BIOS branch
        // makes it readable before an instruction there.
        run.bus.bios_readable = g_cpu.r[15] <= step_detail::kBiosEnd;
        q.add(ran.cycles);
        if (!watch.go_on(cur, thumb, ran.op)) return end_with(ran, false);
    }
    pass();
    step_detail::settle_bios_access(run.bus);
    return q.n;
}

}  // namespace kelvarune
