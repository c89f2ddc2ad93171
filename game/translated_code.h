#pragma once
// The game module: the translated game and BIOS code with their dispatch tables, native-RAM
// templates and symbol map, as the offline translator generates them.

extern "C" {

// Hands every table of the module to the runtime. The session calls it once at start-up.
void game_register_translated_code();

}  // extern "C"
