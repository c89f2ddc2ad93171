#include "runtime/core/runtime_yield.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/env_switch.h"
#include "gba/bus/gba_bus.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/cpu/runtime_irq.h"
#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/core/hang_dump.h"
#include "runtime/core/host_thread.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_idle.h"

// The session's hooks: wiring that the session installs and clears around a run, not run state.
std::function<bool()> g_frame_present_hook;
std::function<void()> g_host_service_hook;
std::function<void()> g_frame_start_hook;
std::function<void()> g_vblank_input_hook;
std::function<void()> g_run_stop_hook;

RuntimeForceInterpHook g_runtime_force_interp_hook = nullptr;
// Named by translated code; its address is in the overlay callback table.
uint32_t g_runtime_break_pc = 0;

using kelvarune::g_machine;

namespace {

using Clock = std::chrono::steady_clock;
using kelvarune::is_user_or_system;

constexpr uint32_t kDefaultCallDepth = 512;
constexpr size_t kDefaultStackBudget = 1048576;
constexpr uint32_t kBiosLast = 0x3FFF;
constexpr uint32_t kWatchdogCheckMask = 0xFFFFF;  // the clock is read once every 2^20 checks
constexpr long long kDefaultHangSeconds = 4;

// strtoul with base prefixes; a value outside [lo, hi] (or no value) gives the fallback.
unsigned long env_ranged(const char* name, unsigned long lo, unsigned long hi, unsigned long fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    const unsigned long n = std::strtoul(v, nullptr, 0);
    return (n >= lo && n <= hi) ? n : fallback;
}

struct PresentLimits {
    uint32_t call_depth;
    size_t stack_budget;
};

const PresentLimits& present_limits() {
    static const PresentLimits limits{
        static_cast<uint32_t>(env_ranged("KELVARUNE_PRESENT_IN_PLACE_CALL_DEPTH", 1, 1023, kDefaultCallDepth)),
        static_cast<size_t>(env_ranged("KELVARUNE_PRESENT_IN_PLACE_STACK_KB", 64, 65536, kDefaultStackBudget / 1024)) *
            1024};
    return limits;
}

bool read_yield_on_vblank() {
    const char* v = std::getenv("KELVARUNE_YIELD_ON_VBLANK");
    return !v || std::strcmp(v, "0") != 0;
}

// Settings and the watchdog are made at start-up: the yield test runs after every guest
// instruction, and a guarded function-local static there costs a share of its time.
const bool g_yield_on_vblank = read_yield_on_vblank();

bool is_power_of_two(uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

// A healthy guest either halts or waits for the hardware in a loop that idle elision skips,
// frame after frame. A guest doing neither for the configured time is spinning somewhere.
class HangWatchdog {
public:
    HangWatchdog() {
        on_ = kelvarune::env_switch_on("KELVARUNE_HANG_WATCHDOG");
        const char* s = std::getenv("KELVARUNE_HANG_SECONDS");
        const long long seconds = s ? std::atoll(s) : 0;
        seconds_ = seconds < 1 ? kDefaultHangSeconds : seconds;
    }

    bool on() const { return on_; }

    // Its progress is run state, kept in the machine record.
    void check(bool halted) const {
        kelvarune::HangWatch& w = g_machine.hang_watch;
        if (!w.started) {
            w.started = true;
            w.progress = Clock::now();
        }
        if (halted) {
            w.progress = Clock::now();
        } else if (g_machine.idle.confirmed_sites != w.seen_skips && g_machine.timing.vblank_starts != w.seen_vblanks) {
            w.seen_skips = g_machine.idle.confirmed_sites;
            w.seen_vblanks = g_machine.timing.vblank_starts;
            w.progress = Clock::now();
        } else if (!w.tripped && (w.calls++ & kWatchdogCheckMask) == kWatchdogCheckMask) {
            const auto idle = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - w.progress).count();
            if (idle < seconds_) return;
            kelvarune::write_hang_dump();
            w.tripped = true;
        }
    }

private:
    bool on_ = false;
    long long seconds_ = kDefaultHangSeconds;
};

// Its switch and time limit, read from the environment once at start-up.
const HangWatchdog g_watchdog;

}  // namespace

const bool g_runtime_hang_watchdog_on = g_watchdog.on();

namespace {

bool outside_handlers() { return g_machine.irq.nest_depth == 0 && is_user_or_system(g_cpu.cpsr); }

// Asked only once the VBlank count differs from the one presented last.
bool present_due() { return g_yield_on_vblank && outside_handlers(); }

int unwind_for_call_depth(uint32_t depth, uint32_t limit) {
    const uint64_t count = ++g_machine.present.call_depth_unwinds;
    if (is_power_of_two(count))
        std::fprintf(stderr, "runtime: present-in-place call-depth unwind depth=%u limit=%u count=%llu pc=0x%08X\n",
                     depth, limit, static_cast<unsigned long long>(count), g_cpu.r[15]);
    return 1;
}

int unwind_for_stack(size_t used, size_t budget, uint32_t depth) {
    const uint64_t count = ++g_machine.present.stack_unwinds;
    if (is_power_of_two(count))
        std::fprintf(stderr,
                     "runtime: present-in-place host-stack unwind used=%zu budget=%zu guest_depth=%u count=%llu "
                     "pc=0x%08X\n",
                     used, budget, depth, static_cast<unsigned long long>(count), g_cpu.r[15]);
    return 1;
}

// The session presents the frame right here, deep inside translated code; the guest goes on in
// place while the guest call chain and the host stack still have room.
int present_in_place() {
    g_machine.timing.yielded_vblank_start = g_machine.timing.vblank_starts;
    if (!g_frame_present_hook) return 1;
    g_machine.present.in_hook = true;
    const bool quit = g_frame_present_hook();
    g_machine.present.in_hook = false;
    if (quit) {
        g_machine.present.quit = true;
        return 1;
    }
    if (g_machine.present.unwind) {
        g_machine.present.unwind = false;
        return 1;
    }
    const PresentLimits& limits = present_limits();
    const uint32_t depth = runtime_call_stack_depth();
    if (depth >= limits.call_depth) return unwind_for_call_depth(depth, limits.call_depth);
    const size_t used = runtime_present_stack_used();
    if (used < limits.stack_budget) return 0;
    return unwind_for_stack(used, limits.stack_budget, depth);
}

// A VBlank not presented in place (the code is in a mode other than User or System, or inside a
// handler). Without a present hook the code stops at it in any mode outside handlers, as a
// forced step, which is one instruction, does: a slice then ends at the VBlank start on every
// path. With one, two VBlanks without a present unwind the code to the slice loop, the frame
// presented first, so that frames keep coming whatever mode the guest runs in. Inside a
// handler, its entry lets it go once it overruns and the next check presents.
int overdue_frame() {
    if (g_machine.irq.nest_depth != 0) return kelvarune::handler_overran() ? 1 : 0;
    if (!g_yield_on_vblank) return 0;
    const uint64_t late = g_machine.timing.vblank_starts - g_machine.timing.yielded_vblank_start;
    if (g_frame_present_hook && late < kelvarune::kOverrunFrames) return 0;
    present_in_place();
    return 1;
}

int should_yield_now() {
    // Code let go by its interrupt entry goes on from where it was: the store of R15 that the
    // interrupted code made before asking is undone.
    if (g_machine.irq.detaching) {
        g_cpu.r[15] = g_machine.irq.detached_pc;
        return 1;
    }
    gba::GbaBus* bus = kelvarune::g_active_bus;
    const uint32_t pc = g_cpu.r[15];
    const bool thumb = (g_cpu.cpsr & kelvarune::kCpsrT) != 0;
    // The BIOS's open-bus value is the instruction it fetched last.
    if (pc <= kBiosLast && bus) bus->bios_latch = bus->prefetch_word(pc, thumb);
    if (g_runtime_force_interp_hook && !g_machine.present.force_interp_step_active &&
        g_runtime_force_interp_hook(pc & ~1u, thumb ? 1 : 0))
        return 1;
    if (g_machine.present.quit) return 1;
    // The end of a bounded run waits for the handlers to return, as a present does.
    if (g_machine.present.frame_stop && outside_handlers()) {
        g_machine.present.quit = true;
        return 1;
    }
    const bool halted = bus && bus->io.halted;
    if (g_machine.timing.vblank_starts != g_machine.timing.yielded_vblank_start) {
        if (present_due()) return present_in_place();
        if (overdue_frame()) return 1;
    }
    if (g_watchdog.on()) g_watchdog.check(halted);
    return (halted || (g_runtime_break_pc != 0 && pc == g_runtime_break_pc)) ? 1 : 0;
}

// A frame due inside a handler waits until the handler returns or overruns: until then the
// test answers no, and the handler's return and the next VBlank both set attention again.
bool frame_waits_for_handler() {
    return g_machine.irq.nest_depth != 0 && !kelvarune::handler_overran();
}

// What keeps the yield test out of line for code that runs it inline. After a yes the next
// test also runs here, which puts the kept answer back to 0.
bool needs_attention(int answer) {
    const gba::GbaBus* bus = kelvarune::g_active_bus;
    const bool frame_due = g_machine.timing.vblank_starts != g_machine.timing.yielded_vblank_start;
    return answer != 0 || g_machine.present.quit || g_machine.present.frame_stop || g_machine.irq.detaching ||
           (bus && bus->io.halted) ||
           (frame_due && !frame_waits_for_handler()) || g_runtime_force_interp_hook || g_watchdog.on() ||
           kelvarune::attention_held();
}

}  // namespace

void runtime_set_frame_present_hook(std::function<bool()> hook) {
    g_frame_present_hook = std::move(hook);
    g_machine.present.quit = false;
    g_machine.present.unwind = false;
}

void runtime_set_host_service_hook(std::function<void()> hook) {
    g_host_service_hook = std::move(hook);
    g_runtime_tick.fast = 0;
}
void runtime_set_frame_start_hook(std::function<void()> hook) { g_frame_start_hook = std::move(hook); }
void runtime_set_vblank_input_hook(std::function<void()> hook) { g_vblank_input_hook = std::move(hook); }
void runtime_set_run_stop_hook(std::function<void()> hook) { g_run_stop_hook = std::move(hook); }
void runtime_set_stop_frame(uint64_t frame) {
    g_machine.present.stop_frame = frame;
    g_machine.present.frame_stop = false;
}

void runtime_stop_run(int code) {
    if (g_run_stop_hook) g_run_stop_hook();
    std::fflush(nullptr);
    std::_Exit(code);
}

void runtime_hold_yield(bool held) { g_machine.present.yield_held = held; }

size_t runtime_present_stack_used() {
    if (g_machine.present.stack_base == 0) return 0;
    const uintptr_t here = kelvarune::host_stack_position();
    return here < g_machine.present.stack_base ? static_cast<size_t>(g_machine.present.stack_base - here) : 0;
}

extern "C" {

int runtime_should_yield(void) {
    if (g_machine.present.yield_held) return g_machine.present.yield_answer = 0;
    g_machine.present.yield_answer = should_yield_now();
    g_runtime_tick.attention = needs_attention(g_machine.present.yield_answer) ? 1 : 0;
    return g_machine.present.yield_answer;
}

void runtime_request_present_unwind() {
    if (g_machine.present.in_hook) g_machine.present.unwind = true;
}

void runtime_mark_present_stack_base() { g_machine.present.stack_base = kelvarune::host_stack_position(); }

}  // extern "C"
