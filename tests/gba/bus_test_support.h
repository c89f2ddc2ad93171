#pragma once
// Small machines for the bus tests: a bus on the heap, a patterned BIOS and cartridge image,
// and register sequences the tests share.
#include <cstdint>
#include <memory>
#include <vector>

#include "gba/bios/gba_bios.h"
#include "gba/bus/gba_bus.h"

namespace bustest {

// Byte i of the image is (i * 7 + i / 256) & 0xFF, so neighbouring halfwords always differ.
inline uint8_t pattern_byte(uint64_t i) { return static_cast<uint8_t>(i * 7 + i / 256); }

inline std::vector<uint8_t> patterned(uint64_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint64_t i = 0; i < size; ++i) bytes[i] = pattern_byte(i);
    return bytes;
}

inline uint32_t le(const std::vector<uint8_t>& bytes, uint64_t at, unsigned width) {
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return v;
}

// A BIOS that holds 0xB0 + offset pattern without reading a file.
inline std::unique_ptr<gba::GbaBios> patterned_bios() {
    auto bios = std::make_unique<gba::GbaBios>();
    for (uint32_t i = 0; i < gba::GbaBios::kSize; ++i) bios->image[i] = static_cast<uint8_t>(0xB0 + i);
    bios->loaded = true;
    return bios;
}

// A 48 MiB patterned image whose game code starts with 'M': a cartridge behind the bank
// mapper. Made once per process; machines borrow it.
inline const std::vector<uint8_t>& mapper_image() {
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> bytes = patterned(48u << 20);
        bytes[0xAC] = 'M';
        return bytes;
    }();
    return image;
}

// A store of `width` bytes (1, 2 or 4) to anything with write8/16/32, cut to that width.
template <typename Target>
void write_sized(Target& target, uint32_t address, unsigned width, uint32_t value) {
    if (width == 1) target.write8(address, static_cast<uint8_t>(value));
    if (width == 2) target.write16(address, static_cast<uint16_t>(value));
    if (width == 4) target.write32(address, value);
}

// The bank mapper's register sequence: source, destination and length, then the command.
template <typename Target>
void matrix_command(Target& target, uint32_t command, uint32_t source, uint32_t dest, uint32_t length) {
    target.write32(0x08800104, source);
    target.write32(0x08800108, dest);
    target.write32(0x0880010C, length);
    target.write32(0x08800100, command);
}

struct Machine {
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::vector<uint8_t> rom;

    // Maps `image` into the cartridge space the way the session does.
    void insert(std::vector<uint8_t> image) {
        rom = std::move(image);
        map(rom);
    }
    // The same without a copy; `image` must outlive the machine.
    void map(const std::vector<uint8_t>& image) {
        bus->rom = image.data();
        bus->rom_size = image.size();
        bus->matrix.configure(image.data(), image.size());
    }
};

}  // namespace bustest
