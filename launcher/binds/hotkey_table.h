#pragma once
// The host shortcuts: their keys in config.ini [KeyMap], which the game window reads at start,
// and the labels the launcher shows for them.
#include <cstdint>

#include "launcher/launcher_model.h"

inline constexpr const char* kHotkeyKey[kLauncherHotkeyCount] = {
    "Fullscreen",    "Reset",     "Pause",      "PauseDimmed",   "Turbo",          "WindowBigger",
    "WindowSmaller", "VolumeUp",  "VolumeDown", "DisplayPerf",   "ToggleRenderer", "SolarBrighter",
    "SolarDimmer",   "SolarLive", "Rewind",     "SaveStateMenu", "OpenLauncher",   "TurboToggle",
};

// Shown while [KeyMap] has no line for a shortcut; never written to the file.
inline constexpr const char* kHotkeyDef[kLauncherHotkeyCount] = {
    "Alt+Return", "Ctrl+R", "Shift+P", "P", "Tab", "",   "",   "Keypad +", "Keypad -",
    "F",          "R",      "",        "",  "",    "F8", "F7", "Ctrl+L",   "F9",
};

extern "C" {

// Fills the 18 labels from the [KeyMap] section of `config_path` (null or empty: "config.ini"),
// over the defaults: "(unbound)" for a cleared shortcut, else the value as written, without an
// inline '#' comment.
void launcher_hotkey_labels_load(const char* config_path, char labels[kLauncherHotkeyCount][kLauncherLabelSize]);

// Stores shortcut `index` in [KeyMap] as "Ctrl+", "Alt+" and "Shift+" (each when the SDL modifier
// mask holds either key of it) before SDL's name of `key_code`, or "None" for key code 0, and
// refreshes its label when `labels` is given. An index outside the table changes nothing.
void launcher_hotkey_write(const char* config_path, int index, int32_t key_code, int modifiers,
                           char labels[kLauncherHotkeyCount][kLauncherLabelSize]);

// The capture's answer for the model's hotkey row `index`: written to the remembered config.ini
// (g_launcher_config_path) and shown in the model's label. Nothing happens without a model.
void launcher_binds_set_hotkey(LauncherModel* model, int index, int32_t key_code, int modifiers);
}
