#pragma once
// The replay recorder's hash of fingerprints, checkpoints and the executable. Playback computes
// the same values, so the algorithm is part of the replay file format.
#include <cstddef>
#include <cstdint>

namespace kelvarune::debug {

// A streaming 64-bit hash: any split of the input across update calls gives the same value.
struct ReplayHash {
    uint64_t acc = 0x9E3779B185EBCA87ull;
    uint64_t total = 0;
    uint8_t tail[8] = {};
    uint32_t tail_len = 0;

    void update(const void* data, uint64_t size);
    uint64_t finish() const;
};

uint64_t replay_hash(const void* data, uint64_t size);

}  // namespace kelvarune::debug
