#include "runtime/session/session_slice.h"

#include <algorithm>

#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/cpu/runtime_irq.h"
#include "runtime/core/interp/force_interp_run.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/runtime_arm.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/selfheal/overlay_loader.h"

namespace kelvarune {

namespace {

// A halted CPU still lets a whole frame pass per slice, so the loop's stop tests keep running.
constexpr uint32_t kHaltedSliceBudget = gba::kCyclesPerFrame;

bool interpret_here() {
    if (g_force_interp) return true;
    const int thumb = (g_cpu.cpsr & kCpsrT) ? 1 : 0;
    return g_runtime_force_interp_hook && g_runtime_force_interp_hook(g_cpu.r[15] & ~1u, thumb);
}

}  // namespace

// The console leaves Halt as soon as an enabled interrupt is raised, whether or not the CPU can
// take it (IME off, or CPSR.I set inside a BIOS call); the tick wakes the CPU only when it takes
// the interrupt.
void GuestSlicer::wake_on_masked_interrupt() {
    if (bus_.io.halted && (bus_.io.ie() & bus_.io.if_reg()) != 0) bus_.io.halted = false;
}

// A halt entered with an enabled interrupt already raised ends before any time passes.
void GuestSlicer::advance_halted() {
    ++counters_.halted_slices;
    wake_on_masked_interrupt();
    uint32_t budget = kHaltedSliceBudget;
    while (bus_.io.halted && budget > 0 && !g_machine.present.frame_stop) {
        const uint32_t e = std::min(halted_sleep_cycles(bus_, ppu_), budget);
        runtime_tick(e);
        counters_.halted_cycles += e;
        counters_.last_slice_idle_cycles += e;
        budget -= e;
        wake_on_masked_interrupt();
    }
}

void GuestSlicer::run() {
    finish_letting_go();
    counters_.last_slice_idle_cycles = 0;
    overlay_drain_ready();
    if (bus_.io.halted) {
        advance_halted();
    } else if (interpret_here()) {
        runtime_force_interp_step();
    } else {
        runtime_dispatch(g_cpu.r[15]);
    }
    ++counters_.steps;
    counters_.sync_frame = ppu_.frame_counter();
}

uint64_t GuestSlicer::run_batch(uint64_t limit) {
    if (!g_force_interp || bus_.io.halted || bus_.save.dirty || active_bus() != &bus_ || limit < 2) {
        run();
        return 1;
    }
    finish_letting_go();
    counters_.last_slice_idle_cycles = 0;
    overlay_drain_ready();
    const uint64_t ran = force_interp_run(ppu_, limit);
    counters_.steps += ran;
    counters_.sync_frame = ppu_.frame_counter();
    return ran;
}

bool headless_budget_reached(uint64_t frame, uint64_t start_frame, int32_t frames) {
    return frame - start_frame >= static_cast<uint64_t>(static_cast<int64_t>(frames));
}

uint64_t frame_shown(const gba::GbaPpu& ppu) {
    const uint64_t frame = ppu.frame_counter();
    return ppu.line() >= gba::kScreenHeight || frame == 0 ? frame : frame - 1;
}

bool headless_run_ended(const gba::GbaPpu& ppu, uint64_t start_frame, int32_t frames) {
    const uint64_t frame = ppu.frame_counter();
    if (!headless_budget_reached(frame, start_frame, frames)) return false;
    return frames == 0 || frame - start_frame > static_cast<uint64_t>(frames) || ppu.line() >= gba::kScreenHeight;
}

}  // namespace kelvarune
