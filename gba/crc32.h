#pragma once
#include <cstddef>
#include <cstdint>

namespace gba {

// IEEE 802.3 CRC-32 (reflected 0xEDB88320); an empty buffer gives 0.
uint32_t crc32(const void* data, size_t length);

}  // namespace gba
