#pragma once
#include <cstdint>

namespace armv4t::decode_bits {

// Bits [lo, lo + count) of an instruction word.
constexpr uint32_t field(uint32_t word, unsigned lo, unsigned count) {
    return (word >> lo) & ((1u << count) - 1u);
}

constexpr uint8_t bit(uint32_t word, unsigned n) { return static_cast<uint8_t>((word >> n) & 1u); }

// Sign-extends a `width`-bit field, returned as its two's complement in u32 so that address
// arithmetic wraps modulo 2^32 without signed overflow.
constexpr uint32_t sign_extend(uint32_t value, unsigned width) {
    const uint32_t sign = 1u << (width - 1);
    return (value ^ sign) - sign;
}

}  // namespace armv4t::decode_bits
