#pragma once
#include <cstdint>
#include <string>

#include "gba/little_endian.h"

namespace gba {

// SHA-1 of the retail console BIOS, the image the translated BIOS code was made from. Callers
// that check a user's file pass it as the expected digest.
constexpr const char* kRetailBiosSha1 = "300c20df6731a33952ded8c436f7f186d25d3492";

// The 16 KiB BIOS image the user supplies.
class GbaBios {
public:
    static constexpr uint32_t kSize = 0x4000;

    GbaBios();

    // Little-endian value at the offset; 0 before a load or when any byte lies past the image.
    // Inline: every BIOS instruction fetches through these and the bus latches the word ahead.
    uint8_t read8(uint32_t offset) const { return static_cast<uint8_t>(read_le<1>(offset)); }
    uint16_t read16(uint32_t offset) const { return static_cast<uint16_t>(read_le<2>(offset)); }
    uint32_t read32(uint32_t offset) const { return read_le<4>(offset); }

    // Reads a 16 KiB image and checks its SHA-1 against `expected_sha1` (lower-case hex,
    // compared exactly); an empty expectation skips the check but still fills `sha1_hex`.
    bool load_from_file(const std::string& path, const std::string& expected_sha1, std::string* error = nullptr);

    bool loaded = false;
    uint8_t image[kSize];
    std::string sha1_hex;

private:
    template <unsigned W> uint32_t read_le(uint32_t offset) const {
        if (!loaded || offset >= kSize || kSize - offset < W) return 0;
        return le_load<W>(image + offset);
    }
    bool accept(const std::string& expected_sha1, std::string* error);
};

}  // namespace gba
