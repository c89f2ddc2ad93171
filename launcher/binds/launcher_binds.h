#pragma once
// The glue between the launcher model and the bind stores: the store of the model's system is
// opened once, its codes become the label rows the controller screens print (one row per button
// and player, launcher_bind_block), and every edit the screens make goes to that store, which
// writes its file at once, and back into the rows. Player numbers are 1-based. Calls without a
// model, for another system, a player or row out of range or without a needed pad do nothing.
#include <cstdint>

#include "launcher/launcher_model.h"
#include "launcher/launcher_pad_state.h"

extern "C" {

// Remembers both paths (null or empty: "config.ini", and the store's own default bind file),
// opens the store of the model's system and fills every player's rows, the camera labels and
// the hotkey labels. Called once by the run window after the model is built.
void launcher_binds_load(LauncherModel* model, const char* config_path, const char* keybinds_path);
// Every player's rows again, after the screens change an input source.
void launcher_binds_refresh(LauncherModel* model);

// A key or mouse code (0 unbound, 1..511 scancodes, 513..517 mouse buttons) for a row.
void launcher_binds_set_button(LauncherModel* model, int player, int row, int32_t code);
// The two-key stores (PlayStation, Game Boy, Game Boy Color); slot 0 or 1.
void launcher_binds_set_button_slot(LauncherModel* model, int player, int row, int slot, int32_t code);
// N64 only: one field of input.cfg; a key goes to the keyboard, anything else to the pad layout
// when the player plays on a gamepad.
void launcher_binds_set_field(LauncherModel* model, int player, int input, int index, int kind, int value);
// kind 1 a controller button, kind 2 an axis on the side of `direction`'s sign, kind 0 clears.
void launcher_binds_set_pad_button(LauncherModel* model, int player, int row, int kind, int code, int direction);
void launcher_binds_reset_player(LauncherModel* model, int player);

// The NES light gun: both switches written to the bind file, whatever the system.
void launcher_binds_set_zapper(int mouse, int crosshair);
// The NES camera controls 0..11, unless the host keeps the bindings.
void launcher_binds_refresh_camera(LauncherModel* model);
void launcher_binds_set_camera(LauncherModel* model, int index, int32_t code);
void launcher_binds_reset_camera(LauncherModel* model);

// SNES pad mappings in config.ini (players 1 and 2): the player's current mapping remembered as
// its pad's profile, the profile renamed, emptied or applied, and whether it exists.
void launcher_binds_save_snes_gamepad(LauncherModel* model, int player);
void launcher_binds_rename_snes_gamepad(LauncherModel* model, int player, const char* name);
void launcher_binds_delete_snes_gamepad(LauncherModel* model, int player);
void launcher_binds_apply_snes_pad_profile(LauncherModel* model, int player);
int launcher_binds_snes_profile_exists(LauncherModel* model, int player);
// Each polled frame: pads given to players 1 and 2 set to a gamepad without one, and the pad
// names of those that have one refreshed.
void launcher_binds_hydrate_snes_pad_names(LauncherModel* model, const LauncherPadState* pads, int count);

// PLAYSTATION pads (player indexes 0..7 for apply, 1-based numbers elsewhere), all kept in the
// PLAYSTATION pad file. Gamepad players whose pad has no name get the remembered or a made-up one.
void launcher_binds_hydrate_psx_pad_names(LauncherModel* model);
// Each polled frame: a pad for every visible gamepad player without one, and the instance and
// name of each player's pad as it comes and goes.
void launcher_binds_sync_psx_pad_sources(LauncherModel* model, const LauncherPadState* pads, int count);
// After the user picks a pad: its remembered name and dead zone.
void launcher_binds_apply_psx_pad_profile(LauncherModel* model, int player);
void launcher_binds_rename_psx_gamepad(LauncherModel* model, int player, const char* name);
void launcher_binds_save_psx_gamepad(LauncherModel* model, int player);
void launcher_binds_save_psx_keyboard(LauncherModel* model, int player);
// Forgets the pad; every player on it goes back to the keyboard.
void launcher_binds_delete_psx_gamepad(LauncherModel* model, int player);
// Once, when the launcher ends with Play: one saved profile for every gamepad player, so the
// game finds each player's mapping.
void launcher_binds_prepare_psx_launch(LauncherModel* model, const LauncherPadState* pads, int count);
// The remembered pads, for the input-source list.
int launcher_binds_psx_known_count(void);
int launcher_binds_psx_known_at(int index, char* guid, int guid_size, char* name, int name_size);
// 0 for a null or empty GUID.
int launcher_binds_psx_name_is_custom(const char* guid);

// N64 pad profiles in the N64 pad file, for the pad a player uses.
void launcher_binds_save_n64_gamepad(LauncherModel* model, int player);
void launcher_binds_rename_n64_gamepad(LauncherModel* model, int player, const char* name);
// Forgets the pad; every player on it goes back to the keyboard.
void launcher_binds_delete_n64_gamepad(LauncherModel* model, int player);
}
