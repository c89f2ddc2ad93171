/*
 * Replaces a file by unlinking the name and creating it again with O_EXCL, then writes until all
 * the bytes are out.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "mods/install/mod_new_file.h"

namespace kelvarune::mods {

namespace {

bool write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        // A write may take only part: 4 of 10 bytes leaves data 4 further on and size at 6.
        data += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

}  // namespace

bool write_new_file(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = write_all(fd, data, size);
    // Closing comes first so it also happens after a failed write.
    return ::close(fd) == 0 && written;
}

}  // namespace kelvarune::mods
