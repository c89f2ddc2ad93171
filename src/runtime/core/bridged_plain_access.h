#pragma once
// The bridged bus functions' answers for plain memory: work RAM and plain cartridge ROM reads,
// and every write outside the I/O registers. Inline, as the interpreter makes every data access
// through the bridge and nearly all of them land here; bus_read_u8 ... bus_write_u32 take the
// same paths.
#include <cstdint>

#include "gba/bus/gba_bus.h"
#include "gba/little_endian.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/runtime_bus_bridge.h"

namespace kelvarune::bridged {

constexpr uint32_t kBiosEnd = 0x4000;

// The BIOS-protection and open-bus fields that every bridged read sets.
inline void store_bios_access(gba::GbaBus& bus) {
    bus.fetch_pc = g_cpu.r[15];
    bus.bios_readable = g_cpu.r[15] < kBiosEnd;
    bus.fetch_thumb = (g_cpu.cpsr & kCpsrT) != 0;
}

inline bool is_io(uint32_t address) { return (address & 0xFF000000u) == 0x04000000u; }

template <unsigned W> void bus_store(gba::GbaBus& bus, uint32_t address, uint32_t value) {
    if constexpr (W == 1) bus.write8(address, static_cast<uint8_t>(value));
    if constexpr (W == 2) bus.write16(address, static_cast<uint16_t>(value));
    if constexpr (W == 4) bus.write32(address, value);
}

// Work RAM and plain cartridge ROM: no side effect, no trace and no disturbance.
template <unsigned W> const uint8_t* plain_read_span(const gba::GbaBus& bus, uint32_t address) {
    if (const uint8_t* p = gba::work_ram_span(bus.ewram, bus.iwram, address, W)) return p;
    return bus.plain_rom_span<W>(address);
}

// A read of plain memory on the active bus, unless a hook may replace the value: false, and
// nothing done, where the full path answers.
template <unsigned W> [[gnu::always_inline]] inline bool plain_read(uint32_t address, uint32_t* value) {
    gba::GbaBus* bus = g_active_bus;
    if (!bus || g_runtime_bus_read_override) return false;
    const uint8_t* p = plain_read_span<W>(*bus, address);
    if (!p) return false;
    store_bios_access(*bus);
    *value = gba::le_load<W>(p);
    return true;
}

// A write straight into the array where nothing observes it (the bus counts video memory
// writes); the idle-loop sites see a disturbance. False, and nothing done, where the bus has
// more to do: an observer, the I/O registers, devices, or no array behind the address.
template <unsigned W> [[gnu::always_inline]] inline bool plain_store(gba::GbaBus& bus, uint32_t address,
                                                                    uint32_t value) {
    if (bus.observer) return false;
    uint8_t* p = bus.plain_store_span(address, W);
    if (!p) return false;
    gba::le_store<W>(p, value);
    ++g_machine.timing.idle_disturb_epoch;
    return true;
}

// A write outside the I/O registers that is no plain store: through the bus, and the idle-loop
// sites see a disturbance.
template <unsigned W> void store_through_bus(gba::GbaBus& bus, uint32_t address, uint32_t value) {
    bus_store<W>(bus, address, value);
    ++g_machine.timing.idle_disturb_epoch;
}

// A write to the I/O registers: straight to the bus's I/O block where no observer would see it
// first, else through the bus; the idle-loop sites see a disturbance either way.
template <unsigned W> void store_io(gba::GbaBus& bus, uint32_t address, uint32_t value) {
    if (bus.observer) return store_through_bus<W>(bus, address, value);
    const uint32_t offset = address - 0x04000000u;
    if (!bus.io.write_common<W>(offset, value)) bus.write_io<W>(offset, value);
    ++g_machine.timing.idle_disturb_epoch;
}

// A write outside the I/O registers on `bus`: a plain store where it is one, else through the
// bus. False, and nothing done, for the I/O registers.
template <unsigned W> [[gnu::always_inline]] inline bool write_outside_io(gba::GbaBus& bus, uint32_t address,
                                                                         uint32_t value) {
    if (is_io(address)) return false;
    if (!plain_store<W>(bus, address, value)) store_through_bus<W>(bus, address, value);
    return true;
}

}  // namespace kelvarune::bridged
