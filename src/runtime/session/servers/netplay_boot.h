#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/config/save_config.h"

namespace gba {
class GbaBios;
}

namespace kelvarune {

// Everything an embedding host needs to run this ROM under its netplay session. The BIOS and the
// ROM bytes are borrowed from the session for the duration of the boot callback.
struct GbaNetplayBoot {
    const gba::GbaBios* bios = nullptr;
    const std::vector<uint8_t>* rom = nullptr;
    std::string rom_sha1;
    std::string title;
    std::string screen;
    SaveConfiguration save;
    std::filesystem::path save_path;
    std::filesystem::path executable_dir;
    std::filesystem::path rom_path;
    std::filesystem::path bios_path;
    int32_t scale = 0;
    int32_t fullscreen = 0;
    int32_t volume = 0;
    int32_t frame_limit = 0;
    // Linear filter, sharp filter, frames-per-second readout, affine filter.
    std::array<uint8_t, 4> display_flags{};
};

}  // namespace kelvarune
