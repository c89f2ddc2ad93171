#pragma once
#include "host/menu/launcher_theme.h"

struct LauncherModel;

// The netplay and lobby screens, drawn only while a netplay service is attached (never in this
// program); their pages come with the netplay screens.
namespace kelvarune::launcher {

// The body of views 3 (browser), 8 (mode page) and 9 (sign-in).
void draw_netplay_page(LauncherModel* model, const LauncherTheme& theme);
// The body of view 7.
void draw_lobby_room(LauncherModel* model, const LauncherTheme& theme);
// The netplay dialogs, in their fixed order after the launcher's own.
void draw_netplay_modals(LauncherModel* model, const LauncherTheme& theme);

}  // namespace kelvarune::launcher
