#pragma once
// The content of the lobby's settings dialog: how others reach the room, and the match settings
// the host edits and guests see as the host set them.
#include "host/menu/launcher_theme.h"
#include "launcher/launcher_model.h"

#include <imgui.h>

namespace kelvarune::launcher {

// Set once the host's screen took the room's match settings from the service; cleared when the
// settings dialog opens and when a room is entered or left, so the host starts from the room's.
extern bool g_lobby_settings_synced;

// A read-only line whose text can be selected and copied, in the muted colour on a darker frame.
void np_copyable_readonly_input(const char* id, const char* text, const ImVec2& size, const LauncherTheme& theme);

void draw_lobby_room_panel(LauncherModel* model, const LauncherTheme& theme,
                           const RecompLauncherCNetplayCallbacks* service);
void draw_lobby_match_settings(LauncherModel* model, const LauncherTheme& theme,
                               const RecompLauncherCNetplayCallbacks* service, bool local_is_host);

}  // namespace kelvarune::launcher
