/*
 * Serves CPU reads and writes from a map of single bytes and appends each access to the log in the
 * order it happens. The poke and peek calls use the same bytes but bypass the log.
 */
#include "support/machine/recording_bus.h"

namespace kvtest {

uint32_t RecordingBus::load(uint32_t addr, uint8_t width) const {
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i) {
        // Uses find, not the index operator, so that reading an unwritten address adds no entry.
        const auto it = bytes_.find(addr + i);
        if (it != bytes_.end()) value |= uint32_t{it->second} << (8 * i);
    }
    return value;
}

void RecordingBus::store(uint32_t addr, uint8_t width, uint32_t value) {
    // Lowest byte first: storing 0x11223344 at 0x100 puts 0x44 there and 0x11 at 0x103.
    for (uint32_t i = 0; i < width; ++i) bytes_[addr + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint8_t RecordingBus::read8(uint32_t addr) {
    const uint32_t value = load(addr, 1);
    log.push_back({false, addr, 1, value});
    return static_cast<uint8_t>(value);
}

uint16_t RecordingBus::read16(uint32_t addr) {
    // Addresses are neither aligned nor mirrored, so the log shows exactly what the CPU put out.
    const uint32_t value = load(addr, 2);
    log.push_back({false, addr, 2, value});
    return static_cast<uint16_t>(value);
}

uint32_t RecordingBus::read32(uint32_t addr) {
    const uint32_t value = load(addr, 4);
    log.push_back({false, addr, 4, value});
    return value;
}

void RecordingBus::write8(uint32_t addr, uint8_t value) {
    store(addr, 1, value);
    log.push_back({true, addr, 1, value});
}

void RecordingBus::write16(uint32_t addr, uint16_t value) {
    store(addr, 2, value);
    log.push_back({true, addr, 2, value});
}

void RecordingBus::write32(uint32_t addr, uint32_t value) {
    store(addr, 4, value);
    log.push_back({true, addr, 4, value});
}

void RecordingBus::poke32(uint32_t addr, uint32_t value) { store(addr, 4, value); }

uint32_t RecordingBus::peek32(uint32_t addr) const { return load(addr, 4); }

}  // namespace kvtest
