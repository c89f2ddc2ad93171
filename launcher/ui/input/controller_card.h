#pragma once
// The dashboard's controller card and the input-source list it shares with the controller view:
// None, the keyboard, and the pads that are connected or, on PLAYSTATION, remembered.
#include "host/menu/launcher_theme.h"

struct LauncherModel;

namespace kelvarune::launcher {

// The entries of an open input-source combo for player index `player`.
void draw_source_selectables(LauncherModel* model, int player);
// The combo `id`, `width` wide, previewing the player's source, with those entries.
void source_combo(LauncherModel* model, int player, const char* id, float width);

}  // namespace kelvarune::launcher
