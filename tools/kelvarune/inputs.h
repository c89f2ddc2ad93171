#pragma once
// The translator's inputs: the ROM named by the [rom] section of game.toml, checked against the
// digest given there, the lists that guide its translation, and the BIOS image.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kelvarune/config_lists.h"

namespace kvtool {

struct Inputs {
    std::vector<uint8_t> rom;
    std::string rom_sha1;  // lower-case hex, as checked
    uint32_t rom_crc32 = 0;
    std::vector<uint8_t> bios;
    TranslationLists lists;  // the function, jump-table and code-copy lists of game.toml
};

bool load_inputs(const std::string& config_path, const std::string& bios_path, Inputs* out, std::string* error);

}  // namespace kvtool
