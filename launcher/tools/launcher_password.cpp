/*
 * Computes a record's check byte and tests whole records against it. The cheap tests of magic,
 * version and digit range come before the hash.
 */
#include "launcher/tools/launcher_password.h"

#include <cstring>

namespace {

// Any seed and odd multiplier would do; reader and writer only have to agree.
constexpr uint32_t kHashSeed = 0x5A;
constexpr uint32_t kHashMultiplier = 31;

}  // namespace

uint8_t launcher_password_check(const uint8_t (&digits)[kPasswordDigits]) {
    uint32_t h = kHashSeed ^ digits[0];
    // Multiplying by an odd number can be undone in the low byte, so changing any single digit
    // changes the check.
    for (size_t i = 1; i < kPasswordDigits; ++i) h = (h * kHashMultiplier) ^ digits[i];
    return static_cast<uint8_t>(h & 0xFF);
}

bool launcher_password_valid(const LauncherPasswordRecord& record) {
    if (std::memcmp(record.magic, kPasswordMagic, sizeof kPasswordMagic) != 0) return false;
    if (record.version != kPasswordVersion) return false;
    for (uint8_t d : record.digits) {
        if (d < 1 || d > 8) return false;
    }
    return record.check == launcher_password_check(record.digits);
}
