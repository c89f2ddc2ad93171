#pragma once
#include <filesystem>
#include <string>

namespace kelvarune {

// Loads the mod state of one game; false leaves the session without mods.
bool mod_runtime_initialize(const std::filesystem::path& mods_root, const std::string& game_id,
                            const std::string& rom_sha1, std::string* error);

// Applies the selected mods to this launch; false stops the start-up.
bool mod_runtime_commit(const std::filesystem::path& rom_path, std::string* error);

// True once the mod state was loaded from a mods folder.
bool mod_runtime_initialized();

// Without an initialised runtime this does nothing. Otherwise it resets the mod plugin state
// and activates the plugins of the selected features.
void mod_runtime_activate_plugins();

}  // namespace kelvarune

extern "C" {

// Non-zero when a mod enabled the adaptive extended view.
int gba_mod_adaptive_view_enabled();
// The same start-up for callers without the namespaced interface; 1 on success. A null root
// means the relative folder "mods", a null id or digest an empty text; the error text is dropped.
int gba_mod_runtime_initialize_c(const char* mods_root, const char* game_id, const char* rom_sha1);
// A null ROM path skips the ROM check; the user is never asked.
int gba_mod_runtime_commit_c(const char* rom_path);

}
