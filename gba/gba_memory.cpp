#include "gba/gba_memory.h"

namespace gba {

namespace {

constexpr const char* kRegionNames[] = {"BIOS", "EWRAM", "IWRAM", "IO",      "PAL",    "VRAM",
                                        "OAM",  "ROM",   "SAVE",  "OPENBUS", "UNKNOWN"};

}  // namespace

const char* region_name(Region region) {
    const auto index = static_cast<uint8_t>(region);
    return index < sizeof(kRegionNames) / sizeof(kRegionNames[0]) ? kRegionNames[index] : "??";
}

Region classify(uint32_t address) {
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

uint32_t resolve_offset(uint32_t address, Region region) {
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

}  // namespace gba
