#pragma once
// The keyboard bind store: one key per button of a 16-button pad for two players, kept in
// keybinds.ini, whose [player1] section the game window reads at start. Binding codes are SDL
// scancodes, 0 unbound. Player 2 selects the second player and every other number the first;
// a button index of 16 or more (compared unsigned) reads 0 and changes nothing.
#include <cstdint>

extern "C" {

// Takes the file "keybinds.ini" in the folder of `path_hint` (any file's path there; null or a
// bare name means the working folder) and loads it over the codes held, or writes it from them
// when no file is there yet.
void larkspan_keybinds_init(const char* path_hint);
// Rewrites the whole file from the codes held; lines added by hand are not kept.
void larkspan_keybinds_save(void);

int32_t* larkspan_keybinds_get(void);  // 32 codes, player 1's 16 first
int larkspan_keybinds_button_count(void);
const char* larkspan_keybinds_button_name(int index);  // "?" out of range
int32_t larkspan_keybinds_get_button(int player, int index);
// Memory only; the caller saves.
void larkspan_keybinds_set_button(int player, int index, int32_t code);
void larkspan_keybinds_reset_player(int player);

// The SNES-order button mask (bit 11 down to 0: B, Y, Select, Start, Up, Down, Left, Right, A, X,
// L, R) of the buttons whose keys are held in `key_state`, SDL's array of 512 scancode bytes.
uint32_t larkspan_keybinds_read_player(const uint8_t* key_state, int player);
}
