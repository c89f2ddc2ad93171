#pragma once
// The Game Boy and Game Boy Color game's keys in its flat preference file: two keyboard keys for
// each of the eight buttons, "keyboard.<action>.<slot>=key:<scancode>" or "=none", of which the
// store writes only its own 16 lines, in place; no key drives two buttons. Actions are 0..7 (up,
// down, left, right, a, b, start, select), slots 0 or 1; reads out of range give 0. With a null
// path nothing is read or written.
#include <cstdint>

extern "C" {

// Back to the defaults, then the file over them, then each key shared by several buttons left
// with one; a missing file is not created.
void lks_gb_binds_init(const char* path);
int32_t lks_gb_binds_get(const char* path, int action);
int32_t lks_gb_binds_get_slot(const char* path, int action, int slot);
// A code of 512 or more is refused. A key given to one entry is taken from every other.
void lks_gb_binds_set(const char* path, int action, int32_t code);
void lks_gb_binds_set_slot(const char* path, int action, int slot, int32_t code);
void lks_gb_binds_reset(const char* path);
}
