#include "base/sha1.h"

#include <cstdio>

#include "base/hash_blocks.h"

namespace gba {
namespace {

constexpr uint32_t rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// The four stages of twenty rounds, each with its own mixing function and constant; a stage as
// a compile-time value lets each loop run without choosing them again every round.
template <int Stage> constexpr uint32_t mix(uint32_t b, uint32_t c, uint32_t d) {
    if constexpr (Stage == 0) return (b & c) | (~b & d);
    if constexpr (Stage == 2) return (b & c) | (b & d) | (c & d);
    return b ^ c ^ d;
}

constexpr uint32_t kStageK[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

// The message schedule is a 16-word window extended as the rounds reach it. Expanded apart into
// 80 words, the compiler vectorises it two words at a time, and every pair then reloads a word
// that straddles the previous pair's store, which defeats store forwarding: that cost more than
// half of the time.
template <int Stage> void stage(uint32_t v[5], uint32_t w[16]) {
    uint32_t a = v[0], b = v[1], c = v[2], d = v[3], e = v[4];
    for (int i = 20 * Stage; i < 20 * Stage + 20; ++i) {
        if (i >= 16) w[i & 15] = rol(w[(i - 3) & 15] ^ w[(i - 8) & 15] ^ w[(i - 14) & 15] ^ w[i & 15], 1);
        const uint32_t t = rol(a, 5) + mix<Stage>(b, c, d) + e + kStageK[Stage] + w[i & 15];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    }
    v[0] = a, v[1] = b, v[2] = c, v[3] = d, v[4] = e;
}

void compress(uint32_t state[5], const uint8_t* block) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(block + 4 * i);
    uint32_t v[5] = {state[0], state[1], state[2], state[3], state[4]};
    stage<0>(v, w);
    stage<1>(v, w);
    stage<2>(v, w);
    stage<3>(v, w);
    for (int i = 0; i < 5; ++i) state[i] += v[i];
}

}  // namespace

Sha1Digest sha1(const void* data, size_t length) {
    uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    for_each_padded_block(static_cast<const uint8_t*>(data), length,
                          [&state](const uint8_t* block) { compress(state, block); });
    Sha1Digest out;
    for (int i = 0; i < 5; ++i) store_be32(out.bytes.data() + 4 * i, state[i]);
    return out;
}

std::string Sha1Digest::hex() const {
    std::string s(40, '0');
    char two[3];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        s[2 * i] = two[0];
        s[2 * i + 1] = two[1];
    }
    return s;
}

}  // namespace gba
