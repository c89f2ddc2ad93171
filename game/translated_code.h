#pragma once
// The game module: the translated game and BIOS code with their dispatch tables, native-RAM
// templates and symbol map, as the offline translator generates them.

#include <stdint.h>

extern "C" {

// Hands every table of the module to the runtime. The session calls it once at start-up.
void game_register_translated_code();

// The identity of the ROM the translation was made from: lower-case SHA-1 hex and CRC-32, or ""
// and 0 in a build without one.
const char* game_translated_rom_sha1();
uint32_t game_translated_rom_crc32();

}  // extern "C"
