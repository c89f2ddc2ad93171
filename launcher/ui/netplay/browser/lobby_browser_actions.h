#pragma once
// The footer of the netplay browser (view 3): Host Lobby, Network Settings, Refresh, and Join
// Direct in LAN mode or Automatch online; laid out as buttons, or in an "Actions" menu when the
// footer is narrow.
#include <imgui.h>

#include "host/menu/launcher_theme.h"
#include "launcher/launcher_model.h"

namespace kelvarune::launcher {

void draw_netplay_browser_actions(LauncherModel* model, const LauncherTheme& theme, const ImVec2& origin,
                                  float width);

// Host Lobby: checks the media and the player name, then opens the Host Lobby dialog.
void np_open_host_dialog(LauncherModel* model);

}  // namespace kelvarune::launcher
