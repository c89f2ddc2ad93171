#pragma once
// What every netplay screen shares: the attached service, the status line, coloured and wrapped
// text in the theme's roles, and texts that other players chose, made safe to draw.
#include <cstddef>
#include <cstdint>

#include "host/menu/launcher_theme.h"
#include "launcher/launcher_model.h"

namespace kelvarune::launcher {

// What the service's signin_state answers.
enum : int { kNpSigninWaiting = 1, kNpSignedIn = 2, kNpSigninFailed = 3 };

// The service table while netplay is switched on, else null.
const RecompLauncherCNetplayCallbacks* np_service(const LauncherModel* model);
// The status line under the lists and in the dialogs; cut at a character boundary.
void np_set_status(LauncherModel* model, const char* text);

// Text in one of the theme's colours, left in the item recorder; `wrap` > 0 wraps that far from the
// cursor.
void np_text(const LauncherColor& colour, const char* text, float wrap = 0);
// The same, translated first.
void np_label(const LauncherColor& colour, const char* text, float wrap = 0);
// A tooltip over the item drawn last, also while it is disabled.
void np_tooltip(const char* text);

// A name, lobby name or chat line from another player as it may be drawn: control characters
// dropped, cut at a character boundary within `size` (always terminated).
void np_untrusted_text(const char* text, char* out, size_t size);
// The same in display form (colour emoji), within `size`.
void np_display_untrusted(const char* text, char* out, size_t size);

// A modal named `title` shown while the flag is set: opened when no other popup is open, centred,
// `width` wide (0: as wide as its content), as high as its content. True while its body is to be drawn;
// then np_end_modal follows. A flag cleared elsewhere closes it. With `close_clears`, the title
// bar has a close button that clears that flag.
bool np_begin_modal(const char* title, bool raised, float width = 0, uint8_t* close_clears = nullptr);
void np_end_modal();

}  // namespace kelvarune::launcher
