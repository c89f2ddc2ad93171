#pragma once

namespace kelvarune {

// The session's window. This build has no windowing backend yet, so no window is ever
// available: start-up then picks the headless run, and a requested window is refused.
class HostWindow {
public:
    static bool is_available();
};

}  // namespace kelvarune
