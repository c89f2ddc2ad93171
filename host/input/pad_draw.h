#pragma once
#include "host/host_overlay.h"
#include "host/input/pad_layout.h"

namespace kelvarune {
class TouchHub;
}

namespace kelvarune::input {

// The overlay pass's three pad drawings, in drawable pixels, in this order.
void draw_touch_pad(const TouchSettings& t, const PadLayout& layout, const FingerRecords& fingers, float px_per_mm,
                    HostOverlay& overlay);
void draw_pad_toggle(const TouchSettings& t, const PadLayout& layout, const FingerRecords& fingers,
                     HostOverlay& overlay);
// The ring that fills while a finger is held still toward the host's long press.
void draw_engine_long_press(const TouchSettings& t, bool menu_exists, TouchHub& hub, float px_per_mm,
                            HostOverlay& overlay);

}  // namespace kelvarune::input
