/*
 * Checks SHA-1 and CRC-32 over whole buffers against fixed results, and then a sliding CRC against
 * the whole-buffer one. The fixed inputs range from empty to a million bytes, with extra lengths
 * around SHA-1's padding limit. The sliding test relies on crc32() as its reference, so a failure
 * in the fixed vectors should be looked at first.
 */
#include "base/crc32.h"
#include "base/sha1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Vector {
    std::string input;
    const char* sha1;
    uint32_t crc;
};

std::string repeat(char c, size_t n) { return std::string(n, c); }

}  // namespace

TEST(Checksums, StandardVectors) {
    const Vector vectors[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709", 0},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d", 0x352441C2},
        {"123456789", "f7c3bc1d808e04732adf679965ccc34ca7ae3441", 0xCBF43926},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1", 0x171A3F5F},
        {"The quick brown fox jumps over the lazy dog", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12", 0x414FA339},
        {repeat('a', 1000000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f", 0xDC25BFBC},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(gba::sha1(v.input.data(), v.input.size()).hex(), v.sha1) << v.input.size();
        EXPECT_EQ(gba::crc32(v.input.data(), v.input.size()), v.crc) << v.input.size();
    }
}

TEST(Checksums, TailsAroundTheFinalBlockBoundary) {
    // 55 bytes fit one final block with the length, 56 need a second; 64 is a whole block.
    EXPECT_EQ(gba::sha1(repeat('a', 55).data(), 55).hex(), "c1c8bbdc22796e28c0e15163d20899b65621d65a");
    // The padding adds a marker byte and 8 length bytes: 55 + 9 = 64 fills one block, 56 + 9 = 65
    // does not fit.
    EXPECT_EQ(gba::sha1(repeat('a', 56).data(), 56).hex(), "c2db330f6083854c99d4b5bfb6e8f29f201be699");
    EXPECT_EQ(gba::sha1(repeat('a', 64).data(), 64).hex(), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
}

// The sliding register against a fresh CRC of every window, for one-byte, short and long widths.
TEST(Checksums, SlidingWindowMatchesEveryOffset) {
    std::vector<uint8_t> bytes(1000);
    uint32_t seed = 12345;
    for (uint8_t& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        // A fixed seed gives the same bytes on every run. The top byte is taken because the low
        // bits of such a generator repeat quickly.
        b = static_cast<uint8_t>(seed >> 24);
    }
    for (size_t width : {size_t{1}, size_t{2}, size_t{48}, size_t{300}, bytes.size()}) {
        gba::Crc32Window window(bytes.data(), width);
        for (size_t at = 0; at + width <= bytes.size(); ++at) {
            // The window holds the raw register, before the final inversion that crc32() applies.
            ASSERT_EQ(window.reg(), ~gba::crc32(bytes.data() + at, width)) << "width " << width << " at " << at;
            // After the last window there is no next byte to take in.
            if (at + width < bytes.size()) window.advance();
        }
    }
}
