#pragma once
#include <string>

namespace kelvarune {

// Path of the running program image; `argv0` (may be null) is the fallback when the system
// cannot name it.
std::string executable_path(const char* argv0);

// Folder of the running program; "." when no folder can be named.
std::string executable_dir(const char* argv0);

}  // namespace kelvarune
