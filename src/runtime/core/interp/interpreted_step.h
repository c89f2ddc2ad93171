#pragma once
// One guest instruction in the interpreter, as the forced steps and the bridge both run it:
// fetched and decoded at R15, executed in place on g_cpu with its accesses through the bus
// bridge, as translated code makes them, then the SWI entered or the cycles ticked. Before each
// instruction both ask the yield test, so a halt, a quit, a due present or a break stops them
// where it stops translated code.
#include <cstdint>

#include "armv4t/interpreter.h"
#include "gba/bus/gba_bus.h"
#include "runtime/core/bridged_plain_access.h"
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

    // Notes every access of the I/O registers or the cartridge but a read of plain ROM: only
    // those can reach a device, the save chip or the cartridge's ports, and so change what the
    // yield test and the tick look at. Video memory is memory like work RAM to both.
    // Plain memory is answered here as the bridge would answer it, with no call.
    uint8_t read8(uint32_t addr) override { return static_cast<uint8_t>(read<1>(addr)); }
    uint16_t read16(uint32_t addr) override { return static_cast<uint16_t>(read<2>(addr)); }
    uint32_t read32(uint32_t addr) override { return read<4>(addr); }
    void write8(uint32_t addr, uint8_t value) override { write<1>(addr, value); }
    void write16(uint32_t addr, uint16_t value) override { write<2>(addr, value); }
    void write32(uint32_t addr, uint32_t value) override { write<4>(addr, value); }
    bool device_access = false;
    // Cycles of earlier instructions that a run counts in a local (see run_quiet in the forced
    // steps), or null: a device access passes them on first, as the devices it brings up to
    // date run through every counted cycle.
    uint32_t* uncounted = nullptr;

    // The words of a block transfer in work RAM as one host span, when every one is plain there:
    // each read is what plain_read gives (the BIOS-access fields set once, as every read sets
    // them alike), each write what write_outside_io makes of it. Elsewhere word by word.
    struct BlockWords {
        InterpretedBus& via;
        uint8_t* host;
        uint32_t first;
        uint32_t read(uint32_t address) { return host ? gba::le_load<4>(host + (address - first)) : via.read32(address); }
        void write(uint32_t address, uint32_t value) {
            if (!host) return via.write32(address, value);
            gba::le_store<4>(host + (address - first), value);
            ++g_machine.timing.idle_disturb_epoch;
        }
    };
    BlockWords block_words(uint32_t first, uint32_t bytes, bool load) {
        gba::GbaBus* active = g_active_bus;
        if (!active || (load ? g_runtime_bus_read_override != nullptr : active->observer != nullptr))
            return {*this, nullptr, first};
        // A work RAM span is one of the bus's own arrays, which it holds writable.
        auto* host = const_cast<uint8_t*>(gba::work_ram_span(active->ewram, active->iwram, first, bytes));
        if (host && load) bridged::store_bios_access(*active);
        return {*this, host, first};
    }

    // Named calls: the timing is the modelled bus's own, with no second virtual hop. A data
    // access costs what its region's waits give (waits_access_cycles).
    static constexpr bool kTimedByRegion = true;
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
    template <unsigned W> bool reaches_device_on_read(uint32_t addr) const {
        return may_reach_device(addr) && !bus_->plain_rom_span<W>(addr);
    }
    template <unsigned W> uint32_t read(uint32_t addr) {
        if (reaches_device_on_read<W>(addr)) {
            reach_device();
        } else if (uint32_t plain; bridged::plain_read<W>(addr, &plain)) {
            return plain;
        }
        if constexpr (W == 1) return BridgedBus::read8(addr);
        if constexpr (W == 2) return BridgedBus::read16(addr);
        if constexpr (W == 4) return BridgedBus::read32(addr);
    }
    template <unsigned W> void write(uint32_t addr, uint32_t value) {
        note(addr);
        gba::GbaBus* active = g_active_bus;
        if (!bridged::is_io(addr) && active && bridged::write_outside_io<W>(*active, addr, value)) return;
        if constexpr (W == 1) BridgedBus::write8(addr, static_cast<uint8_t>(value));
        if constexpr (W == 2) BridgedBus::write16(addr, static_cast<uint16_t>(value));
        if constexpr (W == 4) BridgedBus::write32(addr, value);
    }
    static bool may_reach_device(uint32_t addr) { return (addr >> 24) == 0x04 || addr >= 0x08000000; }
    void note(uint32_t addr) {
        if (may_reach_device(addr)) reach_device();
    }
    void reach_device() {
        device_access = true;
        if (uncounted && *uncounted != 0) {
            runtime_pass_quiet_cycles(*uncounted);
            *uncounted = 0;
        }
    }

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

inline bool is_call(uint16_t code) {
    const auto op = static_cast<armv4t::IrOp>(code);
    return op == armv4t::IrOp::Bl || op == armv4t::IrOp::Blx || op == armv4t::IrOp::BlLo;
}

inline bool is_direct(uint16_t code) { return static_cast<armv4t::IrOp>(code) == armv4t::IrOp::B || is_call(code); }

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
    // The last instruction passed an idle yield test, reached no device, entered no
    // exception and only counted its cycles with no interrupt due: until one does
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

// An instruction that ran, with what its tick or SWI needs: the decoded record may be
// overwritten by a nested interrupt in the tick, so nothing after it reads the record.
struct RanInstr {
    bool thumb;
    bool plain;  // no SWI, exception entry or exception return
    uint16_t op;
    uint32_t cur;
    uint32_t swi;
    uint32_t cycles;
    int result;
    uint8_t mode;  // before it ran
};

// What the bridge judges of an instruction that ran.
inline Stepped stepped(const RanInstr& ran) {
    return {ran.thumb, step_detail::is_call(ran.op), step_detail::is_direct(ran.op), ran.plain};
}

// Runs `decoded`, fetched at cur = R15, in place on g_cpu; an undefined one enters its exception.
[[gnu::always_inline]] inline RanInstr execute_decoded(InterpretedRun& run, uint32_t cur,
                                                      const armv4t::DecodeCache::Decoded& decoded,
                                                      RefusedStop refused, uint32_t context) {
    const armv4t::Instr& ins = decoded.ins;
    RanInstr ran{ins.thumb != 0, true, ins.op, cur, ins.imm, 1, 0, static_cast<uint8_t>(g_cpu.cpsr & kCpsrModeMask)};
    step_detail::InterpretedBus& via_bridge = run.via_bridge;
    via_bridge.device_access = false;
    ran.result = interpret_in_place(g_cpu, via_bridge, ins, decoded.plain_dp, &ran.cycles);
    ran.plain = ran.result == armv4t::Interpreter::kExecuted || ran.result == armv4t::Interpreter::kPcWritten;
    if (ran.result == armv4t::Interpreter::kUndefined) {
        ran.cycles = enter_undefined_instruction(g_cpu, via_bridge, ins);
        ran.result = armv4t::Interpreter::kPcWritten;
    }
    if (ran.result == armv4t::Interpreter::kUnsupported) refused(ran.result, cur, context);
    return ran;
}

// Whether `ran`, run while the run was quiet, keeps it so: a plain instruction that reached no
// device (InterpretedBus), whose cycles leave `budget` (the event budget) ahead, and after which
// no interrupt is due (an MSR may unmask a pending one).
[[gnu::always_inline]] inline bool stays_quiet(const InterpretedRun& run, const RanInstr& ran, int64_t budget) {
    return ran.plain && !run.via_bridge.device_access && ran.cycles != 0 &&
           budget > static_cast<int64_t>(ran.cycles) && no_irq_due(run.bus);
}

// The SWI entered or the cycles ticked after `ran`; `who` names the ticker for the cycle probe.
[[gnu::always_inline]] inline void finish_step(InterpretedRun& run, const RanInstr& ran, const char* who) {
    gba::GbaBus& bus = run.bus;
    if (run.quiet && stays_quiet(run, ran, g_runtime_tick.event_budget)) {
        runtime_pass_quiet_cycles(ran.cycles);  // and the run stays quiet
    } else if (ran.result == armv4t::Interpreter::kSwi) {
        run.quiet = false;
        g_cpu.r[15] = ran.cur + (ran.thumb ? 2 : 4);
        runtime_swi(ran.swi);
    } else {
        if (ran.result == armv4t::Interpreter::kExceptionReturn) runtime_note_interpreted_exception_return(ran.mode);
        // May take an interrupt, which runs in g_cpu.
        const bool counted = tick_interpreted(bus, ran.cycles, run.mode.counting, who);
        run.quiet = counted && run.yield_idle && ran.plain && !run.via_bridge.device_access &&
                    !g_runtime_bus_read_override && !bus.observer;
    }
    step_detail::settle_bios_access(bus);
}

// Runs the instruction at R15 of g_cpu; `who` names the ticker for the cycle probe.
[[gnu::always_inline]] inline Stepped interpret_step(InterpretedRun& run, const char* who, RefusedStop refused,
                                                     uint32_t context) {
    gba::GbaBus& bus = run.bus;
    const uint32_t cur = g_cpu.r[15];
    bus.bios_readable = cur <= step_detail::kBiosEnd;
    if (g_runtime_insn_trace) runtime_insn_fp();
    const RanInstr ran =
        execute_decoded(run, cur, fetch_and_decode(run.cache, bus, cur, (g_cpu.cpsr & kCpsrT) != 0), refused, context);
    finish_step(run, ran, who);
    return stepped(ran);
}

}  // namespace kelvarune
