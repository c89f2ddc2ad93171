/*
 * Routes the launcher's netplay drawing to the screens that do it: one entry picks a page by view
 * number, one draws the room, and one runs the dialogs.
 */
#include "launcher/ui/netplay/netplay_screens.h"

#include "launcher/launcher_model.h"
#include "launcher/ui/netplay/browser/browser.h"
#include "launcher/ui/netplay/browser/lobby_entry_dialogs.h"
#include "launcher/ui/netplay/browser/mode_page.h"
#include "launcher/ui/netplay/lobby/lobby_room.h"
#include "launcher/ui/netplay/people/player_menu.h"

namespace kelvarune::launcher {

void draw_netplay_page(LauncherModel* m, const LauncherTheme& t) {
    if (!m) return;
    switch (m->view) {
    case 3: return draw_netplay(m, t);
    case 8: return draw_netplay_mode_page(m, t);
    case 9: return draw_netplay_signin_page(m, t);
    // Other view numbers draw nothing here; view 7, for one, goes through draw_lobby_room.
    default: return;
    }
}

void draw_lobby_room(LauncherModel* m, const LauncherTheme& t) { draw_lobby(m, t); }

// Makes its calls in this order whatever the view is, so dialogs are not tied to one page.
void draw_netplay_modals(LauncherModel* m, const LauncherTheme& t) {
    draw_netplay_network_modal(m, t);
    draw_netplay_player_modal(m, t);
    draw_netplay_host_modal(m, t);
    draw_netplay_password_modal(m, t);
    draw_netplay_direct_modal(m, t);
    draw_netplay_automatch_modal(m, t);
    draw_netplay_moderation_modal(m, t);
    draw_netplay_report_modal(m, t);
}

}  // namespace kelvarune::launcher
