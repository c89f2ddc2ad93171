// The one place where the hardware model reads a host file: the user's BIOS image.
#include "gba/bios/gba_bios.h"

#include <cstdio>
#include <memory>

namespace gba {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool GbaBios::load_from_file(const std::string& path, const std::string& expected_sha1, std::string* error) {
    loaded = false;
    sha1_hex.clear();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        if (error) *error = "open failed: " + path;
        return false;
    }
    long size = std::fseek(file.get(), 0, SEEK_END) == 0 ? std::ftell(file.get()) : -1L;
    if (size >= 0 && std::fseek(file.get(), 0, SEEK_SET) != 0) size = -1;
    if (size != static_cast<long>(kSize)) {
        if (error) {
            const std::string got = size < 0 ? "<seek failed>" : std::to_string(size);
            *error = "BIOS size mismatch: expected 16384 bytes, got " + got;
        }
        return false;
    }
    if (std::fread(image, 1, kSize, file.get()) != kSize) {
        if (error) *error = "short read from BIOS file: " + path;
        return false;
    }
    return accept(expected_sha1, error);
}

}  // namespace gba
