/*
 * Answers false without probing the system, so every call agrees.
 */
#include "host/host_window.h"

namespace kelvarune {

bool HostWindow::is_available() { return false; }

}  // namespace kelvarune
