#include "runtime/core/interp/interp_bridge.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/env_switch.h"
#include "armv4t/interpreter.h"
#include "gba/bus/gba_bus.h"
#include "runtime/core/cpu/arm_cpu_interp.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/core/dispatch/miss_bridge.h"
#include "runtime/core/dispatch/mod_function_entry.h"
#include "runtime/core/dispatch/overlay_hooks.h"
#include "runtime/core/dispatch/runtime_dispatch.h"
#include "runtime/core/interp/interpreted_step.h"
#include "runtime/core/interp/quiet_run.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_trace.h"
#include "runtime/core/runtime_yield.h"

using kelvarune::g_machine;

// Registered by tests and tools in place of the bridge, not run state.
RuntimeInterpretFn g_runtime_interpret_fallback = nullptr;

namespace kelvarune {

namespace {

constexpr uint64_t kDefaultBridgeInsnLimit = 200000000;

// KELVARUNE_BRIDGE_INSN_LIMIT: a positive count in place of the default, for tests that reach the
// limit quickly through the program itself.
uint64_t bridge_insn_limit_setting() {
    const char* v = std::getenv("KELVARUNE_BRIDGE_INSN_LIMIT");
    if (!v || !*v) return kDefaultBridgeInsnLimit;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    return (*end == '\0' && n > 0) ? n : kDefaultBridgeInsnLimit;
}

}  // namespace

// A setting of the process that tests lower, not run state: the run-start reset keeps it.
uint64_t g_bridge_insn_limit = bridge_insn_limit_setting();

namespace {

constexpr uint32_t kStopDumpDepth = 96;
constexpr uint32_t kBiosEnd = 0x3FFF;

// Where the bridge hands back: the pending return of the innermost translated call, or at top
// level and inside interrupt handlers the first address that has a translation.
struct BridgeStop {
    uint32_t pc;
    uint32_t stop;
    bool in_irq;
    bool outer_search;
    uint32_t depth;
    uint32_t floor;
    std::vector<uint32_t> saved;  // the call-return stack at entry
};

BridgeStop choose_stop(uint32_t pc, uint32_t stop_pc) {
    BridgeStop b{pc, 0, false, false, runtime_call_stack_depth(), runtime_call_stack_floor(), {}};
    b.saved.assign(runtime_call_stack_data(), runtime_call_stack_data() + b.depth);
    b.outer_search = stop_pc == 0 && b.depth != 1;
    if (stop_pc != 0) {
        b.stop = stop_pc & ~1u;
        return b;
    }
    b.in_irq = g_machine.irq.nest_depth != 0;
    if (b.depth > 0) {
        b.stop = b.saved[b.depth - 1] & ~1u;
        return b;
    }
    b.stop = g_cpu.r[14] & ~1u;
    MissRec& rec = g_machine.misses[pc & ~1u];
    if (!rec.top_level_logged) {
        rec.top_level_logged = true;
        if (selfheal_verbose())
            std::fprintf(stderr,
                         "runtime_arm: SELF-HEAL bridge entered at top level (empty call-return stack) for "
                         "pc=0x%08X; LR=0x%08X (fallback stop) - will heal to the next static entry. [logged "
                         "once/PC; see exit miss-report for counts]\n",
                         pc, b.stop);
    }
    return b;
}

// Return addresses of the calls that the bridge itself followed, innermost last. A return to
// one of them stays inside the bridged code, even where an outer frame waits at the same
// address (recursion through one call site).
class FollowedCalls {
public:
    // Answers whether the transfer to next was the return of a followed call.
    bool update(bool call, uint32_t next, uint32_t seq, uint32_t lr) {
        if (next == seq) return false;
        bool returned = false;
        while (!calls_.empty() && calls_.back() == next) {
            calls_.pop_back();
            returned = true;
        }
        if (call) calls_.push_back(lr & ~1u);
        return returned;
    }
    bool contains(uint32_t address) const {
        for (uint32_t c : calls_)
            if (c == address) return true;
        return false;
    }

private:
    std::vector<uint32_t> calls_;
};

// The guest returned past its own frame into an outer one: the index of that frame's pending
// return, searched from just below the innermost down to the floor.
bool find_outer_frame(const BridgeStop& b, uint32_t next, uint32_t* index) {
    for (uint32_t h = b.depth - 1; h-- > b.floor;) {
        if ((b.saved[h] & ~1u) != next) continue;
        *index = h;
        return true;
    }
    return false;
}

[[noreturn]] void refused(int result, uint32_t cur, uint32_t pc) {
    std::fprintf(stderr,
                 "runtime_arm: SELF-HEAL bridge hit interpreter %s at pc=0x%08X while bridging dispatch miss 0x%08X. "
                 "The reference interpreter cannot execute this op; add its lowering in src/armv4t/interpreter.\n",
                 refused_result_name(result), cur, pc);
    dump_trace_and_abort();
}

// kYielded: the yield test or the code it handed over to stopped the guest where it is, with
// the pending return still pending: the caller unwinds to the slice loop, as translated code
// does at a yield.
enum class Verdict { kGoOn, kStop, kStopOuter, kYielded };

// Whether code other than the bridge can take over at R15: a translation or an adopted overlay.
bool native_at(uint32_t pc, bool thumb) {
    return static_entry_at(pc, thumb) || overlay_hooked_active(pc & ~1u, thumb);
}

// A call of a function that has native code runs it natively, as translated code calls it, and
// the bridge goes on after its return. A call, a loop back-edge or a computed jump or return
// into code that has none asks self-heal for it: where the bridge goes that way, native code
// will too, through the dispatcher.
Verdict hand_over(const BridgeStop& b, const Stepped& ins, uint32_t cur, uint32_t next, uint32_t seq) {
    const bool thumb = (g_cpu.cpsr & kCpsrT) != 0;
    // A BX to the next address in the other state is a transfer like any other.
    if ((next == seq && thumb == ins.thumb) || g_force_interp) return Verdict::kGoOn;
    overlay_hooked_drain();
    const bool head = ins.plain && (ins.call || next < cur || !ins.direct);
    const bool native = next != b.pc && (native_at(next, thumb) || (head && overlay_hooked_hint(next, thumb)));
    if (!native || !ins.call) return Verdict::kGoOn;
    const uint32_t ret = g_cpu.r[14] & ~1u;
    runtime_call_push_return(ret);
    runtime_dispatch(g_cpu.r[15]);
    if ((g_cpu.r[15] & ~1u) == ret) return Verdict::kGoOn;
    runtime_call_cancel_return(ret);
    return Verdict::kYielded;
}

// A handler's bridge ends at native code, or at the handler's exception return, which hands back
// to the IRQ entry that runs it.
Verdict handler_verdict(bool native_elsewhere) {
    const bool handler_returned = g_machine.irq.nest_depth != 0 && g_machine.irq.iret_depth == g_machine.irq.nest_depth;
    return native_elsewhere || handler_returned ? Verdict::kStop : Verdict::kGoOn;
}

Verdict judge(const BridgeStop& b, const FollowedCalls& calls, bool followed_return, Stepped ins, uint32_t cur,
              uint32_t* outer) {
    const uint32_t next = g_cpu.r[15] & ~1u;
    const uint32_t seq = (cur + (ins.thumb ? 2 : 4)) & ~1u;
    const bool thumb = (g_cpu.cpsr & kCpsrT) != 0;
    // Overlays begin where code is entered, never in a straight run.
    const bool native_elsewhere = next != b.pc && (static_entry_at(g_cpu.r[15], thumb) ||
                                                   (next != seq && overlay_hooked_active(next, thumb)));
    // Forced interpretation steps the handler itself; a bridge inside it runs only a BIOS call.
    if (b.in_irq && !g_force_interp) return handler_verdict(native_elsewhere);
    if (next == b.stop) return Verdict::kStop;
    if (b.depth == 0) return native_elsewhere ? Verdict::kStop : Verdict::kGoOn;
    const bool frame_exit =
        b.outer_search && !ins.call && next != seq && !followed_return && !calls.contains(next);
    const bool outer_found = frame_exit && find_outer_frame(b, next, outer);
    // Any transfer into native code goes on there, the translated frames unwound: RAM code
    // that calls or jumps into ROM through a register stays native from then on.
    if (native_elsewhere && !followed_return && !outer_found) return Verdict::kYielded;
    if (!outer_found) return Verdict::kGoOn;
    if (selfheal_verbose())
        std::fprintf(stderr,
                     "runtime_arm: SELF-HEAL bridge for 0x%08X returned past its frame from pc=0x%08X to 0x%08X "
                     "(outer frame %u of %u, stop_pc=0x%08X)\n",
                     b.pc, cur, next, *outer, b.depth, b.stop);
    return Verdict::kStopOuter;
}

// Interpreted code changes the CPSR in place: the inline tick of the code that goes on next
// must not assume that no interrupt can be taken.
void finish_bridge(const BridgeStop& b, gba::GbaBus& bus, uint64_t n, Verdict verdict, uint32_t outer) {
    g_runtime_tick.fast = 0;
    g_machine.bridge.interp_insns += n;
    bus.bios_readable = g_cpu.r[15] <= kBiosEnd;
    if (verdict == Verdict::kStopOuter)
        runtime_call_stack_restore(b.saved.data(), outer);
    else if (verdict == Verdict::kStop && b.depth > 0 && !b.in_irq)
        runtime_call_stack_restore(b.saved.data(), b.depth - 1);  // the pending return was reached
}

[[noreturn]] void limit_exceeded(const BridgeStop& b) {
    std::fprintf(stderr,
                 "runtime_arm: SELF-HEAL bridge for 0x%08X exceeded %llu instructions without returning to "
                 "stop_pc=0x%08X (current pc=0x%08X). Aborting rather than spinning silently.\n",
                 b.pc, static_cast<unsigned long long>(g_bridge_insn_limit), b.stop, g_cpu.r[15]);
    runtime_trace_dump_recent(kStopDumpDepth);
    std::fprintf(stderr, "runtime_arm: the bridged code cannot go on; stopping with exit code %d\n",
                 kExitBridgeLimit);
    runtime_stop_run(kExitBridgeLimit);
}

}  // namespace

void dump_trace_and_abort() {
    runtime_trace_dump_recent(kStopDumpDepth);
    std::abort();
}

const char* state_name(int thumb) { return thumb ? "thumb" : "arm"; }

bool strict_static() {
    static const bool on = env_switch_on("KELVARUNE_STRICT_STATIC");
    return on;
}

bool selfheal_verbose() {
    static const bool on = env_switch_on("KELVARUNE_SELFHEAL_VERBOSE");
    return on;
}

void strict_static_stop(const char* what, uint32_t pc) {
    std::fprintf(stderr,
                 "runtime_arm: STRICT_STATIC %s interpreter execution for pc=0x%08X is forbidden; use verified AOT "
                 "coverage.\n",
                 what, pc);
    dump_trace_and_abort();
}

uint32_t enter_undefined_instruction(ArmCpuState& cpu, armv4t::Bus& bus, const armv4t::Instr& ins) {
    constexpr uint32_t kVector = 0x04;
    const bool thumb = ins.thumb != 0;
    enter_undefined_in_place(cpu, ins.addr + (thumb ? 2 : 4));
    const int waits =
        bus.code_wait(ins.addr, thumb, true) + bus.code_wait(kVector, false, false) + bus.code_wait(kVector, false, true);
    return static_cast<uint32_t>(armv4t::instr_cycle_base(armv4t::IrOp::B) + waits);
}

const char* refused_result_name(int result) {
    return result == armv4t::Interpreter::kUndefined ? "Undefined" : "NotImplemented";
}

}  // namespace kelvarune

using namespace kelvarune;

namespace {

// Whether a transfer to the address has nothing to ask self-heal: there is none, or the address is
// in work RAM, which it leaves alone.
inline bool self_heal_leaves(uint32_t address) {
    return !g_overlay_hooks_installed || (g_overlay_hooks_ram_quiet && in_work_ram(address));
}

// The instructions the bridge ran one after another since its last transfer, told to self-heal
// at the next: code that native code may reach without a branch of its own.
class StraightRun {
public:
    StraightRun(uint32_t first, bool thumb) : first_(first), thumb_(thumb) {}

    // After the instruction at cur ran; seq is the address after it.
    void step(uint32_t cur, uint32_t seq, bool thumb) {
        last_ = cur;
        ran_ = true;
        const bool now_thumb = (g_cpu.cpsr & kCpsrT) != 0;
        const uint32_t next = g_cpu.r[15] & ~1u;
        if (next == seq && now_thumb == thumb) return;
        end();
        first_ = next;
        thumb_ = now_thumb;
    }
    // After a stretch of instructions one after another, the last at `last`.
    void ran_to(uint32_t last) {
        last_ = last;
        ran_ = true;
    }
    void end() {
        if (ran_ && !(g_overlay_hooks_ram_quiet && in_work_ram(first_))) overlay_hooked_note_run(first_, last_, thumb_);
        ran_ = false;
    }

private:
    uint32_t first_;
    uint32_t last_ = 0;
    bool thumb_;
    bool ran_ = false;
};

// The budget counts the instructions of one guest frame: a bridge that keeps reaching new frames
// is running a healthy program, however long it stays, and only code that makes no progress
// meets the limit. An explicit budget counts every instruction.
class BridgeBudget {
public:
    explicit BridgeBudget(uint64_t explicit_limit)
        : limit_(explicit_limit ? explicit_limit : g_bridge_insn_limit), per_frame_(explicit_limit == 0) {}

    // After n more instructions: whether they passed the limit.
    bool spent(uint64_t n = 1) {
        refresh();
        used_ += n;
        return used_ > limit_;
    }
    // How many may run before the limit is passed, the one that passes it included.
    uint64_t left() {
        refresh();
        const uint64_t l = limit_ - used_;
        return l == UINT64_MAX ? l : l + 1;
    }

private:
    void refresh() {
        if (per_frame_ && g_machine.timing.vblank_starts != frame_) {
            frame_ = g_machine.timing.vblank_starts;
            used_ = 0;
        }
    }

    uint64_t limit_;
    bool per_frame_;
    uint64_t frame_ = g_machine.timing.vblank_starts;
    uint64_t used_ = 0;
};

// One bridge run: where it stops, the calls it followed and the straight run it is in.
struct BridgeRun {
    const BridgeStop& b;
    bool handler_bridge;
    FollowedCalls calls;
    StraightRun run;

    // The verdict after the instruction at cur ran.
    Verdict after(InterpretedRun& steps, const Stepped& ins, uint32_t cur, uint32_t* outer) {
        const uint32_t seq = (cur + (ins.thumb ? 2 : 4)) & ~1u;
        run.step(cur, seq, ins.thumb);
        // In a handler's bridge, an instruction that calls nothing leaves hand_over nothing to do
        // but tell self-heal, and judge only looking for native code, where no overlay can be
        // when self-heal leaves the next address alone.
        const uint32_t next = g_cpu.r[15] & ~1u;
        if (handler_bridge && !ins.call && self_heal_leaves(next) && !g_machine.irq.detaching)
            return handler_verdict(next != b.pc && static_entry_at(g_cpu.r[15], (g_cpu.cpsr & kCpsrT) != 0));
        Verdict verdict = Verdict::kGoOn;
        if (!g_machine.irq.detaching) verdict = hand_over(b, ins, cur, g_cpu.r[15] & ~1u, seq);
        // A call handed over ran native code, which leaves nothing of a quiet run standing.
        if (ins.call) steps.quiet = false;
        if (g_machine.irq.detaching) return Verdict::kYielded;
        if (verdict != Verdict::kGoOn) return verdict;
        // A handler's bridge ends at native code or at its return, whatever it called.
        const bool followed_return = !handler_bridge && calls.update(ins.call, g_cpu.r[15] & ~1u, seq, g_cpu.r[14]);
        return judge(b, calls, followed_return, ins, cur, outer);
    }
};

// Addresses known to have no translated entry, strictly between the two ends: the tables do not
// change while the bridge runs, so one bridge run keeps what its stretches found.
struct EntryFreeStretch {
    uint32_t from = 0;
    uint32_t until = 0;

    // static_entry_at, asked only outside the stretch last found: the test is in line at every
    // instruction a quiet stretch runs.
    [[gnu::always_inline]] bool native(uint32_t at, bool thumb) {
        if (at > from && at < until) return false;
        return native_outside(at, thumb);
    }
    [[gnu::noinline]] bool native_outside(uint32_t at, bool thumb) {
        if (static_entry_at(at, thumb)) return true;
        from = at;
        until = runtime_static_entry_free_until(at);
        return false;
    }
};

// Stops a quiet stretch after any instruction whose verdict could be other than going on: a
// transfer, or a step to the bridge's stop or onto a translated entry. In a handler's bridge with
// no self-heal (see BridgeRun::after), a transfer that calls nothing goes on unless it reaches
// native code: the handler's return, which also ends its bridge, is no quiet instruction.
class BridgeWatch {
public:
    BridgeWatch(uint32_t stop, uint32_t entry, bool through_transfers, EntryFreeStretch& free)
        : stop_(stop), entry_(entry), through_transfers_(through_transfers), free_(free) {}

    bool has_last = false;
    RanInstr last{};

    [[gnu::always_inline]] bool go_on(uint32_t cur, bool thumb, uint16_t op) {
        const uint32_t next = g_cpu.r[15] & ~1u;
        const bool now_thumb = (g_cpu.cpsr & kCpsrT) != 0;
        if (next == ((cur + (thumb ? 2 : 4)) & ~1u) && now_thumb == thumb)
            return next != stop_ && !free_.native(next, thumb);
        if (!through_transfers_ || step_detail::is_call(op) || !self_heal_leaves(next)) return false;
        return next == entry_ || !free_.native(next, now_thumb);
    }
    void ended(const RanInstr& ran) {
        has_last = true;
        last = ran;
    }

private:
    uint32_t stop_;
    uint32_t entry_;
    bool through_transfers_;
    EntryFreeStretch& free_;
};

// Whether a handler's bridge may let quiet stretches run through its transfers (those that
// self-heal leaves alone, see BridgeWatch::go_on).
bool through_transfers(const BridgeRun& bridge) {
    return bridge.handler_bridge && (!g_overlay_hooks_installed || g_overlay_hooks_ram_quiet) &&
           !g_machine.irq.detaching && handler_verdict(false) == Verdict::kGoOn;
}

}  // namespace

extern "C" int runtime_bridge_interpret(uint32_t pc, int thumb, uint32_t stop_pc, uint64_t max_insns) {
    if (g_runtime_interpret_fallback) return g_runtime_interpret_fallback(pc, thumb, stop_pc, max_insns);
    if (strict_static()) strict_static_stop("bridge", pc);
    gba::GbaBus* bus = active_bus();
    if (!bus) {
        std::fprintf(stderr,
                     "runtime_arm: bridge interpret for pc=0x%08X with no active bus \xE2\x80\x94 cannot bridge.\n", pc);
        dump_trace_and_abort();
    }
    const BridgeStop b = choose_stop(pc, stop_pc);
    // The bridge runs on g_cpu itself; its entry state goes through the CPSR's decoded form once.
    g_cpu.r[15] = pc;
    g_cpu.cpsr = (g_cpu.cpsr & armv4t::core::kPsrKept & ~kCpsrT) | (thumb ? kCpsrT : 0);
    BridgeBudget budget(max_insns);
    InterpretedRun steps(*bus);
    BridgeRun bridge{b, b.in_irq && !g_force_interp, {}, StraightRun{pc, thumb != 0}};
    const QuietSite site{refused, pc, "bridge"};
    EntryFreeStretch entry_free;
    for (uint64_t n = 0;;) {
        Verdict verdict = Verdict::kGoOn;
        uint32_t outer = 0;
        uint64_t ran = 0;
        if (!steps.quiet) settle_quiet(steps);
        if (quiet_stretch_allowed(steps) && !mod_hook_on(steps)) {
            BridgeWatch watch(b.stop, b.pc, through_transfers(bridge), entry_free);
            ran = run_quiet(steps, site, budget.left(), watch);
            if (watch.has_last)
                verdict = bridge.after(steps, stepped(watch.last), watch.last.cur, &outer);
            else if (ran != 0)
                bridge.run.ran_to(g_cpu.r[15] - ((g_cpu.cpsr & kCpsrT) ? 2 : 4));
        }
        if (ran == 0) {
            const uint32_t cur = g_cpu.r[15];
            if (*g_runtime_mod_hooks_active && gba_mod_function_entry(cur, (g_cpu.cpsr & kCpsrT) ? 1 : 0, &g_cpu)) {
                verdict = Verdict::kStop;
            } else if (run_yield_requested(steps)) {
                verdict = Verdict::kYielded;
            } else {
                ran = 1;
                verdict = bridge.after(steps, interpret_step(steps, "bridge", refused, pc), cur, &outer);
            }
        }
        n += ran;
        if (verdict != Verdict::kGoOn) {
            bridge.run.end();
            finish_bridge(b, *bus, n, verdict, outer);
            return 1;
        }
        if (budget.spent(ran)) {
            g_runtime_tick.fast = 0;
            bridge.run.end();
            if (max_insns) return 0;
            limit_exceeded(b);
        }
    }
}
