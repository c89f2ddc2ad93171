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

}  // namespace gba
