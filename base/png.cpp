/*
 * Builds a PNG file in memory without compressing. Each row gets a filter byte, the rows are
 * wrapped in a zlib stream of stored blocks, and that stream becomes the single IDAT chunk between
 * the header and end chunks.
 */
#include "base/png.h"

#include <algorithm>
#include <cstddef>

#include "base/crc32.h"

namespace kelvarune::debug {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// A stored block gives its length in 16 bits.
constexpr size_t kStoredBlockMax = 0xFFFF;
constexpr uint32_t kAdlerModulus = 65521;

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    // 5552 bytes is the longest run whose sums cannot overflow 32 bits before the reduction.
    for (size_t start = 0; start < data.size(); start += 5552) {
        const size_t end = std::min(data.size(), start + 5552);
        for (size_t i = start; i < end; ++i) {
            a += data[i];
            b += a;
        }
        a %= kAdlerModulus;
        b %= kAdlerModulus;
    }
    return (b << 16) | a;
}

// The length field counts the data alone, while the CRC covers the type and the data.
void put_chunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data) {
    put_be32(file, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    file.insert(file.end(), body.begin(), body.end());
    put_be32(file, gba::crc32(body.data(), body.size()));
}

std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> z;
    // Each stored block costs 5 bytes of header; the 16 covers the last block's 5, the 2-byte
    // stream header and the 4-byte checksum.
    z.reserve(data.size() + data.size() / kStoredBlockMax * 5 + 16);
    z.push_back(0x78);  // deflate, 32 KiB window
    z.push_back(0x01);  // fastest level, check bits valid
    size_t pos = 0;
    // Runs at least once, so empty data still gets a final block. 70000 bytes make two blocks,
    // 65535 with flag 0 and 4465 with flag 1.
    do {
        const size_t len = std::min(kStoredBlockMax, data.size() - pos);
        const bool last = pos + len == data.size();
        z.push_back(last ? 1 : 0);
        const size_t nlen = ~len;  // LEN and its complement NLEN, little-endian
        z.insert(z.end(), {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(nlen),
                           static_cast<uint8_t>(nlen >> 8)});
        z.insert(z.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
                 data.begin() + static_cast<std::ptrdiff_t>(pos + len));
        pos += len;
    } while (pos < data.size());
    // The checksum covers the uncompressed bytes and is big-endian, unlike the block lengths.
    put_be32(z, adler32(data));
    return z;
}

}  // namespace

std::vector<uint8_t> encode_png(const uint8_t* rgb, uint32_t width, uint32_t height) {
    std::vector<uint8_t> file(kPngSignature, kPngSignature + sizeof kPngSignature);
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, filter 0, no interlace
    put_chunk(file, "IHDR", ihdr);

    // Widened before multiplying, so the product is not cut to 32 bits where size_t is larger.
    const size_t row_bytes = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> image;
    // A 2 by 2 image takes (6 + 1) * 2 = 14 bytes.
    image.reserve((row_bytes + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        image.push_back(0);  // filter None
        const uint8_t* row = rgb + y * row_bytes;
        image.insert(image.end(), row, row + row_bytes);
    }
    put_chunk(file, "IDAT", zlib_stored(image));
    put_chunk(file, "IEND", {});
    return file;
}

}  // namespace kelvarune::debug
