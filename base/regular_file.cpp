/*
 * Reads a whole regular file into memory, as bytes or as text, and reports each failure as a
 * result value instead of an exception from the buffer's allocation.
 */
#include "base/regular_file.h"

#include <limits>
#include <new>
#include <stdexcept>

namespace kelvarune {

ReadResult read_regular_file(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& out) {
    RegularFile file;
    switch (file.open(path)) {
        case RegularFile::Open::kFailed: return ReadResult::kOpenFailed;
        case RegularFile::Open::kNotRegular: return ReadResult::kNotRegular;
        case RegularFile::Open::kOk: break;
    }
    // The second test keeps the cast to size_t below from cutting the size short.
    if (file.size() > max_bytes || file.size() > std::numeric_limits<size_t>::max()) return ReadResult::kTooLarge;
    // Filled apart from `out` and swapped in only at the end, so a failure leaves the caller's
    // data alone.
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(file.size()));
    } catch (const std::bad_alloc&) {
        return ReadResult::kReadFailed;
    } catch (const std::length_error&) {
        return ReadResult::kReadFailed;
    }
    // A file that shrank after it was opened fails here; bytes added since then are not read.
    if (!file.read(bytes.data(), bytes.size())) return ReadResult::kReadFailed;
    out.swap(bytes);
    return ReadResult::kOk;
}

ReadResult read_regular_text(const std::string& path, std::string& out) {
    std::vector<uint8_t> bytes;
    const ReadResult result = read_regular_file(path, std::numeric_limits<uint64_t>::max(), bytes);
    if (result == ReadResult::kOk) out.assign(bytes.begin(), bytes.end());
    return result;
}

std::string not_regular_message(const std::string& path) { return path + " is not a regular file"; }

}  // namespace kelvarune
