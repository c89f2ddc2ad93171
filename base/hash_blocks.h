#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gba {

inline uint32_t load_be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void store_be32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// Feeds a message to a 64-byte block function with the ending SHA-1 and SHA-256 share: whole
// blocks straight from the caller's buffer, then one or two final blocks built here with the 0x80
// byte, zeros and the length in bits, big-endian (two when more than 55 bytes remain).
template <class Block>
void for_each_padded_block(const uint8_t* data, size_t length, Block block) {
    const size_t whole = length / 64 * 64;
    for (size_t off = 0; off < whole; off += 64) block(data + off);
    uint8_t tail[128] = {};
    const size_t rest = length - whole;
    if (rest) std::memcpy(tail, data + whole, rest);
    tail[rest] = 0x80;
    const size_t blocks = rest <= 55 ? 1 : 2;
    const uint64_t bits = uint64_t(length) * 8;
    for (int i = 0; i < 8; ++i) tail[blocks * 64 - 1 - i] = uint8_t(bits >> (8 * i));
    for (size_t b = 0; b < blocks; ++b) block(tail + 64 * b);
}

}  // namespace gba
