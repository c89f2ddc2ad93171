#pragma once
#include <cstdint>
#include <string>

namespace gba {

// Save chip kinds, in the order the session's save configuration and its files number them.
enum class SaveType : uint32_t {
    Unknown = 0,
    Sram = 1,
    Flash64 = 2,
    Flash128 = 3,
    Eeprom = 4,
};

const char* save_type_name(SaveType type);

// The decoded 192-byte cartridge header with its verdict and the detected save chip.
struct RomHeader {
    uint32_t entry_word = 0;
    uint32_t entry_target = 0;
    bool entry_is_branch = false;
    std::string title;
    std::string game_code;
    std::string maker_code;
    uint8_t fixed_byte = 0;
    uint8_t unit_code = 0;
    uint8_t version = 0;
    uint8_t complement = 0;
    uint8_t computed_complement = 0;
    bool complement_ok = false;
    bool logo_plausible = false;
    SaveType save_type = SaveType::Unknown;
    uint32_t save_signature_offset = 0;
    std::string save_signature;
    bool valid = false;
    std::string error;
};

RomHeader parse_rom(const uint8_t* image, uint64_t size);

// The largest cartridge image a session maps.
inline constexpr uint64_t kRomImageMaxSize = 64ull << 20;

// Scans 4-byte-aligned offsets for the save library's identification strings; the first match
// in image order wins. The outputs may be null and are left alone when nothing is found.
SaveType detect_save_type(const uint8_t* image, uint64_t size, uint32_t* offset_out, std::string* text_out);

}  // namespace gba
