#pragma once
#include <cstdint>

namespace kelvarune {

// The session's view: the 240 x 160 screen with its extended-view margins.
struct ViewGeometry {
    uint32_t width = 240;  // 240 + left + right
    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t height = 160;  // 160 + top + bottom
    uint32_t top = 0;
    uint32_t bottom = 0;
};

}  // namespace kelvarune
