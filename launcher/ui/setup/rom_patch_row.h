#pragma once
// The mods view's ROM patch card: the patch file the launcher applies to a copy of the game
// before Play, and whether it does. The card only stores the choice; the model patches.
#include "host/menu/launcher_theme.h"

struct LauncherModel;

namespace kelvarune::launcher {

// Draws nothing for a null model or where the configuration offers no ROM patching.
void draw_rom_patch(LauncherModel* model, const LauncherTheme& theme);

}  // namespace kelvarune::launcher
