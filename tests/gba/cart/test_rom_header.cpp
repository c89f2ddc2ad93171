/*
 * Checks how a GBA ROM header is parsed and how the save type is found from library strings in the
 * image. The tests start from a header that passes, change the bytes under test and compare the
 * parsed fields, the verdict and its message. The verdict rests on image size, entry branch, fixed
 * byte and unit code; checksum, logo and save type are reported alongside it. The last test runs
 * the same parser over real test ROMs.
 */
#include "gba/cart/gba_rom_header.h"

#include "support/files/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A header that passes every check: B to 0x080000C0, fixed byte, unit code, a non-blank logo.
std::vector<uint8_t> good_header(size_t size = 0xC0) {
    std::vector<uint8_t> image(size, 0);
    const uint8_t entry[] = {0x2E, 0x00, 0x00, 0xEA};
    std::memcpy(image.data(), entry, 4);
    // The ramp from 0x04 to 0x9F contains neither 0x00 nor 0xFF, the two values the logo check
    // counts.
    for (size_t i = 0x04; i < 0xA0; ++i) image[i] = static_cast<uint8_t>(i);
    std::memcpy(image.data() + 0xA0, "THORN TEST", 10);
    std::memcpy(image.data() + 0xAC, "BTVE", 4);
    std::memcpy(image.data() + 0xB0, "01", 2);
    image[0xB2] = 0x96;
    image[0xBC] = 3;
    return image;
}

// Stores the word little-endian, as the ARM core reads it.
void put32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Copies without the terminator and without a bounds check; the bytes behind the text stay as they
// were.
void put_text(std::vector<uint8_t>& image, size_t at, const char* text) {
    std::memcpy(image.data() + at, text, std::strlen(text));
}

}  // namespace

TEST(RomHeader, TooSmall) {
    // The buffer is a full 0xC0 bytes, so the refusal comes from the size argument alone. Fields
    // stay at their defaults when parsing stops this early.
    const std::vector<uint8_t> image = good_header(0xBF + 1);
    for (uint64_t size : {uint64_t{0}, uint64_t{0xBF}}) {
        const gba::RomHeader h = gba::parse_rom(image.data(), size);
        EXPECT_FALSE(h.valid);
        EXPECT_EQ(h.error, "rom smaller than header (need at least 0xC0 bytes)");
        EXPECT_EQ(h.entry_word, 0u);
        EXPECT_TRUE(h.title.empty());
    }
    EXPECT_EQ(gba::parse_rom(nullptr, 0x1000).error, "rom smaller than header (need at least 0xC0 bytes)");
}

TEST(RomHeader, FieldsOfAGoodHeader) {
    const std::vector<uint8_t> image = good_header();
    const gba::RomHeader h = gba::parse_rom(image.data(), image.size());
    EXPECT_TRUE(h.valid);
    EXPECT_TRUE(h.error.empty());
    EXPECT_EQ(h.entry_word, 0xEA00002Eu);
    EXPECT_TRUE(h.entry_is_branch);
    EXPECT_EQ(h.entry_target, 0x080000C0u);
    EXPECT_EQ(h.title, "THORN TEST");
    EXPECT_EQ(h.game_code, "BTVE");
    EXPECT_EQ(h.maker_code, "01");
    EXPECT_EQ(h.fixed_byte, 0x96);
    EXPECT_EQ(h.unit_code, 0);
    EXPECT_EQ(h.version, 3);
    EXPECT_TRUE(h.logo_plausible);
    EXPECT_EQ(h.save_type, gba::SaveType::Unknown);
    // The stored complement is 0 here; the computed one follows the formula.
    unsigned sum = 0;
    for (size_t i = 0xA0; i <= 0xBC; ++i) sum += image[i];
    EXPECT_EQ(h.computed_complement, static_cast<uint8_t>(-(static_cast<int>(sum) + 0x19)));
    // A wrong complement doesn't make the header invalid: `valid` is true above with the same
    // bytes.
    EXPECT_FALSE(h.complement_ok);
    std::vector<uint8_t> fixed = image;
    // Byte 0xBD lies outside the summed range 0xA0 to 0xBC, so storing the result doesn't change
    // what is computed next time.
    fixed[0xBD] = h.computed_complement;
    EXPECT_TRUE(gba::parse_rom(fixed.data(), fixed.size()).complement_ok);
}

TEST(RomHeader, EntryWords) {
    struct Case {
        uint32_t word;
        bool branch;
        uint32_t target;
    };
    // The target is 0x08000000 + 8 + 4 times the signed 24-bit offset, the 8 being the ARM
    // pipeline's lead. 0x2E gives 0xB8 + 8 = 0xC0, and 0xFFFFFE is -2, which branches to itself.
    // 0x7FFFFF and 0x800000 are the two extremes; both land away from the image start and still
    // count as valid. 0x0A00002E is a branch too, but a conditional one, so it is refused.
    const Case cases[] = {
        {0xEA00002E, true, 0x080000C0},  {0xEB00002E, true, 0x080000C0},  // BL counts too
        {0xEAFFFFFE, true, 0x08000000},  {0xEA7FFFFF, true, 0x0A000004},  {0xEA800000, true, 0x06000008},
        {0xE3A00000, false, 0},          {0x0A00002E, false, 0},          {0xEE00002E, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = good_header();
        put32(image, 0, c.word);
        const gba::RomHeader h = gba::parse_rom(image.data(), image.size());
        EXPECT_EQ(h.entry_is_branch, c.branch) << std::hex << c.word;
        EXPECT_EQ(h.entry_target, c.target) << std::hex << c.word;
        EXPECT_EQ(h.valid, c.branch) << std::hex << c.word;
    }
}

TEST(RomHeader, VerdictOrder) {
    struct Case {
        uint32_t entry;
        uint8_t fixed;
        uint8_t unit;
        const char* error;
    };
    // Each row repairs one more field than the row before, so the message shows which check comes
    // first when several fail.
    const Case cases[] = {
        {0xE3A00000, 0x00, 1, "entry word is not an ARM B/BL"},
        {0xEA00002E, 0x00, 1, "fixed byte 0xB2 != 0x96"},
        {0xEA00002E, 0x96, 1, "main unit code != 0"},
        {0xEA00002E, 0x96, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = good_header();
        put32(image, 0, c.entry);
        image[0xB2] = c.fixed;
        image[0xB3] = c.unit;
        const gba::RomHeader h = gba::parse_rom(image.data(), image.size());
        EXPECT_EQ(h.error, c.error);
        EXPECT_EQ(h.valid, *c.error == 0);
    }
}

TEST(RomHeader, TitleTrimmingAndChecksumOfZeros) {
    const std::pair<const char*, const char*> titles[] = {
        {"ABC         ", "ABC"}, {"A C", "A C"}, {"ABCDEFGHIJKL", "ABCDEFGHIJKL"}, {"            ", ""}};
    for (auto [stored, want] : titles) {
        std::vector<uint8_t> image = good_header();
        // Clears the default title first; otherwise storing "ABC" would leave "ABCRN TEST" in the
        // field.
        std::memset(image.data() + 0xA0, 0, 12);
        put_text(image, 0xA0, stored);
        EXPECT_EQ(gba::parse_rom(image.data(), image.size()).title, want) << stored;
    }
    std::vector<uint8_t> image = good_header();
    // Spaces and zero bytes are trimmed from the end in any mixture, not just runs of one kind.
    std::memcpy(image.data() + 0xA0, "ABC \0 \0\0\0 \0 ", 12);
    EXPECT_EQ(gba::parse_rom(image.data(), image.size()).title, "ABC");
    std::memcpy(image.data() + 0xA0, "AB\0CD\0\0\0\0\0\0\0", 12);
    // A zero byte inside the title is kept. The explicit length 5 is needed, because a plain
    // literal would end at that zero.
    EXPECT_EQ(gba::parse_rom(image.data(), image.size()).title, std::string("AB\0CD", 5));
    // Clears all 0x1D bytes that enter the sum, leaving -0x19, which is 0xE7 as a byte. The fixed
    // byte is wiped as well, so the checksum is computed even for a header that fails.
    std::memset(image.data() + 0xA0, 0, 0x1D);
    EXPECT_EQ(gba::parse_rom(image.data(), image.size()).computed_complement, 0xE7);
}

TEST(RomHeader, LogoPlausibility) {
    struct Case {
        unsigned zeros;
        unsigned ones;
        bool plausible;
    };
    // A logo is doubted when more than 140 of its 156 bytes are 0x00, or more than 140 are 0xFF.
    // The counts aren't added together: 100 zeros and 56 ones fill the whole logo and still pass.
    const Case cases[] = {{140, 0, true}, {141, 0, false}, {0, 140, true}, {0, 141, false}, {156, 0, false}, {100, 56, true}};
    for (const Case& c : cases) {
        std::vector<uint8_t> image = good_header();
        for (unsigned i = 0; i < 156; ++i)
            image[0x04 + i] = i < c.zeros ? 0x00 : i < c.zeros + c.ones ? 0xFF : 0x42;
        EXPECT_EQ(gba::parse_rom(image.data(), image.size()).logo_plausible, c.plausible) << c.zeros << "/" << c.ones;
    }
}

TEST(SaveDetection, SignaturesOffsetsAndOrder) {
    struct Case {
        std::vector<std::pair<size_t, const char*>> strings;
        gba::SaveType type;
        uint32_t offset;
        const char* text;
    };
    // The lowest matching offset wins, whatever the type, and the reported text leaves out the
    // version digits. 0x1002 isn't a multiple of 4, so the SRAM string there is passed over and
    // the later FLASH one is found. "FLASH_" without its V is no signature.
    const Case cases[] = {
        {{{0x1000, "EEPROM_V124"}}, gba::SaveType::Eeprom, 0x1000, "EEPROM_V"},
        {{{0x1000, "SRAM_V113"}}, gba::SaveType::Sram, 0x1000, "SRAM_V"},
        {{{0x1000, "FLASH1M_V103"}}, gba::SaveType::Flash128, 0x1000, "FLASH1M_V"},
        {{{0x1000, "FLASH512_V131"}}, gba::SaveType::Flash64, 0x1000, "FLASH512_V"},
        {{{0x1000, "FLASH_V126"}}, gba::SaveType::Flash64, 0x1000, "FLASH_V"},
        {{{0x1002, "SRAM_V113"}, {0x2000, "FLASH_V126"}}, gba::SaveType::Flash64, 0x2000, "FLASH_V"},
        {{{0x3000, "EEPROM_V124"}, {0x2000, "SRAM_V113"}}, gba::SaveType::Sram, 0x2000, "SRAM_V"},
        {{{0x2000, "EEPROM_V124"}, {0x3000, "SRAM_V113"}}, gba::SaveType::Eeprom, 0x2000, "EEPROM_V"},
        {{{0x1000, "FLASH_"}}, gba::SaveType::Unknown, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = good_header(0x4000);
        for (auto [at, text] : c.strings) put_text(image, at, text);
        uint32_t offset = 0;
        std::string text;
        EXPECT_EQ(gba::detect_save_type(image.data(), image.size(), &offset, &text), c.type);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(text, c.text);
        const gba::RomHeader h = gba::parse_rom(image.data(), image.size());
        EXPECT_EQ(h.save_type, c.type);
        EXPECT_EQ(h.save_signature_offset, c.offset);
        EXPECT_EQ(h.save_signature, c.text);
    }
}

// The scan keeps 16 bytes from the end, and the signature must end before the last byte.
TEST(SaveDetection, ScanLimits) {
    std::vector<uint8_t> image(64, 0);
    put_text(image, 44, "SRAM_V");  // 44 + 16 = 60 < 64
    EXPECT_EQ(gba::detect_save_type(image.data(), 64, nullptr, nullptr), gba::SaveType::Sram);
    // With 60 bytes the same string is out of reach, since 44 + 16 is no longer below the size.
    EXPECT_EQ(gba::detect_save_type(image.data(), 60, nullptr, nullptr), gba::SaveType::Unknown);
    put_text(image, 0, "SRAM_V");
    uint32_t offset = 99;
    std::string text = "untouched";
    // When nothing is found the outputs aren't written, so callers must set their own defaults. 16
    // bytes leave no position to scan; 17 leave just offset 0.
    EXPECT_EQ(gba::detect_save_type(image.data(), 16, &offset, &text), gba::SaveType::Unknown);
    EXPECT_EQ(offset, 99u);
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(gba::detect_save_type(image.data(), 17, &offset, &text), gba::SaveType::Sram);
    EXPECT_EQ(gba::detect_save_type(nullptr, 1000, nullptr, nullptr), gba::SaveType::Unknown);
}

TEST(SaveDetection, TypeNames) {
    EXPECT_STREQ(gba::save_type_name(gba::SaveType::Unknown), "unknown");
    EXPECT_STREQ(gba::save_type_name(gba::SaveType::Sram), "SRAM");
    EXPECT_STREQ(gba::save_type_name(gba::SaveType::Flash64), "Flash 64KB (512 Kbit)");
    EXPECT_STREQ(gba::save_type_name(gba::SaveType::Flash128), "Flash 128KB (1 Mbit)");
    EXPECT_STREQ(gba::save_type_name(gba::SaveType::Eeprom), "EEPROM");
    // A value outside the enumeration gets a placeholder text instead of a null pointer.
    EXPECT_STREQ(gba::save_type_name(static_cast<gba::SaveType>(7)), "?");
}

TEST(RomHeader, OutsideTestRoms) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    struct Case {
        const char* path;
        const char* title;
        const char* code;
        gba::SaveType save;
        uint32_t offset;
    };
    const Case cases[] = {
        {"jsmolka-gba-tests/save/none.gba", "GBA Tests", "1337", gba::SaveType::Unknown, 0},
        {"jsmolka-gba-tests/save/sram.gba", "GBA Tests", "1337", gba::SaveType::Sram, 256},
        // FLASH_V at 256 comes before FLASH512_V at 264.
        {"jsmolka-gba-tests/save/flash64.gba", "GBA Tests", "1337", gba::SaveType::Flash64, 256},
        {"jsmolka-gba-tests/save/flash128.gba", "GBA Tests", "1337", gba::SaveType::Flash128, 256},
        {"jsmolka-gba-tests/arm/arm.gba", "GBA Tests", "1337", gba::SaveType::Unknown, 0},
        {"fuzzarm/FuzzARM.gba", "RandomROMs\0D", "enSi", gba::SaveType::Unknown, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> image = kvtest::read_bytes(kvtest::testrom(c.path));
        // Stops before parsing if the file is missing or too short, so a read problem isn't
        // reported as a header error.
        ASSERT_GT(image.size(), 0xC0u) << c.path;
        const gba::RomHeader h = gba::parse_rom(image.data(), image.size());
        EXPECT_TRUE(h.valid) << c.path << ": " << h.error;
        EXPECT_EQ(h.entry_target, 0x080000C0u) << c.path;
        // The table's title holds a zero byte inside, and strcmp and strlen stop there after 10
        // characters. The full 12 are given by hand so that the comparison covers the zero and the
        // letter behind it.
        const size_t title_length = std::strcmp(c.title, "RandomROMs") == 0 ? 12 : std::strlen(c.title);
        EXPECT_EQ(h.title, std::string(c.title, title_length)) << c.path;
        EXPECT_EQ(h.game_code, c.code) << c.path;
        EXPECT_TRUE(h.complement_ok) << c.path;
        EXPECT_TRUE(h.logo_plausible) << c.path;
        EXPECT_EQ(h.save_type, c.save) << c.path;
        EXPECT_EQ(h.save_signature_offset, c.offset) << c.path;
    }
}
