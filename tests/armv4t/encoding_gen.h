#pragma once
// Random members of one row of the decoders' encoding tables: the row's fixed bits, random
// elsewhere, and rejected when an earlier row would take the word first.
#include <cstddef>
#include <cstdint>
#include <random>

#include "armv4t/arm_decode.h"
#include "armv4t/thumb_decode.h"

namespace kvtest {

template <typename Row, size_t N, typename Word>
size_t first_row(const Row (&rows)[N], Word bits) {
    for (size_t i = 0; i < N; ++i) {
        if ((bits & rows[i].mask) == rows[i].match) return i;
    }
    return N;
}

inline size_t arm_row_of(uint32_t word) { return first_row(armv4t::kArmEncodings, word); }
inline size_t thumb_row_of(uint16_t half) { return first_row(armv4t::kThumbEncodings, half); }

// `fixed_mask`/`fixed_bits` pin further bits (a condition, fields an outside tool insists on).
// Returns false when no member was found within the tries.
template <typename Row, size_t N, typename Word>
bool random_member(const Row (&rows)[N], size_t row, std::mt19937& rng, Word* out, Word fixed_mask, Word fixed_bits) {
    const Row& e = rows[row];
    for (int tries = 0; tries < 1000; ++tries) {
        uint32_t w = static_cast<Word>(rng());
        w = (w & ~uint32_t{fixed_mask}) | static_cast<uint32_t>(fixed_bits & fixed_mask);
        w = (w & ~uint32_t{e.mask}) | e.match;
        if (first_row(rows, static_cast<Word>(w)) == row) {
            *out = static_cast<Word>(w);
            return true;
        }
    }
    return false;
}

inline bool random_arm_word(size_t row, std::mt19937& rng, uint32_t* word, uint32_t fixed_mask = 0,
                            uint32_t fixed_bits = 0) {
    return random_member(armv4t::kArmEncodings, row, rng, word, fixed_mask, fixed_bits);
}

inline bool random_thumb_half(size_t row, std::mt19937& rng, uint16_t* half, uint16_t fixed_mask = 0,
                              uint16_t fixed_bits = 0) {
    return random_member(armv4t::kThumbEncodings, row, rng, half, fixed_mask, fixed_bits);
}

}  // namespace kvtest
