#pragma once
// The bus bridge: guest memory accesses of translated code, guest time, and the lazy device run
// that keeps the hardware model in step with it. The flat calls that translated code makes
// (bus_read_u8 ... runtime_tick) are declared in runtime/runtime_arm.h.
#include "armv4t/bus.h"
#include "gba/gba_memory.h"
#include "runtime/runtime_arm.h"
#include "runtime/core/runtime_machine.h"

#include <cstdint>
#include <string>

namespace gba {
class GbaBus;
class GbaPpu;
}  // namespace gba

namespace kelvarune {

extern gba::GbaBus* g_active_bus;
extern gba::GbaPpu* g_active_ppu;

// Binds the global wait table to the bus (null unbinds whichever bus owns it) and points the
// native code view at it.
void set_active_bus(gba::GbaBus* bus);
// Points the inline yield test of BIOS code at the active bus's BIOS image and open-bus latch;
// set_active_bus and runtime_init call it.
void refresh_bios_fetch();
void set_active_ppu(gba::GbaPpu* ppu);
gba::GbaBus* active_bus();
gba::GbaPpu* active_ppu();

// Guest memory as the interpreter's bus, every access the one translated code would make.
class BridgedBus : public armv4t::Bus {
public:
    uint8_t read8(uint32_t addr) override { return static_cast<uint8_t>(bus_read_u8(addr)); }
    uint16_t read16(uint32_t addr) override { return static_cast<uint16_t>(bus_read_u16(addr)); }
    uint32_t read32(uint32_t addr) override { return bus_read_u32(addr); }
    void write8(uint32_t addr, uint8_t value) override { bus_write_u8(addr, value); }
    void write16(uint32_t addr, uint16_t value) override { bus_write_u16(addr, value); }
    void write32(uint32_t addr, uint32_t value) override { bus_write_u32(addr, value); }
};

// The BIOS-protection and open-bus fields that every bridged read sets, for code that reads the
// bus directly.
void sync_bios_access();

// Sets g_runtime_tick.fast from the state now; the full tick calls it last.
void refresh_fast_tick();

// Cycles a halted CPU sleeps before the next device event, at least 1: the nearest answer of the
// PPU, the timers and the sound chip, which count from their own clocks, kept within the event
// budget, which also covers the cycles counted but not yet run through them.
uint32_t halted_sleep_cycles(const gba::GbaBus& bus, const gba::GbaPpu& ppu);

// Guest time as state slots and the diagnostic recorder keep it.
struct RuntimeTimingContext {
    uint64_t cycles = 0;
    uint64_t vblank_starts = 0;
    uint64_t yielded_vblank_start = 0;
    uint64_t pending_cycles = 0;
    int64_t event_budget = 0;
};

void runtime_capture_timing_context(RuntimeTimingContext& ctx);
void runtime_restore_timing_values(const RuntimeTimingContext& ctx);
// Also forgets the idle-loop sites and the last I/O read, and starts a new state epoch.
void runtime_restore_timing_context(const RuntimeTimingContext& ctx);

// "%llu %llu %llu %llu %lld" of the five fields in order.
std::string timing_context_text(const RuntimeTimingContext& ctx);
// Exactly five numbers separated by blanks; anything else fails and leaves *out unchanged.
bool parse_timing_context(const std::string& text, RuntimeTimingContext* out, std::string* error);

}  // namespace kelvarune

extern "C" {

// A non-zero answer replaces the value of a bridged read with *out.
using RuntimeBusReadOverride = int (*)(uint32_t pc, uint32_t address, uint32_t width, uint32_t value,
                                       uint32_t* out);
extern RuntimeBusReadOverride g_runtime_bus_read_override;

// Host bytes of guest code at an address, or null; forwards to the active bus.
using RuntimeCodeView = const uint8_t* (*)(uint32_t address, uint32_t length);
extern RuntimeCodeView g_runtime_ram_code_view;

}  // extern "C"

namespace kelvarune {

// The view set_active_bus installs.
const uint8_t* active_bus_code_view(uint32_t address, uint32_t length);

// g_runtime_ram_code_view, with the active bus's answers that need no call made inline: work
// RAM that does not wrap is the bus's own array, and outside work RAM and the cartridge that
// view has nothing. Every dispatch asks.
inline const uint8_t* runtime_code_view(uint32_t address, uint32_t length) {
    const RuntimeCodeView view = g_runtime_ram_code_view;
    if (!view) return nullptr;
    const uint32_t top = address >> 24;
    if (view != active_bus_code_view || length == 0 || (top >= 0x08 && top <= 0x0D)) return view(address, length);
    if (top != 0x02 && top != 0x03) return nullptr;
    const uint8_t* span = gba::work_ram_span(g_runtime_work_ram[0], g_runtime_work_ram[1], address, length);
    return span ? span : view(address, length);
}

}  // namespace kelvarune

extern "C" {

// Runs the devices through every pending cycle.
void runtime_mmio_catch_up();
// Settles cycles stolen by DMA and recomputes the event horizon.
void runtime_resync_horizon();
// Whether a tick short of the next device event, with no cycles stolen by DMA and no interrupt
// to take, only counts: false under shadow time, the host service hook or the cycle probe, and
// with no active bus or PPU. Only shadow time may change while guest code runs.
bool runtime_ticks_only_count();
// Cycles that can pass now with nothing for the tick to do but count them: short of the next
// device event, and 0 while a tick does more than count (see above, and cycles stolen by DMA).
uint64_t runtime_quiet_cycles();
// Counts cycles as that many ticks with no device run would: at most runtime_quiet_cycles().
// Inline: the interpreted step counts most of its ticks here.
inline void runtime_pass_quiet_cycles(uint64_t cycles) {
    g_runtime_cycles += cycles;
    g_runtime_tick.pending_cycles += cycles;
    g_runtime_tick.event_budget -= static_cast<int64_t>(cycles);
}

}  // extern "C"
