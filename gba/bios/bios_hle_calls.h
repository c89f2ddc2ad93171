#pragma once
// The BIOS calls the high-level BIOS answers. Each works on g_cpu's R0-R3 and guest memory and
// returns the cycles the call costs.
#include <cstdint>

#include "runtime/runtime_arm.h"

namespace gba::hle {

// Guest memory through the bridge, halfwords and words aligned down first as for a guest
// access (the bus takes addresses as given).
inline uint32_t read8(uint32_t address) { return bus_read_u8(address); }
inline uint32_t read16(uint32_t address) { return bus_read_u16(address & ~1u); }
inline uint32_t read32(uint32_t address) { return bus_read_u32(address & ~3u); }
inline void write8(uint32_t address, uint32_t value) { bus_write_u8(address, static_cast<uint8_t>(value)); }
inline void write16(uint32_t address, uint32_t value) { bus_write_u16(address & ~1u, static_cast<uint16_t>(value)); }
inline void write32(uint32_t address, uint32_t value) { bus_write_u32(address & ~3u, value); }

// The retail BIOS's answer to GetBiosChecksum.
constexpr uint32_t kRetailBiosChecksum = 0xBAAE187F;

uint32_t div();
uint32_t div_arm();
uint32_t square_root();
uint32_t arctan();
uint32_t arctan2();
uint32_t get_bios_checksum();
uint32_t midi_key_to_freq();
uint32_t sound_bias();

uint32_t cpu_set();
uint32_t cpu_fast_set();
uint32_t bit_unpack();

uint32_t bg_affine_set();
uint32_t obj_affine_set();

uint32_t lz77_wram();
uint32_t lz77_vram();
uint32_t huffman();
uint32_t rl_wram();
uint32_t rl_vram();
uint32_t diff8_wram();
uint32_t diff8_vram();
uint32_t diff16();

}  // namespace gba::hle
