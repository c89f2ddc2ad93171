/*
 * Counts presents until 500 ms or more have passed, then writes the measured rate after the plain
 * title and starts a new window.
 */
#include "host/window/fps_readout.h"

#include <cstdio>

namespace kelvarune {

namespace {

constexpr uint32_t kWindowMs = 499;

}  // namespace

bool FpsReadout::on_present(uint32_t now_ms, const std::string& plain, std::string* title) {
    ++frames_;
    if (!started_) {
        started_ = true;
        start_ms_ = now_ms;
    }
    // Unsigned subtraction stays correct when the millisecond clock wraps.
    const uint32_t elapsed = now_ms - start_ms_;
    if (elapsed <= kWindowMs) return false;
    char text[64];
    std::snprintf(text, sizeof text, " \xE2\x80\x94 %.1f fps", static_cast<double>(frames_) * 1000.0 / elapsed);
    *title = plain + text;
    start_ms_ = now_ms;
    frames_ = 0;
    return true;
}

}  // namespace kelvarune
