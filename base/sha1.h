/*
 * Declares SHA-1 over one buffer, with a digest that compares by value and prints as 40 lower-case
 * hex digits.
 */
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace gba {

struct Sha1Digest {
    std::array<uint8_t, 20> bytes{};
    std::string hex() const;
    bool operator==(const Sha1Digest& o) const { return bytes == o.bytes; }
};

Sha1Digest sha1(const void* data, size_t length);

}  // namespace gba
