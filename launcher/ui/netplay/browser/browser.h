#pragma once
// The netplay browser (view 3): the lobby list of the lobby server or the LAN, the players online
// for this game and the server chat, with the service pumped once per frame. The operations below
// also serve the footer's netplay actions and the netplay dialogs.
#include "host/menu/launcher_theme.h"
#include "launcher/launcher_model.h"

namespace kelvarune::launcher {

void draw_netplay(LauncherModel* model, const LauncherTheme& theme);
// Makes sure the service is connected or connecting, and asks for a lobby list.
void np_connect_and_list(LauncherModel* model);
// Refresh: a LAN rescan in LAN mode, else np_connect_and_list; no lobby stays selected.
void np_refresh_lobby_list(LauncherModel* model);
// Lists this machine's addresses as the service reports them and chooses the host address.
void np_refresh_host_ip(LauncherModel* model);
// Joins the selected lobby, or opens the password prompt for a locked one.
void np_join_selected(LauncherModel* model);
// The room fields after joining `lobby`: a LAN room ("lan:" ids) keeps the address after the
// prefix; the seats come from the listing, else from the room size for that kind of room.
void np_enter_room(LauncherModel* model, const LobbyListing& lobby);
// Sends the blocked accounts once per connection, and again when the list changes.
void np_push_blocks(LauncherModel* model);

}  // namespace kelvarune::launcher
