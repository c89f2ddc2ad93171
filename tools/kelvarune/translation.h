#pragma once
// What the translator finds in one code image: the functions to translate with their C names,
// and the routines that the game copies into work RAM, translated as native-RAM templates.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/recompiler/function_records.h"
#include "tools/kelvarune/config_lists.h"

namespace kvtool {

struct NamedFunction {
    kelvarune::Function function;
    std::string name;
};

// A routine copied to RAM: matched by its bytes wherever the game puts it. Its function is moved
// to the nominal base 0x03000000, at which the dispatcher numbers a template's resume points.
struct NativeRamTemplate {
    struct Key {
        uint64_t key;     // (opcode << 1) | thumb, or (opcode >> 12) << 13 for a live immediate
        uint32_t offset;  // bytes from the start of the routine
    };
    NamedFunction function;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> mask;  // empty: every bit must match
    std::vector<Key> keys;      // one per instruction, in address order
};

struct CodeImage {
    std::vector<uint8_t> bytes;
    uint32_t base = 0;
    std::vector<NamedFunction> functions;  // ascending by (entry, mode)
    std::vector<NativeRamTemplate> templates;
    std::vector<std::string> notes;  // what was left to run-time translation, and why
};

constexpr uint32_t kTemplateNominalBase = 0x03000000;
constexpr uint32_t kTemplateMaxLength = 64;

// The cartridge at 0x08000000, found from its start vector and the lists of game.toml; names
// carry the game's gf_ prefix. An entry of the lists that does not fit the ROM fails with a
// message naming it.
bool find_game_functions(std::vector<uint8_t> rom, const TranslationLists& lists, CodeImage* out, std::string* error);
CodeImage find_game_functions(std::vector<uint8_t> rom);
// The BIOS at 0, found from its exception vectors. The retail BIOS's known routines get their
// fixed names; in any BIOS the bodies that the reset, SWI and IRQ vectors branch to are named.
CodeImage find_bios_functions(std::vector<uint8_t> bios);

}  // namespace kvtool
