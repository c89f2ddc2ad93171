#pragma once
// The lobby's modal dialogs: shown while a flag is set, opened when no other popup is up,
// centred on the main viewport and as high as their content. With `closable` the title bar
// has a close button that clears the flag.
#include <cstdint>

namespace kelvarune::launcher {

// True while the body is to be drawn; lobby_end_modal follows. A flag cleared elsewhere closes
// the dialog on its next frame.
bool lobby_begin_modal(const char* title, uint8_t* flag, bool closable, float width = 0);
void lobby_end_modal();

}  // namespace kelvarune::launcher
