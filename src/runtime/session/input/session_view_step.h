#pragma once
#include <cstdint>
#include <vector>

#include "runtime/session/input/session_menu.h"
#include "runtime/session/input/view_geometry.h"
#include "runtime/session/session_state.h"

namespace kelvarune {

class HostWindow;

// The session's view size in use: applied to the PPU, the window, the touch layer, the game and
// the frame buffer; in the resize-driven view recomputed from the window on every presented frame.
class ViewStep {
public:
    ViewStep(SessionMachine& m, HostWindow& window, std::vector<uint8_t>& frame);

    // The menu whose view-mode requests this step takes up; null for none.
    void attach_menu(RuntimeUiContext* menu) { menu_ = menu; }
    // False when the totals are unchanged or the window refused the size.
    bool apply(const ViewGeometry& g);
    // True when it applied a new geometry (the caller then renders the whole frame again).
    bool update();
    bool resize_driven() const { return resize_driven_; }

private:
    bool follow_window();
    void publish_default_touch() const;

    SessionMachine& m_;
    HostWindow& window_;
    std::vector<uint8_t>& frame_;
    RuntimeUiContext* menu_ = nullptr;
    bool resize_driven_;
    bool installer_called_;
};

}  // namespace kelvarune
