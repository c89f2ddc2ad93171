#pragma once
// The BIOS calls the high-level BIOS answers. Each works on the context's R0-R3 and guest
// memory and returns the cycles the call costs.
#include <cstdint>

#include "gba/bios/bios_hle.h"

namespace gba::hle {

// Guest memory, halfwords and words aligned down first as for a guest access (the bus takes
// addresses as given).
inline uint32_t read8(const BiosHleContext& m, uint32_t address) { return m.memory.read8(address); }
inline uint32_t read16(const BiosHleContext& m, uint32_t address) { return m.memory.read16(address & ~1u); }
inline uint32_t read32(const BiosHleContext& m, uint32_t address) { return m.memory.read32(address & ~3u); }
inline void write8(const BiosHleContext& m, uint32_t address, uint32_t value) {
    m.memory.write8(address, static_cast<uint8_t>(value));
}
inline void write16(const BiosHleContext& m, uint32_t address, uint32_t value) {
    m.memory.write16(address & ~1u, static_cast<uint16_t>(value));
}
inline void write32(const BiosHleContext& m, uint32_t address, uint32_t value) {
    m.memory.write32(address & ~3u, value);
}

// The retail BIOS's answer to GetBiosChecksum.
constexpr uint32_t kRetailBiosChecksum = 0xBAAE187F;

uint32_t div(const BiosHleContext& m);
uint32_t div_arm(const BiosHleContext& m);
uint32_t square_root(const BiosHleContext& m);
uint32_t arctan(const BiosHleContext& m);
uint32_t arctan2(const BiosHleContext& m);
uint32_t get_bios_checksum(const BiosHleContext& m);
uint32_t midi_key_to_freq(const BiosHleContext& m);
uint32_t sound_bias(const BiosHleContext& m);

uint32_t cpu_set(const BiosHleContext& m);
uint32_t cpu_fast_set(const BiosHleContext& m);
uint32_t bit_unpack(const BiosHleContext& m);

uint32_t bg_affine_set(const BiosHleContext& m);
uint32_t obj_affine_set(const BiosHleContext& m);

uint32_t lz77_wram(const BiosHleContext& m);
uint32_t lz77_vram(const BiosHleContext& m);
uint32_t huffman(const BiosHleContext& m);
uint32_t rl_wram(const BiosHleContext& m);
uint32_t rl_vram(const BiosHleContext& m);
uint32_t diff8_wram(const BiosHleContext& m);
uint32_t diff8_vram(const BiosHleContext& m);
uint32_t diff16(const BiosHleContext& m);

}  // namespace gba::hle
