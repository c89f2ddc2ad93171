/*
 * Decodes the two dump formats into the same top-down RGB layout, so that frames can be compared
 * by pixel digest whichever format they came from. A BMP is checked and then copied row by row; a
 * PNG goes through chunk parsing, then the stored-block reader, then removal of the filter bytes.
 * A refused BMP leaves the output image untouched, while a refused PNG may already have changed
 * it.
 */
#include "support/files/frame_files.h"

#include <cstring>

#include "base/crc32.h"
#include "base/sha1.h"
#include "support/files/paths.h"

namespace kvtest {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The top byte is widened first because p[3] << 24 in plain int would overflow from 0x80 up.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

uint32_t adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

// The zlib stream of stored blocks, concatenated; false on any other block type.
bool inflate_stored(const std::vector<uint8_t>& z, std::vector<uint8_t>& out) {
    // Six bytes are the two-byte zlib header plus the closing Adler-32; 8 in the low nibble names
    // deflate.
    if (z.size() < 6 || (z[0] & 0x0F) != 8) return false;
    size_t pos = 2;
    bool last = false;
    while (!last) {
        if (pos + 5 > z.size()) return false;
        last = (z[pos] & 1) != 0;
        if (((z[pos] >> 1) & 3) != 0) return false;
        const uint16_t len = le16(&z[pos + 1]);
        // A stored block repeats its length as a one's complement: 5 is written 05 00 FA FF.
        // Without the cast, ~ would give a negative int that never equals len.
        if (static_cast<uint16_t>(~le16(&z[pos + 3])) != len || pos + 5 + len > z.size()) return false;
        out.insert(out.end(), z.begin() + pos + 5, z.begin() + pos + 5 + len);
        pos += 5 + len;
    }
    // The checksum covers the unpacked bytes, so `out` has to be empty when the call starts.
    return pos + 4 <= z.size() && be32(&z[pos]) == adler32(out);
}

bool png_chunks(const std::vector<uint8_t>& f, FrameImage& out, std::vector<uint8_t>& idat) {
    size_t pos = sizeof kPngSignature;
    bool ended = false;
    // Twelve bytes are the least a chunk takes: length, type and CRC around no data.
    while (!ended && pos + 12 <= f.size()) {
        const uint32_t len = be32(&f[pos]);
        if (pos + 12 + len > f.size()) return false;
        const uint8_t* type = &f[pos + 4];
        // The CRC covers type and data but not the length field, hence len + 4 bytes from the
        // type.
        if (gba::crc32(type, len + 4) != be32(&f[pos + 8 + len])) return false;
        const uint8_t* data = type + 4;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (len != 13 || data[8] != 8 || data[9] != 2) return false;
            out.width = be32(data);
            out.height = be32(data + 4);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // Image data may be split over several IDAT chunks, which form one zlib stream only
            // when joined in file order.
            idat.insert(idat.end(), data, data + len);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        }
        pos += 12 + len;
    }
    return ended && out.width > 0 && out.height > 0;
}

}  // namespace

bool read_bmp(const std::string& path, FrameImage& out) {
    const std::vector<uint8_t> f = read_bytes(path);
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M' || le16(&f[28]) != 24 || le32(&f[30]) != 0) return false;
    const uint32_t offset = le32(&f[10]);
    // Read as signed so that a top-down bitmap, which has a negative height, is refused below.
    const auto width = static_cast<int32_t>(le32(&f[18]));
    const auto height = static_cast<int32_t>(le32(&f[22]));
    if (width <= 0 || height <= 0) return false;
    // Rounds up to a multiple of 4: width 5 gives 15 bytes of pixels and a row of 16.
    const size_t row = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    if (offset + row * height > f.size()) return false;
    out.width = static_cast<uint32_t>(width);
    out.height = static_cast<uint32_t>(height);
    out.rgb.assign(size_t{out.width} * out.height * 3, 0);
    for (uint32_t y = 0; y < out.height; ++y) {
        // File rows run from the bottom up: with height 3, y = 0 reads file row 2. The pixels are
        // stored as BGR, so the loop below swaps the outer two bytes.
        const uint8_t* src = &f[offset + row * (out.height - 1 - y)];
        uint8_t* dst = &out.rgb[size_t{y} * out.width * 3];
        for (uint32_t x = 0; x < out.width; ++x) {
            dst[x * 3] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3];
        }
    }
    return true;
}

bool read_png(const std::string& path, FrameImage& out) {
    const std::vector<uint8_t> f = read_bytes(path);
    if (f.size() < sizeof kPngSignature || std::memcmp(f.data(), kPngSignature, sizeof kPngSignature) != 0)
        return false;
    std::vector<uint8_t> idat, raw;
    if (!png_chunks(f, out, idat) || !inflate_stored(idat, raw)) return false;
    const size_t stride = size_t{out.width} * 3;
    // Each row has one filter byte before its pixels, so a 2 by 2 image must unpack to (6 + 1) * 2
    // = 14 bytes.
    if (raw.size() != (stride + 1) * out.height) return false;
    out.rgb.clear();
    for (uint32_t y = 0; y < out.height; ++y) {
        const uint8_t* line = &raw[(stride + 1) * y];
        if (line[0] != 0) return false;  // only filter type 0 is written
        out.rgb.insert(out.rgb.end(), line + 1, line + 1 + stride);
    }
    return true;
}

std::string pixel_digest(const FrameImage& image) { return gba::sha1(image.rgb.data(), image.rgb.size()).hex(); }

}  // namespace kvtest
