#pragma once
// The rows the settings cards repeat: a muted label on the left and, flush right, a value button
// or a checkbox; and the hover tooltip they carry. Labels and button texts are shown translated.
#include <imgui.h>

#include "host/menu/launcher_theme.h"

namespace kelvarune::launcher {

// The card's bordered region: fitted to its content when `fit`, else the slot's height without
// scrolling. Every begin needs its end with the same `id` and `fit`.
void begin_card(const char* id, bool fit);
void end_card(const char* id, bool fit);
// A labelled button `size` wide and high showing `value`; true when clicked.
bool button_row(const char* label, const LauncherTheme& theme, const char* id, const char* value, ImVec2 size);
// A labelled checkbox showing `on`; true when toggled.
bool checkbox_row(const char* label, const LauncherTheme& theme, const char* id, bool on);
// Text drawn in `colour` and left in the item recorder under its own words.
void coloured_text(const char* text, const LauncherColor& colour, bool wrapped = false);
// The file name of a path: what follows its last '/' or '\\'.
const char* file_part(const char* path);
// Wrapped text in the theme's muted colour.
void muted_text(const char* text, const LauncherTheme& theme);
// `text` as the last item's tooltip; `at_once` skips the hover delay, `disabled` shows it on a
// disabled item too, a `wrap` above 0 wraps it that wide.
void item_tooltip(const char* text, bool at_once = false, bool disabled = false, float wrap = 0);

}  // namespace kelvarune::launcher
