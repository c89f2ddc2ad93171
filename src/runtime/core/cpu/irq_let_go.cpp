// Apart from the IRQ entry, which tests replace with a stand-in of their own.
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/cpu/runtime_irq.h"

using kelvarune::g_machine;

namespace kelvarune {

bool handler_overran() {
    return g_machine.present.quit || g_machine.timing.vblank_starts - g_machine.irq.handler_vblank >= kOverrunFrames;
}

void finish_letting_go() {
    if (!g_machine.irq.detaching) return;
    g_cpu.r[15] = g_machine.irq.detached_pc;
    g_machine.irq.detaching = false;
    g_machine.irq.early_returns = 0;
    g_runtime_tick.fast = 0;
}

}  // namespace kelvarune
