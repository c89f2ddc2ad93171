#include "gba/bus/gba_bus.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/cpu/exception_entry.h"
#include "runtime/core/cpu/runtime_irq.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_trace.h"

int (*g_bios_hle_hook)(uint32_t swi_number) = nullptr;

namespace {

using namespace kelvarune;

constexpr uint32_t kBiosIrqFlags = 0x03007FF8;
constexpr uint32_t kSwiVector = 0x08;

// The sequential fetch wait of the SWI instruction itself, which R15 has already passed.
uint32_t swi_fetch_wait(bool thumb) {
    const uint32_t at = g_cpu.r[15] - (thumb ? 2 : 4);
    if (at > 0x0FFFFFFF) return 0;
    return thumb ? g_runtime_waits.seq16[at >> 24] : g_runtime_waits.seq32[at >> 24];
}

}  // namespace

// Thumb SWIs carry the call number in their 8-bit immediate, ARM SWIs in bits 16-23 of the
// 24-bit comment field; the BIOS reads it from the instruction the same way.
extern "C" uintptr_t runtime_swi(uint32_t imm) {
    if (g_runtime_trace_enabled) runtime_trace_event(kTraceSwi, g_cpu.r[15], imm, g_cpu.cpsr, 0);
    const uint32_t flags = bus_read_u32(kBiosIrqFlags);
    runtime_swi_log_record(imm, g_cpu.r[15], g_cpu.r[0], g_cpu.r[1], g_cpu.r[2], g_cpu.r[14], flags);
    const bool thumb = (g_cpu.cpsr & kCpsrT) != 0;
    const uint32_t number = thumb ? (imm & 0xFF) : ((imm >> 16) & 0xFF);
    const uint32_t wait = swi_fetch_wait(thumb);
    if (g_bios_hle_hook && g_bios_hle_hook(number)) {
        if (gba::GbaBus* bus = active_bus()) bus->bios_latch = gba::GbaBus::kBiosLatchAfterSwi;
        // A call answered here may have halted the CPU or changed what an interrupt needs.
        g_runtime_tick.fast = 0;
        g_runtime_tick.attention = 1;
        runtime_tick(wait + 1);
        return 0;
    }
    enter_exception(kModeSupervisor, g_cpu.r[15], kSwiVector);
    runtime_tick(wait + 3);
    return runtime_dispatch(kSwiVector);
}
