/*
 * Computes CRC-32 through a 256-entry table built at compile time, for a whole buffer or for a
 * window that slides over one.
 */
#include "base/crc32.h"

namespace gba {
namespace {

constexpr std::array<uint32_t, 256> make_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr auto kCrcTable = make_table();

uint32_t step(uint32_t reg, uint8_t byte) { return kCrcTable[(reg ^ byte) & 0xFF] ^ (reg >> 8); }

uint32_t zero_steps(uint32_t reg, size_t n) {
    for (size_t i = 0; i < n; ++i) reg = step(reg, 0);
    return reg;
}

}  // namespace

uint32_t crc32(const void* data, size_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) c = step(c, p[i]);
    return ~c;
}

Crc32Window::Crc32Window(const uint8_t* data, size_t width)
    : at_(data), width_(width), initial_(zero_steps(0xFFFFFFFFu, width)) {
    for (size_t i = 0; i < width; ++i) window_ = step(window_, data[i]);
    // advance() takes the new byte in before removing the old one, so the old byte has `width`
    // bytes after it by then.
    for (uint32_t b = 0; b < 256; ++b) leaving_[b] = zero_steps(step(0, static_cast<uint8_t>(b)), width);
}

void Crc32Window::advance() {
    // Reads the byte just past the window: 10 bytes with a width of 4 allow 6 calls.
    window_ = step(window_, at_[width_]) ^ leaving_[at_[0]];
    ++at_;
}

}  // namespace gba
