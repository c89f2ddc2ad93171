/*
 * Gives the milliseconds since its first call from a steady clock, cut to 32 bits, so it wraps
 * after about 49.7 days.
 */
#include <chrono>

#include "host/touch/touch_hub.h"

namespace kelvarune {

uint32_t touch_clock_ms() {
    using clock = std::chrono::steady_clock;
    static const clock::time_point origin = clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - origin);
    return static_cast<uint32_t>(elapsed.count());
}

}  // namespace kelvarune
