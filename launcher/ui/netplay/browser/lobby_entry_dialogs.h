#pragma once
// The dialogs that lead into a room: Host Lobby, Join Direct (a LAN or Direct IP room by
// address), Join Lobby (the password of a locked lobby picked in the browser), the automatch
// queue picker and the "Match found" offer. Each is drawn every frame and shows itself while
// its request flag in the model is set ("Match found" follows the service's automatch state).
#include "host/menu/launcher_theme.h"
#include "launcher/launcher_model.h"

namespace kelvarune::launcher {

void draw_netplay_host_modal(LauncherModel* model, const LauncherTheme& theme);
void draw_netplay_direct_modal(LauncherModel* model, const LauncherTheme& theme);
void draw_netplay_password_modal(LauncherModel* model, const LauncherTheme& theme);
void draw_netplay_automatch_modal(LauncherModel* model, const LauncherTheme& theme);

// Joins an automatch queue; an empty id is the server's default queue.
void np_automatch_queue(LauncherModel* model, const char* queue_id);

}  // namespace kelvarune::launcher
