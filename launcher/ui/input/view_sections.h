#pragma once
// The controller view's sections past the source and pak: drawn by controller_view.cpp in order.
#include "host/menu/launcher_theme.h"

struct LauncherModel;

namespace kelvarune::launcher {

// Beside the input source: saving, renaming and forgetting the pad profile of player index `p`
// on the SNES, N64 and PLAYSTATION profiles, with their rename dialogs.
void pad_profile_buttons(LauncherModel* model, const LauncherTheme& theme, int p);

// The mouse of a keyboard player, player 1's motion sensor, and the 3D camera keys of an enabled
// mod feature that asks for them.
void mouse_section(LauncherModel* model, const LauncherTheme& theme);
void motion_section(LauncherModel* model, const LauncherTheme& theme);
void camera_section(LauncherModel* model, const LauncherTheme& theme);

}  // namespace kelvarune::launcher
