#pragma once
// Launcher view 7: the room the user hosts or has joined, with its seats, chat and dialogs
// (Lobby Settings, seat-swap requests, "Game ROM needed" and the mod dialogs).
#include "host/menu/launcher_theme.h"
#include "launcher/launcher_model.h"

namespace kelvarune::launcher {

void draw_lobby(LauncherModel* model, const LauncherTheme& theme);

// Once per launcher frame with netplay on: a room the service reports brings up view 7, and
// view 7 without a room goes back to the browser.
void lobby_follow_room(LauncherModel* model);

// Forgets the room's screen state (its flags, a "Later" answer to the game prompt, the seat
// requests being declined, the public address) and returns to the browser.
void lobby_forget_room(LauncherModel* model);

}  // namespace kelvarune::launcher
