#pragma once
#include "host/menu/launcher_theme.h"

struct LauncherModel;

namespace kelvarune::launcher {

// The one borderless window over the main viewport that the screen loop draws whenever no mod
// commit runs: the header with the game's title and the view's buttons, a glowing divider, the
// body of the current view, the footer, then the top-level dialogs in their fixed order.
void draw_launcher_window(LauncherModel* model, const LauncherTheme& theme);

}  // namespace kelvarune::launcher
