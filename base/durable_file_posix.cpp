#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "base/durable_file.h"
#include "base/durable_file_platform.h"

namespace kelvarune::debug {

bool sync_file(std::FILE* f) { return ::fsync(::fileno(f)) == 0; }

void sync_parent_folder(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) parent = ".";
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace kelvarune::debug
