#pragma once
// The translator's inputs: the ROM named by the [rom] section of game.toml, checked against the
// digest given there, and the BIOS image.
#include <cstdint>
#include <string>
#include <vector>

namespace kvtool {

struct Inputs {
    std::vector<uint8_t> rom;
    std::string rom_sha1;  // lower-case hex, as checked
    uint32_t rom_crc32 = 0;
    std::vector<uint8_t> bios;
};

bool load_inputs(const std::string& config_path, const std::string& bios_path, Inputs* out, std::string* error);

}  // namespace kvtool
