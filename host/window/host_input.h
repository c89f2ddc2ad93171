#pragma once
#include <cstdint>

namespace kelvarune {

// One frame's worth of host input, as the event pump hands it to the session. Edges are true for
// the one pump in which their key went down.
struct HostInput {
    bool quit = false;
    uint16_t keys = 0x3FF;  // console buttons, active low
    int32_t save_slot = 0;  // 0 = none
    int32_t load_slot = 0;
    bool solar_up = false;
    bool solar_down = false;
    bool solar_off = false;
    bool fast_forward = false;
    bool rewind = false;
    bool fullscreen_toggle = false;
    bool pause_toggle = false;
    bool scale_up = false;
    bool scale_down = false;
    bool volume_up = false;
    bool volume_down = false;
    bool fps_toggle = false;
    int32_t mouse_tilt = 0;
    bool mouse_tilt_active = false;
    float device_tilt = 0.0f;  // radians per second
    bool background = false;
    bool terminate = false;
};

}  // namespace kelvarune
