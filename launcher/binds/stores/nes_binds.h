#pragma once
// The NES game's keybinds.ini as far as the launcher edits it: eight keys for each of four
// players, the light-gun ("Zapper") switches and twelve keys of the optional 3D camera. After
// the first load every change is one key written in place, so the user's comments and the
// game's gamepad sections stay; the whole file is written only when none exists. Codes are SDL
// scancodes, 0 unbound. Players are 0..3, buttons 0..7 (up, down, left, right, a, b, start,
// select), camera keys 0..11; out-of-range reads give 0 and writes do nothing. A null or empty
// path means "keybinds.ini".
#include <cstdint>

extern "C" {

// Starts again from the defaults and loads the file, or creates it when there is none. Camera
// keys the file does not name are written into its [camera] section.
void lks_nes_binds_init(const char* path);
int32_t lks_nes_binds_get(const char* path, int player, int button);
void lks_nes_binds_set(const char* path, int player, int button, int32_t code);
// Players 1 and 2 back to their defaults, 3 and 4 unbound; all eight lines are written.
void lks_nes_binds_reset(const char* path, int player);

// Either output may be null.
void lks_nes_zapper_get(const char* path, int32_t* mouse, int32_t* crosshair);
// Needs no load first: a later load reads the switches back from the file.
void lks_nes_zapper_set(const char* path, int32_t mouse, int32_t crosshair);

int32_t lks_nes_camera_bind_get(const char* path, int index);
void lks_nes_camera_bind_set(const char* path, int index, int32_t code);
void lks_nes_camera_bind_reset(const char* path);
}
