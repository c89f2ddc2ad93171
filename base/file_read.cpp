#include "base/file_read.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>

namespace kelvarune {

namespace {

// The two readers differ only in how they word their failures.
struct ReadMessages {
    const char* open;
    const char* size;
    const char* read;
};

constexpr ReadMessages kStartupMessages{"could not open ", "could not stat ", "could not read "};
constexpr ReadMessages kAssetMessages{"open failed: ", "ftell failed: ", "short read: "};

bool fail(std::string* error, const char* prefix, const std::string& path) {
    if (error) *error = prefix + path;
    return false;
}

// A directory opens as a stream on POSIX and reports a nonsense size, so it is refused up front.
bool is_directory(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool read_whole(const std::string& path, const ReadMessages& messages, std::vector<uint8_t>& out,
                std::string* error) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in.is_open() || is_directory(path)) return fail(error, messages.open, path);
    const std::streamoff size = in.tellg();
    if (size < 0) return fail(error, messages.size, path);
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return fail(error, messages.read, path);
    } catch (const std::length_error&) {
        return fail(error, messages.read, path);
    }
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (!in || in.gcount() != size) return fail(error, messages.read, path);
    out.swap(bytes);
    return true;
}

}  // namespace

bool read_file(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    return read_whole(path, kStartupMessages, out, &error);
}

std::vector<uint8_t> read_file(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    read_whole(path, kAssetMessages, bytes, error);
    return bytes;
}

}  // namespace kelvarune
