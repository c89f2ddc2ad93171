// The one place where the hardware model reads a host file: the user's BIOS image.
#include "gba/bios/gba_bios.h"

#include "base/regular_file.h"

namespace gba {

// Clearing `loaded` first makes the image's reads return 0 until accept sets it again, so a failed
// reload never exposes old or half-read bytes. `error` may be null and is written only on failure.
bool GbaBios::load_from_file(const std::string& path, const std::string& expected_sha1, std::string* error) {
    loaded = false;
    sha1_hex.clear();
    kelvarune::RegularFile file;
    switch (file.open(path)) {
        case kelvarune::RegularFile::Open::kOk: break;
        case kelvarune::RegularFile::Open::kFailed:
            if (error) *error = "open failed: " + path;
            return false;
        case kelvarune::RegularFile::Open::kNotRegular:
            if (error) *error = kelvarune::not_regular_message(path);
            return false;
    }
    // Checked before reading, so `image` is filled exactly: 16383 or 16385 bytes are both refused.
    if (file.size() != kSize) {
        if (error) *error = "BIOS size mismatch: expected 16384 bytes, got " + std::to_string(file.size());
        return false;
    }
    if (!file.read(image, kSize)) {
        if (error) *error = "short read from BIOS file: " + path;
        return false;
    }
    return accept(expected_sha1, error);
}

}  // namespace gba
