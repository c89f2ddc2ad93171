#include "gba/bios/gba_bios.h"

#include "base/sha1.h"

#include <cstring>

namespace gba {

GbaBios::GbaBios() { std::memset(image, 0, sizeof(image)); }

// Called once the whole image is in `image`.
bool GbaBios::accept(const std::string& expected_sha1, std::string* error) {
    sha1_hex = sha1(image, kSize).hex();
    if (expected_sha1.empty() || expected_sha1 == sha1_hex) {
        loaded = true;
        return true;
    }
    if (error) *error = "BIOS SHA-1 mismatch: got " + sha1_hex + " expected " + expected_sha1;
    return false;
}

}  // namespace gba
