#pragma once
// The assist shortcuts: host conveniences bound to a key and, when player 1's pad is there, a
// controller button or chord. The assist page and the controller view show the same table.
#include <cstddef>

#include "host/menu/launcher_theme.h"

struct LauncherModel;

namespace kelvarune::launcher {

// Whether the Controller column shows: always, except on PLAYSTATION while player 1's gamepad
// is not connected.
bool assist_pad_column_available(const LauncherModel* model);
// A shortcut's pad code as text; on PLAYSTATION single buttons and axes read "select + ...".
void assist_pad_label(const LauncherModel* model, int code, char* buf, size_t size);
// On PLAYSTATION, when a shortcut is a single button or axis: that it fires with Select held.
void draw_assist_pad_chord_hint(const LauncherModel* model, const LauncherTheme& theme);

// How one of the two screens lays the table out.
struct AssistTableLook {
    const char* id;
    bool fixed;            // fixed column widths, else weights
    float columns[3];      // widths or weights of Action, Keyboard, Controller
    float button_width;    // -1 fills the column
    const char* key_wait;  // a button's text while its capture waits
    const char* pad_wait;
};
// The table and, under it, why the Controller column is hidden or the Select hint.
void draw_assist_table(LauncherModel* model, const LauncherTheme& theme, const AssistTableLook& look);
// "Listening..." while an assist capture waits.
void draw_assist_listening(const LauncherModel* model, const LauncherTheme& theme);

}  // namespace kelvarune::launcher
