/*
 * Tests how the save type and size are settled. A type may come from a signature in the ROM image,
 * from the game's config or from an environment text, and the later of these wins over the
 * earlier. The size is then checked against the winning type, with 0 standing for that type's
 * default. resolve_save_configuration reports the type, the size and the source of the decision,
 * or fails with a message and leaves its output as it was. The small helpers it shares rules with
 * are checked on their own at the end.
 */
#include "runtime/config/save_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using gba::SaveType;
using kelvarune::SaveConfiguration;
using kelvarune::SaveTypeSource;

namespace {

// An image with the save library's identification string at a word-aligned offset.
std::vector<uint8_t> image_with(const char* signature) {
    // The 0xFF filling holds no text that could pass for another signature. The string is copied
    // without its ending zero.
    std::vector<uint8_t> image(0x400, 0xFF);
    std::memcpy(image.data() + 0x200, signature, std::strlen(signature));
    return image;
}

SaveType detect(const std::vector<uint8_t>& image) {
    // The last two pointers are optional outputs that these tests do not need.
    return gba::detect_save_type(image.data(), image.size(), nullptr, nullptr);
}

}  // namespace

TEST(SaveConfig, HeaderDetectedTypesGetTheirDefaultSizes) {
    // The plain FLASH_V signature means the same 64 KB part as FLASH512_V. An image without a
    // known signature is no failure: it resolves to Unknown with size 0.
    const struct {
        const char* signature;
        SaveType type;
        uint64_t size;
        const char* name;
    } cases[] = {
        {"EEPROM_V124", SaveType::Eeprom, 8192, "EEPROM"},
        {"SRAM_V113", SaveType::Sram, 32768, "SRAM"},
        {"FLASH1M_V103", SaveType::Flash128, 131072, "Flash 128KB (1 Mbit)"},
        {"FLASH512_V131", SaveType::Flash64, 65536, "Flash 64KB (512 Kbit)"},
        {"FLASH_V126", SaveType::Flash64, 65536, "Flash 64KB (512 Kbit)"},
        {"NOTHING", SaveType::Unknown, 0, "unknown"},
    };
    for (const auto& c : cases) {
        const SaveType detected = detect(image_with(c.signature));
        EXPECT_EQ(detected, c.type) << c.signature;
        SaveConfiguration out{};
        std::string error;
        // Nothing configured, size 0 and a null text for an unset variable leave the decision to
        // the detected type.
        ASSERT_TRUE(kelvarune::resolve_save_configuration(detected, std::nullopt, 0, nullptr, &out, &error))
            << c.signature << ": " << error;
        EXPECT_EQ(out.type, c.type);
        EXPECT_EQ(out.size, c.size) << c.signature;
        EXPECT_EQ(out.source, SaveTypeSource::RomSignature);
        EXPECT_STREQ(gba::save_type_name(out.type), c.name);
    }
}

TEST(SaveConfig, ConfiguredAndEnvironmentOverrides) {
    // Type and size are settled apart: in the second row the type is still the detected one
    // although the config gives the size, so the source stays RomSignature. EEPROM has two valid
    // sizes, 512 and 8192, and the default is the larger.
    const struct {
        SaveType detected;
        std::optional<SaveType> configured;
        uint64_t size;
        const char* env;
        SaveType type;
        uint64_t resolved_size;
        SaveTypeSource source;
    } cases[] = {
        {SaveType::Sram, SaveType::Eeprom, 0, nullptr, SaveType::Eeprom, 8192, SaveTypeSource::GameConfig},
        {SaveType::Eeprom, std::nullopt, 512, nullptr, SaveType::Eeprom, 512, SaveTypeSource::RomSignature},
        {SaveType::Sram, SaveType::Eeprom, 512, nullptr, SaveType::Eeprom, 512, SaveTypeSource::GameConfig},
        {SaveType::Unknown, SaveType::Flash64, 65536, nullptr, SaveType::Flash64, 65536, SaveTypeSource::GameConfig},
        {SaveType::Sram, std::nullopt, 0, "FLASH1M", SaveType::Flash128, 131072, SaveTypeSource::Environment},
        {SaveType::Sram, SaveType::Eeprom, 0, "sram", SaveType::Sram, 32768, SaveTypeSource::Environment},
        {SaveType::Unknown, std::nullopt, 0, "Flash512", SaveType::Flash64, 65536, SaveTypeSource::Environment},
        {SaveType::Unknown, std::nullopt, 8192, "eeprom", SaveType::Eeprom, 8192, SaveTypeSource::Environment},
    };
    for (const auto& c : cases) {
        SaveConfiguration out{};
        std::string error;
        ASSERT_TRUE(kelvarune::resolve_save_configuration(c.detected, c.configured, c.size, c.env, &out, &error))
            << error;
        EXPECT_EQ(out.type, c.type) << error;
        EXPECT_EQ(out.size, c.resolved_size);
        EXPECT_EQ(out.source, c.source);
    }
}

TEST(SaveConfig, RefusalsLeaveTheResultUntouched) {
    // The size is checked against the type that wins, not the one it was written for: 32768 suits
    // the configured SRAM, but the environment asks for flash1m, so 131072 is expected. An empty
    // environment text is an error, while a null one means unset. A type outside the enum is
    // refused even with size 0, where Unknown would pass.
    const struct {
        SaveType detected;
        std::optional<SaveType> configured;
        uint64_t size;
        const char* env;
        const char* message;
    } cases[] = {
        {SaveType::Sram, std::nullopt, 512, nullptr, "save size 512 is incompatible with SRAM (expected 32768)"},
        {SaveType::Unknown, std::nullopt, 4096, nullptr, "save size 4096 is incompatible with unknown (expected 0)"},
        {SaveType::Unknown, SaveType::Sram, 32768, "flash1m",
         "save size 32768 is incompatible with Flash 128KB (1 Mbit) (expected 131072)"},
        {SaveType::Eeprom, std::nullopt, 4096, nullptr, "save size 4096 is incompatible with EEPROM (expected 512 or 8192)"},
        {SaveType::Flash64, std::nullopt, 131072, nullptr,
         "save size 131072 is incompatible with Flash 64KB (512 Kbit) (expected 65536)"},
        {SaveType::Sram, std::nullopt, 65536, "flash1m",
         "save size 65536 is incompatible with Flash 128KB (1 Mbit) (expected 131072)"},
        {static_cast<SaveType>(7), std::nullopt, 0, nullptr, "save size 0 is incompatible with ? (expected 0)"},
        {SaveType::Sram, std::nullopt, 0, "flash",
         "unknown KELVARUNE_SAVE_TYPE=\"flash\" (expected sram|eeprom|flash512|flash1m)"},
        {SaveType::Sram, std::nullopt, 0, "", "unknown KELVARUNE_SAVE_TYPE=\"\" (expected sram|eeprom|flash512|flash1m)"},
        {SaveType::Sram, std::nullopt, 0, " sram",
         "unknown KELVARUNE_SAVE_TYPE=\" sram\" (expected sram|eeprom|flash512|flash1m)"},
    };
    for (const auto& c : cases) {
        // Size 77 fits no save type, so a result written before the checks had finished would be
        // noticed.
        SaveConfiguration out{SaveType::Eeprom, 77, SaveTypeSource::GameConfig};
        std::string error;
        EXPECT_FALSE(kelvarune::resolve_save_configuration(c.detected, c.configured, c.size, c.env, &out, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(out.type, SaveType::Eeprom);
        EXPECT_EQ(out.size, 77u);
        EXPECT_EQ(out.source, SaveTypeSource::GameConfig);
        // The error pointer may be null; the refusal is then the return value alone.
        EXPECT_FALSE(kelvarune::resolve_save_configuration(c.detected, c.configured, c.size, c.env, &out, nullptr));
    }
    std::string error;
    // A missing output is an error even though SRAM with its default size would resolve.
    EXPECT_FALSE(kelvarune::resolve_save_configuration(SaveType::Sram, std::nullopt, 0, nullptr, nullptr, &error));
    EXPECT_EQ(error, "save configuration output is null");
}

TEST(SaveConfig, NamesSizesAndSources) {
    SaveType type = SaveType::Unknown;
    EXPECT_TRUE(kelvarune::parse_save_type("FLASH1M", &type));
    EXPECT_EQ(type, SaveType::Flash128);
    EXPECT_TRUE(kelvarune::parse_save_type("eEpRoM", &type));
    EXPECT_EQ(type, SaveType::Eeprom);
    for (const char* text : {"", "flash", "sram ", "unknown", "none", "flash1m\n"}) {
        // Set again for each text, so a failed parse that changed the type would show. The texts
        // have to match in full: a trailing blank or newline is enough to fail.
        type = SaveType::Sram;
        EXPECT_FALSE(kelvarune::parse_save_type(text, &type)) << text;
        EXPECT_EQ(type, SaveType::Sram);
    }
    // A known name still fails when there is nowhere to store the result.
    EXPECT_FALSE(kelvarune::parse_save_type("sram", nullptr));

    EXPECT_EQ(kelvarune::default_save_size(SaveType::Unknown), 0u);
    EXPECT_EQ(kelvarune::default_save_size(static_cast<SaveType>(5)), 0u);
    // Unknown accepts 0, its own default. The number 5 has the same default but is no valid type,
    // so no size suits it.
    EXPECT_TRUE(kelvarune::valid_save_size(SaveType::Unknown, 0));
    EXPECT_FALSE(kelvarune::valid_save_size(SaveType::Unknown, 512));
    EXPECT_FALSE(kelvarune::valid_save_size(static_cast<SaveType>(5), 0));
    EXPECT_TRUE(kelvarune::valid_save_size(SaveType::Eeprom, 512));
    EXPECT_TRUE(kelvarune::valid_save_size(SaveType::Eeprom, 8192));
    // Zero stands for the default in resolve_save_configuration, but here it is taken literally
    // and fits neither EEPROM nor SRAM.
    EXPECT_FALSE(kelvarune::valid_save_size(SaveType::Eeprom, 0));
    EXPECT_FALSE(kelvarune::valid_save_size(SaveType::Sram, 0));

    EXPECT_STREQ(kelvarune::save_type_source_name(SaveTypeSource::RomSignature), "rom-signature");
    EXPECT_STREQ(kelvarune::save_type_source_name(SaveTypeSource::GameConfig), "game-config");
    EXPECT_STREQ(kelvarune::save_type_source_name(SaveTypeSource::Environment), "environment");
    // A value outside the enum gets a printable name, so a message can use the result without
    // checking it first.
    EXPECT_STREQ(kelvarune::save_type_source_name(static_cast<SaveTypeSource>(7)), "unknown");
}
