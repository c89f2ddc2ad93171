/*
 * Gives tests a pixel type that compares and prints, builds expected pixels from 5-bit channels or
 * a packed colour, and reads pixels out of tightly packed frame bytes.
 */
#pragma once
// Pixels of rendered RGB888 rows as the tests compare them.
#include <cstdint>
#include <ostream>
#include <vector>

namespace kvtest {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// Repeats the top bits in the low ones, so 31 gives 255 and 16 gives 132; v must not exceed 31.
inline uint8_t widen(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
inline Rgb rgb(uint32_t r5, uint32_t g5, uint32_t b5) { return Rgb{widen(r5), widen(g5), widen(b5)}; }
inline Rgb rgb(uint16_t c) { return rgb(c & 31, (c >> 5) & 31, (c >> 10) & 31); }

constexpr Rgb kBlack{0, 0, 0};

// A whole frame `width` columns wide.
struct Frame {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;
    Rgb at(uint32_t x, uint32_t y) const {
        // No bounds check: x and y must lie inside the frame.
        const uint8_t* p = bytes.data() + (static_cast<size_t>(y) * width + x) * 3;
        return Rgb{p[0], p[1], p[2]};
    }
};

}  // namespace kvtest
