#pragma once
#include <cstdint>
#include <optional>

#include "host/host_window.h"
#include "runtime/session/frame_pacer.h"
#include "runtime/session/session_state.h"

namespace kelvarune {

// The windowed run's window: opened before the frame loop, shown once per emulated frame (from
// the present hook deep in the guest or after a slice, whichever sees the frame first) and paced
// to the console's frame rate unless the run is uncapped.
class SessionWindow {
public:
    explicit SessionWindow(SessionMachine& m) : m_(m) {}

    // False after the window's own failure line.
    bool open();
    void install_hooks();
    // Presents the newest frame once; true when the user asked to quit.
    bool frame();
    bool quit() const { return quit_; }

private:
    SessionMachine& m_;
    HostWindow window_;
    std::optional<FramePacer> pacer_;
    uint64_t shown_frame_ = UINT64_MAX;
    bool quit_ = false;
};

}  // namespace kelvarune
