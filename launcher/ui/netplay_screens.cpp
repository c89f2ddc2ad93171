/*
 * Forwards the lobby room and the netplay dialogs to the code that draws them. All three dialogs
 * are called each time, and each decides from its own model flag whether to show.
 */
#include "launcher/ui/netplay_screens.h"

#include "launcher/launcher_model.h"
#include "launcher/ui/netplay/lobby_room.h"
#include "launcher/ui/netplay/player_menu.h"

namespace kelvarune::launcher {

void draw_netplay_page(LauncherModel*, const LauncherTheme&) {}

void draw_lobby_room(LauncherModel* m, const LauncherTheme& t) { draw_lobby(m, t); }

void draw_netplay_modals(LauncherModel* m, const LauncherTheme& t) {
    draw_netplay_player_modal(m, t);
    draw_netplay_moderation_modal(m, t);
    draw_netplay_report_modal(m, t);
}

}  // namespace kelvarune::launcher
