#include "mods/mod_runtime.h"

// This build carries no mod system. Initialisation therefore always fails, and the calls that may
// follow only a successful one find nothing initialised: the commit succeeds without doing
// anything and activation finds no runtime to activate.

namespace kelvarune {

bool mod_runtime_initialize(const std::filesystem::path&, const std::string&, const std::string&,
                            std::string* error) {
    if (error) *error = "mod support is not part of this build";
    return false;
}

bool mod_runtime_commit(const std::filesystem::path&, std::string*) { return true; }

bool mod_runtime_initialized() { return false; }

}  // namespace kelvarune

void gba_mod_audio_on_savestate_load() {}
