#pragma once
// The footer row of the lobby room: Leave Lobby, the settings dialog, the mods dialog, and the
// host's PLAY (or a guest's game pick or wait), with what PLAY sends to the service.
#include <imgui.h>

#include "host/menu/launcher_theme.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/netplay/lobby/lobby_snapshot.h"

namespace kelvarune::launcher {

void draw_lobby_footer(LauncherModel* model, const LauncherTheme& theme, const ImVec2& origin, float width);

// Why the host's PLAY is disabled, or null when the room may start.
const char* lobby_play_blocker(const LobbySnapshot& snapshot);
// PLAY: the room's latencies become the input delay and prediction unless set by hand, then the
// service is asked to start the match.
void lobby_press_play(LauncherModel* model, const RecompLauncherCNetplayCallbacks* service);
// Leave Lobby: forgets the room's screen state and returns to the browser.
void lobby_leave(LauncherModel* model, const RecompLauncherCNetplayCallbacks* service);

}  // namespace kelvarune::launcher
