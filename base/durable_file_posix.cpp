/*
 * Supplies the POSIX calls behind the durable write: the fresh temporary file, the flush of its
 * data and the flush of its folder after the rename.
 */
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "base/durable_file.h"
#include "base/durable_file_platform.h"

namespace kelvarune::debug {

bool sync_file(std::FILE* f) { return ::fsync(::fileno(f)) == 0; }

// O_EXCL also refuses a link planted between the unlink and the open.
std::FILE* create_fresh(const std::string& path) {
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    // A failed fdopen leaves the descriptor open, so it is closed here.
    if (!f) ::close(fd);
    return f;
}

void sync_parent_folder(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare name such as "save.bin" has no parent part; its folder is the current one.
    if (parent.empty()) parent = ".";
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace kelvarune::debug
