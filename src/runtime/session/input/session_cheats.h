#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace gba {
class GbaBus;
}

namespace kelvarune {

// A RAM value held by force: written at every frame start into EWRAM or IWRAM.
struct Cheat {
    uint8_t* target = nullptr;  // first byte, inside the bus's EWRAM or IWRAM array
    uint32_t bytes = 0;         // 1, 2 or 4
    uint32_t value = 0;
};

// "ADDRESS:BITS:VALUE" entries (hexadecimal, decimal 8/16/32, hexadecimal) separated by ';'.
// Malformed entries and ranges outside EWRAM 0x02000000-0x0203FFFF or IWRAM 0x03000000-0x03007FFF
// (mirrors included) are skipped with a message; the count line closes the list.
std::vector<Cheat> parse_cheats(std::string_view list, gba::GbaBus& bus);

// Little-endian, in list order, so a later cheat on the same bytes wins.
void write_cheats(const std::vector<Cheat>& cheats);

}  // namespace kelvarune
