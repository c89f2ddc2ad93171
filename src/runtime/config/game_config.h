#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/config/session_args.h"

namespace kelvarune {

// Sets `config_path` from the arguments before the file is read: the last positional argument or
// --config value wins; values of other value flags are stepped over.
void scan_config_path(int argc, const char* const* argv, Args& args);

// Reads `config_path` and its region files into `args`. A missing default "game.toml" is not an error.
bool load_config(Args& args, std::string* error);

// Applies one file; `default_region` (may be null) receives its [game] default_region.
bool apply_toml_file(const std::filesystem::path& path, Args& args, std::string* default_region,
                     std::string* error);

// A path from a configuration file: relative ones are taken from `base`; lexically normalised.
std::string resolve_config_path(const std::filesystem::path& base, std::string_view value);

}  // namespace kelvarune
