#pragma once
#include <cstddef>

#include "host/menu/launcher_theme.h"

struct LauncherModel;

namespace kelvarune::launcher {

// The strip under the body with the launcher's main action, at the cursor across the available
// width: the view's left-hand control (the skip-launcher switch on the dashboard, Restore
// Defaults on the settings view), Quit (QUIT GAME when resuming; also Escape) and PLAY (RESUME;
// also Return), enabled only when the game may start or the BIOS prompt may be offered.
void draw_footer(LauncherModel* model, const LauncherTheme& theme);

// Why PLAY is disabled, translated, into out: the first of the footer's reasons that holds.
void footer_play_blocker(const LauncherModel* model, char* out, size_t out_size);

}  // namespace kelvarune::launcher
