#pragma once
// The lobby's mod dialogs: Lobby Mods, where the host picks the features everyone runs and a
// guest sees the host's plan and fetches what is missing, and Mod files needed, which asks this
// machine for the files those mods read from the player's own copies of other games.
#include "host/menu/launcher_theme.h"
#include "launcher/launcher_model.h"

namespace kelvarune::launcher {

// Both dialogs, once per lobby frame; Mod files needed waits while Lobby Mods is open.
void draw_lobby_mod_dialogs(LauncherModel* model, const LauncherTheme& theme,
                            const RecompLauncherCNetplayCallbacks* service);

}  // namespace kelvarune::launcher
