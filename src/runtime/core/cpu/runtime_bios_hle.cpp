#include "runtime/core/cpu/runtime_bios_hle.h"

#include "runtime/runtime_arm.h"

namespace kelvarune {

namespace {

class BridgedMemory final : public armv4t::Bus {
public:
    uint8_t read8(uint32_t addr) override { return static_cast<uint8_t>(bus_read_u8(addr)); }
    uint16_t read16(uint32_t addr) override { return static_cast<uint16_t>(bus_read_u16(addr)); }
    uint32_t read32(uint32_t addr) override { return bus_read_u32(addr); }
    void write8(uint32_t addr, uint8_t value) override { bus_write_u8(addr, value); }
    void write16(uint32_t addr, uint16_t value) override { bus_write_u16(addr, value); }
    void write32(uint32_t addr, uint32_t value) override { bus_write_u32(addr, value); }
};

BridgedMemory g_bridged_memory;

}  // namespace

gba::BiosHleContext bios_hle_context() { return {g_cpu, g_bridged_memory, runtime_tick}; }

int bios_hle_hook(uint32_t number) { return gba::bios_hle_swi(number, bios_hle_context()) ? 1 : 0; }

void set_bios_hle_mode(gba::BiosHleMode mode) {
    gba::bios_hle_set_mode(mode);
    g_bios_hle_hook = mode == gba::BiosHleMode::kHle ? bios_hle_hook : nullptr;
}

}  // namespace kelvarune
