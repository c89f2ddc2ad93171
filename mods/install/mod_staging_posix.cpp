/*
 * Locks a folder with a non-blocking flock on a descriptor of the folder itself; that descriptor
 * is the handle, and closing it drops the lock.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "mods/install/mod_staging.h"

namespace kelvarune::mods {

int hold_folder(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    ::close(fd);
    return -1;
}

void release_folder(int held) {
    if (held >= 0) ::close(held);
}

}  // namespace kelvarune::mods
