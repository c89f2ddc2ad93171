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

// Whether a tick short of the event may only count: `counting` is runtime_ticks_only_count() for
// the run of instructions, and no shadow time or cycles stolen by DMA are to be settled.
inline bool tick_may_only_count(const gba::GbaBus& bus, bool counting) {
    return counting && !g_machine.timing.shadow_tick && bus.io.dma_cycles == 0;
}

// No interrupt is to be taken now: none is pending, or the CPSR masks it. Only a write of the
// CPSR or of the interrupt registers changes that.
inline bool no_irq_due(const gba::GbaBus& bus) { return (g_cpu.cpsr & kCpsrI) || !bus.io.irq_pending(); }

// `counting` is runtime_ticks_only_count() for the run of instructions; `who` names the ticker
// for the cycle probe, as runtime_tick's callers set g_machine.timing.tick_ctx. Answers whether
// the tick only counted, with no interrupt to take.
inline bool tick_interpreted(const gba::GbaBus& bus, uint32_t cycles, bool counting, const char* who) {
    if (tick_may_only_count(bus, counting) && short_of_event(cycles) && no_irq_due(bus)) {
        runtime_pass_quiet_cycles(cycles);
        return true;
    }
    g_machine.timing.tick_ctx = who;
    runtime_tick(cycles);
    g_machine.timing.tick_ctx = "gen";
    return false;
}

}  // namespace kelvarune
