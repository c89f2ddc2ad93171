#pragma once
#include <cstddef>

#include "host/menu/launcher_theme.h"

struct LauncherModel;

namespace kelvarune::launcher {

// The strip under the body with the launcher's main action, at the cursor across the available
// width: the view's left-hand control (the skip-launcher switch on the dashboard, Restore
// Defaults on the settings view), QUIT GAME when resuming or NETPLAY where a netplay service is
// attached, and PLAY (RESUME; also Return), enabled only when the game may start or the BIOS
// prompt may be offered. Escape quits.
void draw_footer(LauncherModel* model, const LauncherTheme& theme);

// The screen loop's word that a pad's Start or right face button went down: the next footer
// moves the keyboard focus to its first button, as Backspace does.
void footer_note_pad_button(int sdl_controller_button);

// Why PLAY is disabled, translated, into out: the first of the footer's reasons that holds.
void footer_play_blocker(const LauncherModel* model, char* out, size_t out_size);

}  // namespace kelvarune::launcher
