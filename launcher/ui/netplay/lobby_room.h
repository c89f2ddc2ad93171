#pragma once
// Launcher view 7: the room the user hosts or has joined, with its seats, chat and dialogs
// (Lobby Settings, seat-swap requests, "Game ROM needed" and the mod dialogs).
#include "host/menu/launcher_theme.h"
#include "launcher/launcher_model.h"

namespace kelvarune::launcher {

void draw_lobby(LauncherModel* model, const LauncherTheme& theme);

// Leaving the room forgets a "Later" answer to the game prompt, so the next room asks again, and
// the seat requests being declined, which were about this room's players.
void lobby_forget_room_prompts();

}  // namespace kelvarune::launcher
