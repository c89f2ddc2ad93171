// The machine record, the active hardware, and guest time as the session saves it. The bus
// bridge (runtime_bus_bridge.cpp) moves time on.
#include "runtime/core/runtime_bus_bridge.h"

#include <cstdio>

#include "gba/bus/gba_bus.h"
#include "gba/gba_waitstates.h"
#include "runtime/core/pc_sampler.h"
#include "runtime/core/runtime_idle.h"

// Run state that translated code names, reset with the machine record.
RuntimeTickState g_runtime_tick = {0, 0, 0, 1};
// Wiring of the active console that translated code reads.
const uint8_t* g_runtime_work_ram[2] = {nullptr, nullptr};
RuntimeBiosFetch g_runtime_bios_fetch = {nullptr, nullptr};

// Wiring that the session and the hardware binding install, not run state.
RuntimeBusReadOverride g_runtime_bus_read_override = nullptr;
RuntimeCodeView g_runtime_ram_code_view = nullptr;

namespace kelvarune {

RuntimeMachine g_machine;

namespace {

// Defined after the record, so it is destroyed first and can still read the idle totals.
struct IdleTotalsAtExit {
    ~IdleTotalsAtExit() { idle_print_totals(); }
} g_idle_totals_at_exit;

}  // namespace

// Assigned from a fresh record rather than cleared field by field, so no field can be missed.
void runtime_machine_reset() {
    g_machine = RuntimeMachine{};
    g_runtime_tick = RuntimeTickState{0, 0, 0, 1};
}

// The hardware the session binds for a run: wiring, not run state.
gba::GbaBus* g_active_bus = nullptr;
gba::GbaPpu* g_active_ppu = nullptr;

const uint8_t* active_bus_code_view(uint32_t address, uint32_t length) {
    return g_active_bus ? g_active_bus->native_code_view(address, length) : nullptr;
}

// Asked again when a run starts, as the BIOS may be loaded after the bus became active.
void refresh_bios_fetch() {
    gba::GbaBus* bus = g_active_bus;
    const bool loaded = bus && bus->bios && bus->bios->loaded;
    g_runtime_bios_fetch = {loaded ? bus->bios->image : nullptr, bus ? &bus->bios_latch : nullptr};
}

void set_active_bus(gba::GbaBus* bus) {
    g_runtime_ram_code_view = active_bus_code_view;
    g_active_bus = bus;
    g_runtime_work_ram[0] = bus ? bus->ewram : nullptr;
    g_runtime_work_ram[1] = bus ? bus->iwram : nullptr;
    refresh_bios_fetch();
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
    ctx.vblank_starts = g_machine.timing.vblank_starts;
    ctx.yielded_vblank_start = g_machine.timing.yielded_vblank_start;
    ctx.pending_cycles = g_runtime_tick.pending_cycles;
    ctx.event_budget = g_runtime_tick.event_budget;
}

void runtime_restore_timing_values(const RuntimeTimingContext& ctx) {
    g_runtime_cycles = ctx.cycles;
    g_machine.timing.vblank_starts = ctx.vblank_starts;
    g_machine.timing.yielded_vblank_start = ctx.yielded_vblank_start;
    g_runtime_tick.pending_cycles = ctx.pending_cycles;
    g_runtime_tick.event_budget = ctx.event_budget;
    g_runtime_tick.fast = 0;
    g_runtime_tick.attention = 1;
}

void runtime_restore_timing_context(const RuntimeTimingContext& ctx) {
    runtime_restore_timing_values(ctx);
    idle_forget_sites();
    ++g_machine.timing.idle_disturb_epoch;
    ++g_machine.timing.state_epoch;
    g_machine.last_mmio_read = LastMmioRead{};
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
