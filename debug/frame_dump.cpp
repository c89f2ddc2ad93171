/*
 * Writes one RGB888 frame to disk as PNG or as uncompressed 24-bit BMP. Each writer checks the
 * size, then hands a fill function to write_through_temp, which does the opening, closing,
 * renaming and cleaning up. PNG bytes are encoded in full before the file is opened, while BMP
 * rows are converted one at a time in a single buffer. Failures come back as false, with a text if
 * the caller passed an error string.
 */
#include "debug/frame_dump.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/png.h"

namespace kelvarune::debug {
namespace {

constexpr uint32_t kBmpHeaderBytes = 54;
constexpr uint32_t kBmpPixelsPerMetre = 2835;
// Keeps every size field of both formats (32-bit, PNG chunks below 2^31) far from overflow.
constexpr uint64_t kMaxPixels = 1ull << 28;

void put_le16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_le32(std::vector<uint8_t>& out, uint32_t v) {
    put_le16(out, v & 0xFFFF);
    put_le16(out, v >> 16);
}

bool fail(std::string* error, const std::string& text) {
    if (error) *error = "frame_dump: " + text;
    return false;
}

bool check_size(const uint8_t* rgb, uint32_t width, uint32_t height, std::string* error) {
    if (!rgb) return fail(error, "no pixels");
    // Widened before multiplying: 65536 x 65536 is 0 in 32 bits and would pass the limit.
    if (width == 0 || height == 0 || static_cast<uint64_t>(width) * height > kMaxPixels)
        return fail(error, "bad image size " + std::to_string(width) + "x" + std::to_string(height));
    return true;
}

// Runs fill(stream) on `path`.tmp, then renames it over `path`; the temporary is removed on failure.
template <typename Fill>
bool write_through_temp(const std::string& path, std::string* error, Fill&& fill) {
    const std::string tmp = path + ".tmp";
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return fail(error, "cannot open " + tmp + ": " + std::strerror(errno));
    fill(out);
    // Closing flushes the buffer, so a full disk may show only here; fail() is read afterwards for
    // that reason.
    out.close();
    std::error_code ec;
    if (out.fail()) {
        std::filesystem::remove(tmp, ec);
        return fail(error, "write failed for " + tmp);
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        // A second error code keeps the rename's message in ec for the text below.
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        return fail(error, "cannot move " + tmp + " to " + path + ": " + ec.message());
    }
    return true;
}

std::vector<uint8_t> bmp_header(uint32_t width, uint32_t height, uint32_t row_size) {
    std::vector<uint8_t> h;
    h.reserve(kBmpHeaderBytes);
    h.push_back('B');
    h.push_back('M');
    // Fits 32 bits even with the worst padding: 2^28 rows of one pixel take 4 bytes each, 2^30 in
    // all.
    put_le32(h, row_size * height + kBmpHeaderBytes);
    put_le16(h, 0);
    put_le16(h, 0);
    put_le32(h, kBmpHeaderBytes);
    put_le32(h, 40);
    put_le32(h, width);
    put_le32(h, height);  // positive: rows bottom-up
    put_le16(h, 1);
    put_le16(h, 24);
    put_le32(h, 0);
    put_le32(h, row_size * height);
    put_le32(h, kBmpPixelsPerMetre);
    put_le32(h, kBmpPixelsPerMetre);
    put_le32(h, 0);
    put_le32(h, 0);
    return h;
}

}  // namespace

bool write_png(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height, std::string* error) {
    if (!check_size(rgb, width, height, error)) return false;
    const std::vector<uint8_t> file = encode_png(rgb, width, height);
    return write_through_temp(path, error, [&](std::ofstream& out) {
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    });
}

bool write_bmp(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height, std::string* error) {
    if (!check_size(rgb, width, height, error)) return false;
    // BMP rows are padded to a multiple of four bytes: width 5 gives 15 + 3 = 18, rounded down to
    // 16.
    const uint32_t row_size = (width * 3 + 3) & ~3u;
    return write_through_temp(path, error, [&](std::ofstream& out) {
        const std::vector<uint8_t> header = bmp_header(width, height, row_size);
        out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
        // Zeroed once; the pixel loop never touches the padding, so it stays zero in every row.
        std::vector<uint8_t> row(row_size, 0);
        // Last row first, as the positive height demands; testing before the decrement ends the
        // loop after row 0.
        for (uint32_t y = height; y-- > 0;) {
            const uint8_t* src = rgb + static_cast<size_t>(y) * width * 3;
            for (uint32_t x = 0; x < width; ++x) {
                row[x * 3] = src[x * 3 + 2];
                row[x * 3 + 1] = src[x * 3 + 1];
                row[x * 3 + 2] = src[x * 3];
            }
            out.write(reinterpret_cast<const char*>(row.data()), row_size);
        }
    });
}

}  // namespace kelvarune::debug
