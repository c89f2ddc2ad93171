/*
 * Takes the folder from the program's path: "/opt/app/run" gives "/opt/app", a bare "run" gives
 * ".".
 */
#include "host/exe_dir.h"

#include <filesystem>

namespace kelvarune {

std::string executable_dir(const char* argv0) {
    const std::filesystem::path parent = std::filesystem::path(executable_path(argv0)).parent_path();
    return parent.empty() ? "." : parent.string();
}

}  // namespace kelvarune
