#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace kelvarune::debug {

// Moves a finished temporary file over `target`. Whatever fails, the new data stays in
// `tmp_path` and the previous contents stay at `target` or in the backup the error names.
bool replace_file_preserving(const std::string& tmp_path, const std::string& target, std::string* error);

// The rename step, replaceable so that a refused or failing rename can be staged.
using RenameStep = std::function<void(const std::filesystem::path& from, const std::filesystem::path& to,
                                      std::error_code& ec)>;

bool replace_file_preserving(const std::string& tmp_path, const std::string& target, std::string* error,
                             const RenameStep& rename);

}  // namespace kelvarune::debug
