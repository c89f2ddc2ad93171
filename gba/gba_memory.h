#pragma once
#include <cstdint>

#include "armv4t/bus.h"

namespace gba {

// The bus regions of the console's address space, decided by the top address byte.
enum class Region : uint8_t {
    Bios = 0,
    Ewram = 1,
    Iwram = 2,
    Io = 3,
    Pal = 4,
    Vram = 5,
    Oam = 6,
    Rom = 7,
    Save = 8,
    OpenBus = 9,
    // Never produced by `classify`; routed like OpenBus.
    Unknown = 10,
};

constexpr uint32_t kBiosSize = 0x4000;
constexpr uint32_t kEwramSize = 0x40000;
constexpr uint32_t kIwramSize = 0x8000;
constexpr uint32_t kPaletteSize = 0x400;
constexpr uint32_t kVramSize = 0x18000;
constexpr uint32_t kOamSize = 0x400;

// The bytes [address, address + length) of work RAM as one span of its array: null outside work
// RAM, for an empty or missing array, and where the range wraps past the array's end.
inline const uint8_t* work_ram_span(const uint8_t* ewram, const uint8_t* iwram, uint32_t address, uint32_t length) {
    const uint32_t top = address >> 24;
    if (top != 0x02 && top != 0x03) return nullptr;
    const uint32_t size = top == 0x02 ? kEwramSize : kIwramSize;
    const uint8_t* ram = top == 0x02 ? ewram : iwram;
    const uint32_t offset = address & (size - 1);
    if (!ram || length == 0 || uint64_t{offset} + length > size) return nullptr;
    return ram + offset;
}

const char* region_name(Region region);
// Inline: every bus access asks both.
inline Region classify(uint32_t address) {
    switch (address >> 24) {
    case 0x00: return address < kBiosSize ? Region::Bios : Region::OpenBus;
    case 0x02: return Region::Ewram;
    case 0x03: return Region::Iwram;
    case 0x04: return Region::Io;
    case 0x05: return Region::Pal;
    case 0x06: return Region::Vram;
    case 0x07: return Region::Oam;
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: return Region::Rom;
    case 0x0E: case 0x0F: return Region::Save;
    default: return Region::OpenBus;
    }
}

inline uint32_t resolve_offset(uint32_t address, Region region) {
    switch (region) {
    case Region::Bios: return address;
    case Region::Ewram: return address & (kEwramSize - 1);
    case Region::Iwram: return address & (kIwramSize - 1);
    case Region::Io: return address - 0x04000000;
    case Region::Pal: return address & (kPaletteSize - 1);
    // The 96 KiB of video RAM sit in a 128 KiB mirror window.
    case Region::Vram: return address & 0x1FFFF;
    case Region::Oam: return address & (kOamSize - 1);
    case Region::Rom: return address & 0x1FFFFFF;
    case Region::Save: return address - 0x0E000000;
    default: return 0;
    }
}

// A guest bus that also accounts for accesses no memory or device answers.
class MemoryBus : public armv4t::Bus {
public:
    virtual void log_unmapped(uint32_t address, uint32_t value, bool write, uint8_t width) = 0;
};

}  // namespace gba
