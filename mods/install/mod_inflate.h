#pragma once
// Raw DEFLATE (RFC 1951) decoding of one archive entry into a buffer of its declared size.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvarune::mods {

// Bits are taken least significant first. The buffer is topped up eight bytes at a time while
// that many remain, so the decoder seldom touches memory for a bit.
struct DeflateBits {
    const uint8_t* pos = nullptr;
    const uint8_t* end = nullptr;
    uint64_t buffer = 0;
    unsigned count = 0;  // bits held in `buffer`
};

// Codes of at most this many bits are found with one look-up; longer ones take the canonical
// bit-at-a-time walk, which gives the same answer for every code.
constexpr unsigned kFastBits = 10;

struct DeflateHuffman {
    std::array<uint16_t, 16> counts{};    // codes of each length
    std::array<uint16_t, 288> symbols{};  // by code length, then by symbol value
    // Indexed by the next kFastBits input bits: symbol << 4 | code length, 0 where no code of at
    // most kFastBits bits starts with those bits.
    std::array<uint16_t, 1u << kFastBits> fast{};
};

// False for a length above 15, all lengths 0, or an over-subscribed set; an incomplete set is
// taken (a code that is not in it fails when it is met).
bool build_huffman(const uint8_t* lengths, size_t n, DeflateHuffman& table);

// False when the input ends or no code of at most 15 bits matches.
bool decode_symbol(DeflateBits& bits, const DeflateHuffman& table, uint16_t& symbol);

// Decodes `size` compressed bytes that must expand to exactly `declared` bytes. `out` is sized
// once to `declared` and nothing is ever written past it; on failure its contents are undefined.
bool inflate_raw(const uint8_t* data, size_t size, size_t declared, std::vector<uint8_t>& out);

}  // namespace kelvarune::mods
