#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gba/cart/gba_rom_header.h"

namespace kelvarune {

enum class SaveTypeSource : uint32_t {
    RomSignature = 0,
    GameConfig = 1,
    Environment = 2,
};

struct SaveConfiguration {
    gba::SaveType type = gba::SaveType::Unknown;
    uint64_t size = 0;
    SaveTypeSource source = SaveTypeSource::RomSignature;
};

// "sram", "eeprom", "flash512" or "flash1m" in any case; `out` is untouched otherwise.
bool parse_save_type(std::string_view text, gba::SaveType* out);
uint64_t default_save_size(gba::SaveType type);
bool valid_save_size(gba::SaveType type, uint64_t size);
const char* save_type_source_name(SaveTypeSource source);

// Detected type, then the configured one, then KELVARUNE_SAVE_TYPE (`env_text`, null when unset);
// a configured size of 0 means the winning type's default. `out` is untouched on failure.
bool resolve_save_configuration(gba::SaveType detected, std::optional<gba::SaveType> configured,
                                uint64_t configured_size, const char* env_text, SaveConfiguration* out,
                                std::string* error);

}  // namespace kelvarune
