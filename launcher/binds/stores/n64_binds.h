#pragma once
// The N64 runners' input.cfg: for the keyboard (device 0) and the one layout every gamepad
// shares (device 1), two entries per N64 input, each a {kind, value} pair. Kinds: 0 none,
// 1 key (SDL scancode), 2 button, 3 axis+ and 4 axis- (SDL game-controller button or axis),
// 5 joybtn, 6 joyaxis+ and 7 joyaxis- (raw joystick numbers). Devices and indexes are 0 or 1,
// inputs 0..17; other calls read {0, -1} and change nothing. A null or empty path means
// "input.cfg"; every change rewrites the whole file.
#include <cstdint>

extern "C" {

// Back to the defaults, then the file over them; a missing file is not created.
void lks_n64_binds_init(const char* path);
// Either output may be null.
void lks_n64_binds_get(const char* path, int device, int input, int index, int32_t* kind, int32_t* value);
void lks_n64_binds_set(const char* path, int device, int input, int index, int32_t kind, int32_t value);
void lks_n64_binds_reset_device(const char* path, int device);
// A short text for an entry: SDL's key name, the pad control's name, "Btn 3", "Axis 2+" ...
void lks_n64_binds_label(int32_t kind, int32_t value, char* out, int size);
}
