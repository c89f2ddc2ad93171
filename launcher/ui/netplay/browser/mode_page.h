#pragma once
// Before the browser the user picks how to play: the mode page (LAN / Direct IP or online), the
// sign-in page for servers that want an account, the Network Settings dialog, and the display
// size combo on top of every netplay view.
#include "host/menu/launcher_theme.h"
#include "launcher/launcher_model.h"

namespace kelvarune::launcher {

// The display size combo; drawn only with more than one size to choose.
void draw_netplay_view(LauncherModel* model);
// One clickable card at the cursor, `width` x 150; true on the frame it is clicked.
bool np_mode_card(const LauncherTheme& theme, const char* id, const char* title, const char* body, float width,
                  bool accent);
void draw_netplay_mode_page(LauncherModel* model, const LauncherTheme& theme);  // view 8
void draw_netplay_signin_page(LauncherModel* model, const LauncherTheme& theme);  // view 9
// Shown while network_dialog_open is set; called every frame.
void draw_netplay_network_modal(LauncherModel* model, const LauncherTheme& theme);

}  // namespace kelvarune::launcher
