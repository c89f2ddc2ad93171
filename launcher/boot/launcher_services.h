#pragma once
// What the run window needs of the bind stores and of the screens.
#include "host/menu/launcher_theme.h"
#include "launcher/launcher_model.h"
#include "launcher/platform/launcher_platform.h"

// Opens the bind store of the model's system and loads its hotkeys; texts may be null.
extern "C" void launcher_binds_load(LauncherModel* model, const char* config_path, const char* keybinds_path);

// Runs the screens until the user leaves: 1 play, 3 play after a relaunch, anything else quit.
int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme& theme);
