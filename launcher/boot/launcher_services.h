#pragma once
// What the run window needs of the screens.
#include "host/menu/launcher_theme.h"
#include "launcher/launcher_model.h"
#include "launcher/platform/launcher_platform.h"

// Runs the screens until the user leaves: 1 play, 3 play after a relaunch, anything else quit.
int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme& theme);
