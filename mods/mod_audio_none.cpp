#include "mods/mod_runtime.h"

// Mod audio is not in this build yet, so a loaded state has no mod voices to stop.
void gba_mod_audio_on_savestate_load() {}
