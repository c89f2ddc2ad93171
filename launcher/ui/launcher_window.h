#pragma once
#include "host/menu/launcher_theme.h"

struct LauncherModel;

namespace kelvarune::launcher {

// The one borderless window over the main viewport that the screen loop draws whenever no mod
// commit runs: the header with the game's title, the body of the current view, the footer, then
// the top-level dialogs.
void draw_launcher_window(LauncherModel* model, const LauncherTheme& theme);

}  // namespace kelvarune::launcher
