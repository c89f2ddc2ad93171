#pragma once
#include "host/menu/launcher_theme.h"

struct LauncherModel;

namespace kelvarune::launcher {

// The strip under the body with the launcher's main action, at the cursor across the available
// width. This build's footer offers PLAY (also the Return key) and Quit (also Escape).
void draw_footer(LauncherModel* model, const LauncherTheme& theme);

}  // namespace kelvarune::launcher
