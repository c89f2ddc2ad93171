#pragma once
#include <cstdint>
#include <string>

namespace kelvarune {

// Presents per second in the window title, counted over windows of just over half a second.
class FpsReadout {
public:
    void restart() {
        started_ = false;
        frames_ = 0;
    }
    // Counts one present at `now_ms`; true with the new title in `title` when a window closed.
    bool on_present(uint32_t now_ms, const std::string& plain, std::string* title);

private:
    bool started_ = false;
    uint32_t start_ms_ = 0;
    uint32_t frames_ = 0;
};

}  // namespace kelvarune
