#pragma once
#include <SDL2/SDL_events.h>

struct LauncherModel;

namespace kelvarune::launcher {

// Offers a window event to the binding capture first; true when the capture used it. With no
// capture screen in this build yet, nothing is captured.
bool try_capture(LauncherModel* model, const SDL_Event& event);

// Whether the binding tables' Auto Map walk runs; none without the tables.
bool automap_running();

}  // namespace kelvarune::launcher
