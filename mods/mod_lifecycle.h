#pragma once
// Bringing the mod runtime up for one game: the installed packages, the saved selection, and the
// commit that publishes the selection to the running game.
#include <filesystem>
#include <string>

#include "mods/manifest/mod_model.h"

namespace kelvarune::mods {

// Rebuilds the runtime's packages from root/packages/<id>/<version>/manifest.toml. The first
// unreadable or misplaced manifest fails the whole scan, its error naming the file.
bool scan(Runtime& runtime, std::string* error);

// Where a commit writes the new state.toml before moving it into place. Each process has its own,
// because instances started together share the folder beside the program.
std::filesystem::path state_temp_path(const Runtime& runtime);

}  // namespace kelvarune::mods

namespace kelvarune {

// The commit; with `may_ask` the user may be asked for a required file that is missing.
bool mod_runtime_commit_impl(const std::filesystem::path& rom_path, bool may_ask, std::string* error);

}  // namespace kelvarune
