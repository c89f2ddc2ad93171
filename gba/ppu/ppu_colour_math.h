#pragma once
// Colour arithmetic of the blend unit, shared by the scanline renderer and its test reference.
#include <algorithm>
#include <cstdint>

namespace gba::ppu_colour_math {

// 5-bit red and blue, 6-bit green whose lowest bit is colour bit 15.
struct Channels {
    uint32_t r, g, b;
};

inline Channels expand(uint16_t c) {
    return Channels{c & 31u, (((c >> 5) & 31u) << 1) | (c >> 15), (c >> 10) & 31u};
}

inline Channels alpha_blend(Channels t, Channels b, uint32_t eva, uint32_t evb) {
    auto mix = [&](uint32_t x, uint32_t y, uint32_t max) { return std::min((x * eva + y * evb + 8) >> 4, max); };
    return Channels{mix(t.r, b.r, 31), mix(t.g, b.g, 63), mix(t.b, b.b, 31)};
}

inline Channels brighten(Channels c, uint32_t evy) {
    auto up = [&](uint32_t v, uint32_t max) { return v + (((max - v) * evy + 8) >> 4); };
    return Channels{up(c.r, 31), up(c.g, 63), up(c.b, 31)};
}

inline Channels darken(Channels c, uint32_t evy) {
    auto down = [&](uint32_t v) { return v - ((v * evy + 7) >> 4); };
    return Channels{down(c.r), down(c.g), down(c.b)};
}

}  // namespace gba::ppu_colour_math
