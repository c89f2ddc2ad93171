#pragma once
// Shared by the window tests that open a real SDL window: a scripted clock, a test frame and
// reading back what the renderer shows.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "host/host_clock.h"
#include "host/window/host_window.h"
#include "host/window/window_backend.h"

namespace kvtest {

// Milliseconds and counter ticks the test sets by hand.
struct ScriptedClock {
    static inline uint32_t ms = 0;
    static inline uint64_t ticks = 0;
    static uint32_t ticks_ms() { return ms; }
    static uint64_t counter() { return ticks; }
    static uint64_t frequency() { return 1000000; }
};

class ClockScope {
public:
    ClockScope() { kelvarune::set_host_clock(&clock_); }
    ~ClockScope() { kelvarune::set_host_clock(nullptr); }

private:
    kelvarune::HostClock clock_{ScriptedClock::ticks_ms, ScriptedClock::counter, ScriptedClock::frequency};
};

// Every channel different across the picture, so a shifted or swapped copy shows.
inline std::vector<uint8_t> test_frame(int w, int h) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(x * 8 + y);
            p[1] = static_cast<uint8_t>(y * 8 + x * 3);
            p[2] = static_cast<uint8_t>((x ^ y) * 5);
        }
    }
    return rgb;
}

// The renderer's current picture as packed RGB888 of the given size at the origin.
inline std::vector<uint8_t> read_back(kelvarune::HostWindow& window, int w, int h) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
    kelvarune::HostWindow::Backend* b = window.backend();
    if (!b) return {};
    const SDL_Rect r{0, 0, w, h};
    if (SDL_RenderReadPixels(b->renderer, &r, SDL_PIXELFORMAT_RGB24, out.data(), w * 3) != 0) return {};
    return out;
}

}  // namespace kvtest
