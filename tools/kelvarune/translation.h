#pragma once
// What the translator finds in one code image: the functions to translate with their C names.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/recompiler/function_records.h"

namespace kvtool {

struct NamedFunction {
    kelvarune::Function function;
    std::string name;
};

struct CodeImage {
    std::vector<uint8_t> bytes;
    uint32_t base = 0;
    std::vector<NamedFunction> functions;  // ascending by (entry, mode)
};

// The cartridge at 0x08000000, found from its start vector; names carry the game's gf_ prefix.
CodeImage find_game_functions(std::vector<uint8_t> rom);
// The BIOS at 0, found from its exception vectors.
CodeImage find_bios_functions(std::vector<uint8_t> bios);

}  // namespace kvtool
