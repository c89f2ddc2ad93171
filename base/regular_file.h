#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kelvarune {

// A file opened for reading only when it is a regular file. The kind is taken from the opened
// descriptor, so nothing can swap the file between the check and the read, and the open never
// waits: a FIFO without a writer, or a device, is refused at once instead of hanging the reader.
class RegularFile {
public:
    enum class Open { kOk, kFailed, kNotRegular };

    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    Open open(const std::string& path);
    uint64_t size() const { return size_; }
    // The next `n` bytes; false when fewer could be read.
    bool read(uint8_t* out, size_t n);
    // Hands the open file over as a stdio stream for readers that seek and read lines; null
    // when nothing is open or the stream cannot be made. Either way this object is closed after.
    std::FILE* release_stream();

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

enum class ReadResult { kOk, kOpenFailed, kNotRegular, kTooLarge, kReadFailed };

// A regular file of at most `max_bytes`, read whole into `out`; on failure `out` is left as it
// was. The size is checked before anything is read.
ReadResult read_regular_file(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& out);

// The whole file as text, for the line readers of configuration files.
ReadResult read_regular_text(const std::string& path, std::string& out);

// How every reader words a path that is no regular file (a folder, a FIFO, a device).
std::string not_regular_message(const std::string& path);

}  // namespace kelvarune
