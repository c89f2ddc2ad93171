#pragma once
#include <string>

namespace kelvarune::launcher {

// The path under which the launcher opens a data file: backslashes turned to '/', an absolute
// name ("/x", "\x", "C:/x" or "C:\x") as it is, any other name taken from the executable's folder.
// The empty name gives that folder itself. Never fails; the file need not exist.
std::string asset(const char* name);

// The same rule against a given folder; an empty folder leaves the name alone.
std::string asset_in(const std::string& folder, const char* name);

}  // namespace kelvarune::launcher
