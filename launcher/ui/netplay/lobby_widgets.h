#pragma once
// What the lobby's screens draw alike: text in a theme colour, translated and left in the item
// recorder, and modal dialogs shown while a flag is set.
#include <cstdint>

#include "host/menu/launcher_theme.h"

namespace kelvarune::launcher {

// `text` translated, in `colour`; `wrap` > 0 wraps that far from the cursor.
void lobby_text(const LauncherColor& colour, const char* text, float wrap = 0);

// A modal opened when no other popup is up, centred on the main viewport and as high as its
// content. With `closable` the title bar has a close button that clears the flag.
// True while the body is to be drawn; lobby_end_modal follows. A flag cleared elsewhere closes
// the dialog on its next frame.
bool lobby_begin_modal(const char* title, uint8_t* flag, bool closable, float width = 0);
void lobby_end_modal();

}  // namespace kelvarune::launcher
