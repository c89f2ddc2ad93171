#include <fcntl.h>
#include <unistd.h>

#include "debug/replay/replay_file.h"

namespace kelvarune::debug {

// O_NOFOLLOW: a link planted at a segment's name must not redirect the write to another file.
std::FILE* create_replay_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
}

}  // namespace kelvarune::debug
