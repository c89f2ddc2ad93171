#pragma once
#include <cstdint>

namespace kelvarune {

// One frame's worth of host input, as the event pump hands it to the session. Edges are true for
// the one pump in which their key went down.
struct HostInput {
    bool quit = false;      // window closed, quit or terminating; also set when the window is not open
    uint16_t keys = 0x3FF;  // console buttons in key-input order, active low; 0x3FF while the menu is open
    int32_t save_slot = 0;  // 1..9 from Shift+F1..F9, 0 = none
    int32_t load_slot = 0;  // 1..9 from F1..F9
    bool solar_brighter = false;
    bool solar_dimmer = false;
    bool solar_live = false;
    bool fast = false;    // fast-forward held
    bool rewind = false;  // one rewind step is due
    bool toggle_fullscreen = false;
    bool toggle_pause = false;
    bool window_bigger = false;
    bool window_smaller = false;
    bool volume_up = false;
    bool volume_down = false;
    bool toggle_perf = false;
    int32_t mouse_dx = 0;     // relative x while the left button drags
    bool mouse_drag = false;  // left button held with no touch mode on
    float gyro_z = 0.0f;      // radians per second, 0 inside the dead zone
    bool entered_background = false;  // call wait_for_foreground next
    bool terminating = false;         // quit is set as well
};

}  // namespace kelvarune
