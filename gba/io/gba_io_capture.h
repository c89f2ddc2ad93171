#pragma once
#include <cstdint>

namespace gba {

// Appends one I/O register write to the process-wide capture ring when the capture is on.
void mmio_capture(uint32_t offset, uint32_t value, uint32_t size);

}  // namespace gba
