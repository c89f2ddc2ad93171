#pragma once
// The Genesis game's settings.ini as far as its player sections go: "[input.p1]" to
// "[input.p4]", each with one key ("key.<Button> = <scancode>") and one pad control
// ("pad.<Button> = button:<n> | axis:<n>:<sign> | none") per button of a six-button pad. A
// change rewrites only the changed player's lines, in place; every other line of the file stays.
// Players are 0..3, buttons 0..11 (Up, Down, Left, Right, A, B, C, Start, X, Y, Z, Mode); reads
// out of range give 0 and writes do nothing. A null or empty path means "settings.ini".
#include <cstdint>

extern "C" {

// Back to the defaults, then the file over them; a missing file is not created.
void lks_genesis_binds_init(const char* path);
int32_t lks_genesis_binds_get_key(const char* path, int player, int button);
// Pad kinds: 0 none, 1 button (SDL game-controller button), 2 axis (SDL game-controller axis,
// direction -1 or +1). Outputs may be null; answers the direction.
int32_t lks_genesis_binds_get_pad(const char* path, int player, int button, int32_t* kind, int32_t* code,
                                  int32_t* direction);
void lks_genesis_binds_set_key(const char* path, int player, int button, int32_t code);
void lks_genesis_binds_set_pad(const char* path, int player, int button, int32_t kind, int32_t code,
                               int32_t direction);
// Players 1 and 2 back to their default keys, 3 and 4 unbound; every player's pad to the defaults.
void lks_genesis_binds_reset(const char* path, int player);
}
