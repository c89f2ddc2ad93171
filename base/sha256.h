#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace gba {

struct Sha256Digest {
    std::array<uint8_t, 32> bytes{};
    bool operator==(const Sha256Digest& o) const { return bytes == o.bytes; }
};

// FIPS 180-4 SHA-256, straight over the caller's buffer; an empty input is valid.
Sha256Digest sha256(const void* data, size_t length);

}  // namespace gba
