/*
 * Decides which save chip and size a game gets, and translates save types to and from text. One
 * table, kSaveTypes, holds the names, default and permitted sizes, and the lookups all search it.
 * resolve_save_configuration layers the three sources on a local result, checks the size against
 * the table and only then hands it out.
 */
#include "runtime/config/save_config.h"

#include "base/fail.h"
#include "base/text_parse.h"

namespace kelvarune {

namespace {

struct SaveTypeRow {
    gba::SaveType type;
    std::string_view text_name;  // empty: not nameable in text
    uint64_t default_size;
    uint64_t sizes[2];  // the permitted sizes; a single one is listed twice
    const char* sizes_text;
};

// EEPROM parts come as 4 Kbit (512 bytes) and 64 Kbit (8 KiB); every other chip has one size.
constexpr SaveTypeRow kSaveTypes[] = {
    {gba::SaveType::Unknown, "", 0, {0, 0}, "0"},
    {gba::SaveType::Sram, "sram", 32768, {32768, 32768}, "32768"},
    {gba::SaveType::Flash64, "flash512", 65536, {65536, 65536}, "65536"},
    {gba::SaveType::Flash128, "flash1m", 131072, {131072, 131072}, "131072"},
    {gba::SaveType::Eeprom, "eeprom", 8192, {512, 8192}, "512 or 8192"},
};

// Indexed by the value of SaveTypeSource, so the order must follow that enum.
constexpr const char* kSourceNames[] = {"rom-signature", "game-config", "environment"};

// Null for a type without a row; callers must handle that.
const SaveTypeRow* row_for(gba::SaveType type) {
    for (const SaveTypeRow& row : kSaveTypes) {
        if (row.type == type) return &row;
    }
    return nullptr;
}

}  // namespace

bool parse_save_type(std::string_view text, gba::SaveType* out) {
    if (!out) return false;
    const std::string lowered = lower_ascii(std::string(text));
    for (const SaveTypeRow& row : kSaveTypes) {
        // Skipping the unnamed row keeps an empty text from being read as Unknown.
        if (!row.text_name.empty() && row.text_name == lowered) {
            *out = row.type;
            return true;
        }
    }
    return false;
}

uint64_t default_save_size(gba::SaveType type) {
    const SaveTypeRow* row = row_for(type);
    return row ? row->default_size : 0;
}

// Unknown permits only size 0.
bool valid_save_size(gba::SaveType type, uint64_t size) {
    const SaveTypeRow* row = row_for(type);
    return row && (size == row->sizes[0] || size == row->sizes[1]);
}

const char* save_type_source_name(SaveTypeSource source) {
    // The unsigned index lets one comparison catch every value outside the table.
    const auto index = static_cast<uint32_t>(source);
    return index < std::size(kSourceNames) ? kSourceNames[index] : "unknown";
}

bool resolve_save_configuration(gba::SaveType detected, std::optional<gba::SaveType> configured,
                                uint64_t configured_size, const char* env_text, SaveConfiguration* out,
                                std::string* error) {
    if (!out) return fail(error, "save configuration output is null");
    SaveConfiguration result{detected, configured_size, SaveTypeSource::RomSignature};
    if (configured) {
        result.type = *configured;
        result.source = SaveTypeSource::GameConfig;
    }
    // Any non-null text must name a type, so an empty string fails here.
    if (env_text) {
        if (!parse_save_type(env_text, &result.type)) {
            return fail(error, std::string("unknown KELVARUNE_SAVE_TYPE=\"") + env_text +
                                   "\" (expected sram|eeprom|flash512|flash1m)");
        }
        result.source = SaveTypeSource::Environment;
    }
    // A configured size outlives a change of type: with 131072 configured and "sram" from the
    // environment, the check below fails, because SRAM permits only 32768. With size 0, EEPROM
    // gets 8192, and 512 has to be configured.
    if (result.size == 0) result.size = default_save_size(result.type);
    if (!valid_save_size(result.type, result.size)) {
        const SaveTypeRow* row = row_for(result.type);
        return fail(error, "save size " + std::to_string(result.size) + " is incompatible with " +
                               gba::save_type_name(result.type) + " (expected " +
                               (row ? row->sizes_text : "0") + ")");
    }
    *out = result;
    return true;
}

}  // namespace kelvarune
