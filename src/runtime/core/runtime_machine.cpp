// The active hardware and the state of guest time. The bus bridge (runtime_bus_bridge.cpp)
// moves time on; these are the values everything else reads and the session saves.
#include "runtime/core/runtime_bus_bridge.h"

#include <cstdio>

#include "gba/bus/gba_bus.h"
#include "gba/gba_waitstates.h"
#include "runtime/core/pc_sampler.h"
#include "runtime/core/runtime_idle.h"

int64_t g_event_budget = 0;
uint64_t g_pending_cycles = 0;
bool g_in_device_tick = false;
uint64_t g_idle_disturb_epoch = 0;
uint64_t g_runtime_vblank_starts = 0;
uint64_t g_runtime_yielded_vblank_start = 0;
uint64_t g_runtime_state_epoch = 0;
uint32_t g_runtime_shadow_tick = 0;
uint64_t g_runtime_shadow_cycles = 0;
uint32_t g_last_mmio_read_addr = 0;
uint32_t g_last_mmio_read_width = 0;
uint32_t g_last_mmio_read_pc = 0;
uint32_t g_last_mmio_read_disturb = 0;
uint32_t g_runtime_irq_from_halt = 0;
const char* g_tick_ctx = "gen";
RuntimeBusReadOverride g_runtime_bus_read_override = nullptr;
RuntimeCodeView g_runtime_ram_code_view = nullptr;
uint64_t g_prof_scanline_ns = 0;
uint64_t g_prof_scanline_count = 0;

namespace kelvarune {

gba::GbaBus* g_active_bus = nullptr;
gba::GbaPpu* g_active_ppu = nullptr;

namespace {

const uint8_t* active_code_view(uint32_t address, uint32_t length) {
    return g_active_bus ? g_active_bus->native_code_view(address, length) : nullptr;
}

}  // namespace

void set_active_bus(gba::GbaBus* bus) {
    g_runtime_ram_code_view = active_code_view;
    g_active_bus = bus;
    if (bus) {
        bus->bind_wait_table(&g_runtime_waits);
    } else if (gba::GbaBus* owner = gba::GbaBus::wait_table_owner()) {
        owner->bind_wait_table(nullptr);
        gba::waits_reset(g_runtime_waits);
    }
    pc_sampler_start();
}

void set_active_ppu(gba::GbaPpu* ppu) { g_active_ppu = ppu; }
gba::GbaBus* active_bus() { return g_active_bus; }
gba::GbaPpu* active_ppu() { return g_active_ppu; }

void runtime_capture_timing_context(RuntimeTimingContext& ctx) {
    ctx.cycles = g_runtime_cycles;
    ctx.vblank_starts = g_runtime_vblank_starts;
    ctx.yielded_vblank_start = g_runtime_yielded_vblank_start;
    ctx.pending_cycles = g_pending_cycles;
    ctx.event_budget = g_event_budget;
}

void runtime_restore_timing_values(const RuntimeTimingContext& ctx) {
    g_runtime_cycles = ctx.cycles;
    g_runtime_vblank_starts = ctx.vblank_starts;
    g_runtime_yielded_vblank_start = ctx.yielded_vblank_start;
    g_pending_cycles = ctx.pending_cycles;
    g_event_budget = ctx.event_budget;
}

void runtime_restore_timing_context(const RuntimeTimingContext& ctx) {
    runtime_restore_timing_values(ctx);
    idle_forget_sites();
    ++g_idle_disturb_epoch;
    ++g_runtime_state_epoch;
    g_last_mmio_read_addr = 0;
    g_last_mmio_read_width = 0;
    g_last_mmio_read_pc = 0;
    g_last_mmio_read_disturb = 0;
}

std::string timing_context_text(const RuntimeTimingContext& ctx) {
    char text[128];
    std::snprintf(text, sizeof text, "%llu %llu %llu %llu %lld", static_cast<unsigned long long>(ctx.cycles),
                  static_cast<unsigned long long>(ctx.vblank_starts),
                  static_cast<unsigned long long>(ctx.yielded_vblank_start),
                  static_cast<unsigned long long>(ctx.pending_cycles), static_cast<long long>(ctx.event_budget));
    return text;
}

bool parse_timing_context(const std::string& text, RuntimeTimingContext* out, std::string* error) {
    unsigned long long u[4] = {};
    long long budget = 0;
    int consumed = 0;
    const int fields = std::sscanf(text.c_str(), "%llu %llu %llu %llu %lld %n", &u[0], &u[1], &u[2], &u[3], &budget,
                                   &consumed);
    if (fields != 5 || static_cast<size_t>(consumed) != text.size()) {
        if (error) *error = "runtime: timing context needs five numbers";
        return false;
    }
    if (out) *out = RuntimeTimingContext{u[0], u[1], u[2], u[3], budget};
    return true;
}

}  // namespace kelvarune
