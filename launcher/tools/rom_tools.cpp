// The same computations as the hardware model's checks, under the launcher's flat names.
#include "launcher/tools/rom_tools.h"

#include <cstring>

#include "base/crc32.h"
#include "base/sha1.h"
#include "base/sha256.h"

extern "C" {

// Passes buffers to the hash functions and copies each digest into memory the caller owns, under C
// linkage. An output buffer must hold the full digest, 20 bytes for SHA-1 and 32 for SHA-256. The
// hex function does no hashing: it takes a finished SHA-1 digest.
uint32_t larkspan_crc32_compute(const void* data, uint64_t size) { return gba::crc32(data, size); }

void larkspan_sha1_compute(const void* data, uint64_t size, uint8_t out[20]) {
    const gba::Sha1Digest digest = gba::sha1(data, size);
    std::memcpy(out, digest.bytes.data(), digest.bytes.size());
}

void larkspan_sha1_hex(const uint8_t digest[20], char out[41]) {
    constexpr char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 20; ++i) {
        // The high half comes first, so the byte 0xA5 is written as "a5".
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    out[40] = '\0';
}

void larkspan_sha256_compute(const void* data, uint64_t size, uint8_t out[32]) {
    const gba::Sha256Digest digest = gba::sha256(data, size);
    std::memcpy(out, digest.bytes.data(), digest.bytes.size());
}

}  // extern "C"
