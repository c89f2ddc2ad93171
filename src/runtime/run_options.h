#pragma once
#include <cstdint>

namespace kelvarune {

// The game's fixed launch description, filled once by main and read-only afterwards.
struct RunOptions {
    const char* title;
    const char* expected_rom_sha1;
    uint32_t expected_rom_crc32;
};

}  // namespace kelvarune
