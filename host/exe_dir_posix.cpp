#include "host/exe_dir.h"

#include <filesystem>
#include <system_error>

namespace kelvarune {

std::string executable_path(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path image = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !image.empty()) return image.string();
    if (!argv0 || !*argv0) return {};
    // A bare name was found on PATH, so only a name with a folder says where the program is.
    const fs::path given(argv0);
    if (!given.has_parent_path()) return given.string();
    const fs::path absolute = fs::absolute(given, ec);
    return ec ? given.string() : absolute.string();
}

}  // namespace kelvarune
