#include "launcher/ui/netplay_screens.h"

namespace kelvarune::launcher {

void draw_netplay_page(LauncherModel*, const LauncherTheme&) {}

void draw_lobby_room(LauncherModel*, const LauncherTheme&) {}

void draw_netplay_modals(LauncherModel*, const LauncherTheme&) {}

}  // namespace kelvarune::launcher
