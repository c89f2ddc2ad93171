/*
 * Mixes a byte stream into a 64-bit value, one eight-byte word at a time. Bytes that do not fill a
 * word wait in the tail until the next update, and finish folds them in with the total length.
 * finish changes nothing, so more input may follow it.
 */
#include "debug/replay_writer.h"

#include <cstring>

namespace kelvarune::debug {

namespace {

constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kP3 = 0x165667B19E3779F9ull;

constexpr uint64_t rotl(uint64_t v, unsigned n) { return (v << n) | (v >> (64 - n)); }

uint64_t load_word(const uint8_t* p) {
    uint64_t w = 0;
    // Goes from the highest address down, so p[0] lands in the low byte whatever the host's byte
    // order.
    for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
    return w;
}

uint64_t word_step(uint64_t acc, uint64_t w) { return rotl(acc + w * kP2, 31) * kP1; }

}  // namespace

void ReplayHash::update(const void* data, uint64_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    total += size;
    if (tail_len != 0) {
        while (tail_len < 8 && size > 0) {
            tail[tail_len++] = *p++;
            --size;
        }
        // The input ran out before the word filled. Mixing now would make the result depend on how
        // the input was split.
        if (tail_len < 8) return;
        acc = word_step(acc, load_word(tail));
        tail_len = 0;
    }
    for (; size >= 8; p += 8, size -= 8) acc = word_step(acc, load_word(p));
    std::memcpy(tail, p, size);
    tail_len = static_cast<uint32_t>(size);
}

uint64_t ReplayHash::finish() const {
    uint64_t h = (total * kP1) ^ acc;
    for (uint32_t i = 0; i < tail_len; ++i) h = rotl(h ^ (tail[i] * kP3), 11) * kP1;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
}

uint64_t replay_hash(const void* data, uint64_t size) {
    ReplayHash h;
    h.update(data, size);
    return h.finish();
}

}  // namespace kelvarune::debug
