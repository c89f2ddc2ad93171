#include "gba/bios/gba_bios.h"

#include "gba/sha1.h"

#include <cstring>

namespace gba {

GbaBios::GbaBios() { std::memset(image, 0, sizeof(image)); }

uint32_t GbaBios::read_le(uint32_t offset, uint32_t width) const {
    if (!loaded || offset >= kSize || kSize - offset < width) return 0;
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(image[offset + i]) << (8 * i);
    return value;
}

uint8_t GbaBios::read8(uint32_t offset) const { return static_cast<uint8_t>(read_le(offset, 1)); }
uint16_t GbaBios::read16(uint32_t offset) const { return static_cast<uint16_t>(read_le(offset, 2)); }
uint32_t GbaBios::read32(uint32_t offset) const { return read_le(offset, 4); }

// Called once the whole image is in `image`.
bool GbaBios::accept(const std::string& expected_sha1, std::string* error) {
    sha1_hex = sha1(image, kSize).hex();
    if (expected_sha1.empty() || expected_sha1 == sha1_hex) {
        loaded = true;
        return true;
    }
    if (error) *error = "BIOS SHA-1 mismatch: got " + sha1_hex + " expected " + expected_sha1;
    return false;
}

}  // namespace gba
