/*
 * Decodes a cartridge header and searches the image for the library string that reveals its save
 * hardware. parse_rom fills in the fields first and judges afterwards, so a rejected image still
 * shows what was found. The entry branch, the fixed byte and the unit code decide validity; the
 * logo and checksum results are reported without affecting it.
 */
#include "gba/cart/gba_rom_header.h"

#include <cstring>

namespace gba {

namespace {

constexpr uint64_t kHeaderSize = 0xC0;
constexpr uint32_t kCartridgeBase = 0x08000000;
constexpr size_t kLogoBegin = 0x04;
constexpr size_t kLogoEnd = 0xA0;
// A logo area made almost entirely of one fill byte is a blank or wiped header.
constexpr unsigned kBlankLogoCount = 141;

struct SaveSignature {
    const char* text;
    SaveType type;
};

// At one offset the first row that matches decides, so the longer Flash names precede "FLASH_V".
constexpr SaveSignature kSaveSignatures[] = {
    {"EEPROM_V", SaveType::Eeprom},    {"SRAM_V", SaveType::Sram},      {"FLASH1M_V", SaveType::Flash128},
    {"FLASH512_V", SaveType::Flash64}, {"FLASH_V", SaveType::Flash64},
};

// Indexed by the numeric value of SaveType, so the order must follow that enum.
constexpr const char* kSaveTypeNames[] = {"unknown", "SRAM", "Flash 64KB (512 Kbit)", "Flash 128KB (1 Mbit)",
                                          "EEPROM"};

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// An always-executed B or BL; the link bit does not matter.
bool is_arm_branch(uint32_t word) { return (word >> 28) == 0xE && ((word >> 25) & 7) == 5; }

// The 24-bit word offset is sign-extended and counted from the ARM program counter, which runs 8
// bytes ahead. 0xEA00002E gives 0x2E * 4 + 0x08000008 = 0x080000C0.
uint32_t branch_target(uint32_t word) {
    uint32_t imm = word & 0xFFFFFF;
    if (imm & 0x800000) imm |= 0xFF000000;
    return imm * 4 + kCartridgeBase + 8;
}

// The area is 156 bytes long and is not compared with a real logo: 140 equal fill bytes still
// pass, 141 do not.
bool logo_plausible(const uint8_t* image) {
    unsigned zeros = 0, ones = 0;
    for (size_t i = kLogoBegin; i < kLogoEnd; ++i) {
        zeros += image[i] == 0x00;
        ones += image[i] == 0xFF;
    }
    return zeros < kBlankLogoCount && ones < kBlankLogoCount;
}

// Padding is cut from the end only, so inner spaces survive and an all-blank title becomes empty.
std::string trimmed_title(const uint8_t* image) {
    size_t end = 12;
    while (end > 0 && (image[0xA0 + end - 1] == 0x00 || image[0xA0 + end - 1] == 0x20)) --end;
    return std::string(reinterpret_cast<const char*>(image + 0xA0), end);
}

uint8_t header_complement(const uint8_t* image) {
    unsigned sum = 0;
    for (size_t i = 0xA0; i <= 0xBC; ++i) sum += image[i];
    // The result is the negated sum modulo 256: a sum of 0x200 gives 0xE7.
    return static_cast<uint8_t>(0u - (sum + 0x19));
}

// Tests run in order and the first failure is the one reported; null means the header passed.
const char* verdict(const RomHeader& h) {
    if (!h.entry_is_branch) return "entry word is not an ARM B/BL";
    if (h.fixed_byte != 0x96) return "fixed byte 0xB2 != 0x96";
    if (h.unit_code != 0) return "main unit code != 0";
    return nullptr;
}

}  // namespace

const char* save_type_name(SaveType type) {
    const auto index = static_cast<uint32_t>(type);
    return index < sizeof(kSaveTypeNames) / sizeof(kSaveTypeNames[0]) ? kSaveTypeNames[index] : "?";
}

// The lowest matching offset wins. Without a match the outputs are left as the caller set them.
SaveType detect_save_type(const uint8_t* image, uint64_t size, uint32_t* offset_out, std::string* text_out) {
    if (!image || size <= 16) return SaveType::Unknown;
    // Steps of four mean a signature is found only on a word boundary, and the scan stops short of
    // the last 16 bytes.
    for (uint64_t offset = 0; offset + 16 < size; offset += 4) {
        for (const auto& sig : kSaveSignatures) {
            const size_t length = std::strlen(sig.text);
            // The length test must precede memcmp so that the compare stays inside the image.
            if (offset + length >= size || std::memcmp(image + offset, sig.text, length) != 0) continue;
            if (offset_out) *offset_out = static_cast<uint32_t>(offset);
            if (text_out) *text_out = sig.text;
            return sig.type;
        }
    }
    return SaveType::Unknown;
}

RomHeader parse_rom(const uint8_t* image, uint64_t size) {
    RomHeader h;
    // Checked first because the fixed-offset reads below reach up to byte 0xBD.
    if (!image || size < kHeaderSize) {
        h.error = "rom smaller than header (need at least 0xC0 bytes)";
        return h;
    }
    h.entry_word = le32(image);
    h.entry_is_branch = is_arm_branch(h.entry_word);
    if (h.entry_is_branch) h.entry_target = branch_target(h.entry_word);
    h.logo_plausible = logo_plausible(image);
    h.title = trimmed_title(image);
    h.game_code.assign(reinterpret_cast<const char*>(image + 0xAC), 4);
    h.maker_code.assign(reinterpret_cast<const char*>(image + 0xB0), 2);
    h.fixed_byte = image[0xB2];
    h.unit_code = image[0xB3];
    h.version = image[0xBC];
    h.complement = image[0xBD];
    h.computed_complement = header_complement(image);
    h.complement_ok = h.complement == h.computed_complement;
    h.save_type = detect_save_type(image, size, &h.save_signature_offset, &h.save_signature);
    if (const char* why = verdict(h)) h.error = why;
    else h.valid = true;
    return h;
}

}  // namespace gba
