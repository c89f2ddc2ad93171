#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace gba {

// IEEE 802.3 CRC-32 (reflected 0xEDB88320); an empty buffer gives 0.
uint32_t crc32(const void* data, size_t length);

// The CRC-32 register (initial value 0xFFFFFFFF, no final inversion: ~crc32 of the window) of a
// `width`-byte window that slides along a buffer a byte at a time, at one table step in and one
// out per byte whatever the width. The register is linear in the bytes, so the byte that leaves
// takes away exactly what it added, and the initial value's share depends only on the width.
class Crc32Window {
public:
    // The window over data[0, width); width is at least 1.
    Crc32Window(const uint8_t* data, size_t width);

    uint32_t reg() const { return window_ ^ initial_; }
    // One byte on: the caller keeps the window inside its buffer.
    void advance();

private:
    const uint8_t* at_;
    size_t width_;
    uint32_t window_ = 0;   // the window's register from 0
    uint32_t initial_ = 0;  // what 0xFFFFFFFF leaves in the register after `width` bytes
    std::array<uint32_t, 256> leaving_{};  // what a byte adds when `width` more follow it
};

}  // namespace gba
