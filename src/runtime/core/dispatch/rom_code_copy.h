#pragma once
// Where bridged RAM code came from: a routine the game copied out of the cartridge, found by its
// bytes, so that the miss report can propose the [[code_copy]] that translates it.
#include <cstdint>
#include <optional>

#include "runtime/core/runtime_machine.h"

namespace gba {
class GbaBus;
}

namespace kelvarune {

// The longest stretch of work RAM around pc whose bytes equal a stretch of the ROM at the same
// alignment, when the bytes at pc appear in the ROM; zero units at either end are left out, as
// cleared memory beside a copy matches any padding.
std::optional<RomCodeCopy> find_rom_code_copy(const gba::GbaBus& bus, uint32_t pc, bool thumb);

// At the first miss at pc in work RAM: remembers the copy pc lies in, unless one already holds it.
void note_rom_code_copy(const gba::GbaBus& bus, uint32_t pc, bool thumb);

}  // namespace kelvarune
