#pragma once
// The PlayStation keyboard store: a primary and an alternate key for each of the DualShock's 24
// inputs, for five players, kept in a keyboard file the PlayStation game's runtime also reads and
// may regenerate. Codes are SDL scancodes, 513..517 mouse buttons, 0 unbound. Players 0..4 and
// inputs 0..23; anything else reads 0 and changes nothing, the file included. A null path means
// "keybinds.ini" in the working folder.
#include <cstdint>

extern "C" {

// Starts again from the defaults and loads the file, or writes it when it is not there or holds
// none of the DualShock's own inputs (the 16-button keyboard file of the same name, say).
void lks_psx_binds_init(const char* path);

int32_t lks_psx_binds_get(const char* path, int player, int input);
// Slot 1 is the alternate; any other slot the primary.
int32_t lks_psx_binds_get_slot(const char* path, int player, int input, int slot);
// A key moved into one slot leaves the input's other slot; the file is rewritten.
void lks_psx_binds_set(const char* path, int player, int input, int32_t code);
void lks_psx_binds_set_slot(const char* path, int player, int input, int slot, int32_t code);
void lks_psx_binds_save(const char* path);
// The player's primaries back to the defaults, no alternates; the file is rewritten.
void lks_psx_binds_reset(const char* path, int player);
}
