#pragma once
#include <cstdint>
#include <optional>

namespace kelvarune {

// Keys handed on by the host (or a diagnostic replay) for the next frame: the guest gets them
// at that frame's VBlank start, never at the moment they were read.
struct StagedKeys {
    std::optional<uint16_t> keys;  // 10 bits, active-low; nothing until the host first gives some
    bool replayed = false;         // a diagnostic replay stages them: no touch adds to them

    void stage(uint16_t value) { keys = static_cast<uint16_t>(value & 0x3FF); }
};

}  // namespace kelvarune
