#pragma once
// Instructions read from a code image, for the function emitter's analysis.
#include <cstdint>

#include "armv4t/arm_ir.h"

namespace kelvarune {

// False when the address is below the base or its 2 or 4 bytes do not lie in the image; else
// the Thumb halfword or ARM word there (little-endian), decoded at `decode_address`.
bool decode_image_at(const uint8_t* image, uint64_t image_size, uint32_t image_base, uint32_t address, bool thumb,
                     uint32_t decode_address, armv4t::Instr& out);

inline bool decode_image_instr(const uint8_t* image, uint64_t image_size, uint32_t image_base, uint32_t address,
                               bool thumb, armv4t::Instr& out) {
    return decode_image_at(image, image_size, image_base, address, thumb, address, out);
}

}  // namespace kelvarune
