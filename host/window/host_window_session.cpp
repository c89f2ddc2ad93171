// The session's calls on the window that the input side answers; until it does, the window keeps
// its defaults, never goes to the background and has no menu attached.
#include <algorithm>

#include "host/window/window_backend.h"

namespace kelvarune {

void HostWindow::load_input_config(const char* directory, bool assist_tools_default, int fast_forward_default) {
    Backend* b = backend();
    if (!b || !directory) return;
    b->assist_tools = assist_tools_default;
    b->fast_forward_multiplier = std::clamp(fast_forward_default, 2, 10);
}

bool HostWindow::wait_for_foreground() { return backend() != nullptr; }

void HostWindow::set_runtime_ui(RecompRuntimeUi*) {}

}  // namespace kelvarune
