#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/regular_file.h"

namespace kelvarune {

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

// O_NONBLOCK makes the open of a FIFO without a writer, or of a slow device, return at once;
// a regular file reads the same with or without it.
RegularFile::Open RegularFile::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Open::kFailed;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return Open::kFailed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Open::kNotRegular;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    return Open::kOk;
}

bool RegularFile::read(uint8_t* out, size_t n) {
    while (n > 0) {
        const ssize_t got = ::read(fd_, out, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

std::FILE* RegularFile::release_stream() {
    if (fd_ < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd_, "rb");
    if (!stream) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    return stream;
}

}  // namespace kelvarune
