/*
 * Wraps the regular-file reader in two forms that share one body and differ in error wording and
 * in how they return the bytes.
 */
#include "base/file_read.h"

#include <limits>

#include "base/regular_file.h"

namespace kelvarune {

namespace {

// The two readers differ only in how they word their failures.
struct ReadMessages {
    const char* open;
    const char* read;
};

constexpr ReadMessages kStartupMessages{"could not open ", "could not read "};
constexpr ReadMessages kAssetMessages{"open failed: ", "short read: "};

bool read_whole(const std::string& path, const ReadMessages& messages, std::vector<uint8_t>& out,
                std::string* error) {
    std::string why;
    // The limit is the largest 64-bit value, so kTooLarge can arise only where size_t is too
    // narrow for the file's size.
    switch (read_regular_file(path, std::numeric_limits<uint64_t>::max(), out)) {
        case ReadResult::kOk: return true;
        case ReadResult::kOpenFailed: why = messages.open + path; break;
        case ReadResult::kNotRegular: why = not_regular_message(path); break;
        case ReadResult::kTooLarge:
        case ReadResult::kReadFailed: why = messages.read + path; break;
    }
    if (error) *error = why;
    return false;
}

}  // namespace

bool read_file(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    return read_whole(path, kStartupMessages, out, &error);
}

std::vector<uint8_t> read_file(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    // A failed read leaves `bytes` empty, and so does an empty file; only `error` tells them
    // apart, and it is not cleared on success.
    read_whole(path, kAssetMessages, bytes, error);
    return bytes;
}

}  // namespace kelvarune
