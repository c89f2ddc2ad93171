#pragma once
#include <cstdint>
#include <vector>

namespace kelvarune::debug {

// Up to this many pixels every chunk length of the file stays below 2^31.
inline constexpr uint64_t kPngMaxPixels = 1ull << 28;

// The complete PNG file of RGB888 pixels (rows packed top first, R, G, B per pixel): truecolour,
// filter 0, the pixels in stored deflate blocks. Width and height are at least 1.
std::vector<uint8_t> encode_png(const uint8_t* rgb, uint32_t width, uint32_t height);

}  // namespace kelvarune::debug
