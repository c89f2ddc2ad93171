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

const char* region_name(Region region);
Region classify(uint32_t address);
uint32_t resolve_offset(uint32_t address, Region region);

// A guest bus that also accounts for accesses no memory or device answers.
class MemoryBus : public armv4t::Bus {
public:
    virtual void log_unmapped(uint32_t address, uint32_t value, bool write, uint8_t width) = 0;
};

}  // namespace gba
