#include "launcher/ui/binding_capture.h"

namespace kelvarune::launcher {

// Leaves every event to the caller, and reports no Auto Map walk.
bool try_capture(LauncherModel*, const SDL_Event&) { return false; }

bool automap_running() { return false; }

}  // namespace kelvarune::launcher
