#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// A frame read back from a dump file: RGB888, rows from the top.
struct FrameImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};

// 24-bit uncompressed BMP (bottom-up rows, padded to 4 bytes). False for anything else.
bool read_bmp(const std::string& path, FrameImage& out);
// Truecolour 8-bit PNG whose image data is stored (uncompressed) deflate blocks, the form the
// program writes; chunk CRCs and the Adler-32 are checked. False for anything else.
bool read_png(const std::string& path, FrameImage& out);

// SHA-1 of the pixel bytes as 40 lower-case hex digits: a golden frame in a line of text.
std::string pixel_digest(const FrameImage& image);

}  // namespace kvtest
