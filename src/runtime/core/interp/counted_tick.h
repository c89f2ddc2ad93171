#pragma once
// The tick of an interpreted instruction. Most only count their cycles: short of the next device
// event, with no cycles stolen by DMA to settle and no interrupt to take, a tick does nothing
// else, and that case is inline.
#include <cstdint>

#include "gba/bus/gba_bus.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/runtime_bus_bridge.h"

namespace kelvarune {

// Whether `cycles` leave the next device event ahead: a tick of them may only count.
inline bool short_of_event(uint32_t cycles) {
    return cycles != 0 && g_runtime_tick.event_budget > static_cast<int64_t>(cycles);
}

// `counting` is runtime_ticks_only_count() for the run of instructions; `who` names the ticker
// for the cycle probe, as runtime_tick's callers set g_machine.timing.tick_ctx. Answers whether
// the tick only counted with no interrupt pending at all.
inline bool tick_interpreted(const gba::GbaBus& bus, uint32_t cycles, bool counting, const char* who) {
    if (counting && !g_machine.timing.shadow_tick && short_of_event(cycles) && bus.io.dma_cycles == 0) {
        const bool pending = bus.io.irq_pending();
        if ((g_cpu.cpsr & kCpsrI) || !pending) {
            runtime_pass_quiet_cycles(cycles);
            return !pending;
        }
    }
    g_machine.timing.tick_ctx = who;
    runtime_tick(cycles);
    g_machine.timing.tick_ctx = "gen";
    return false;
}

}  // namespace kelvarune
