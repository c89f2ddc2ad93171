#pragma once
// The game-password record a host keeps in its save file: a magic, a version, twelve digits
// 1..8 and a check byte. The launcher reads it and writes it with the same hash.
#include <cstddef>
#include <cstdint>

constexpr size_t kPasswordDigits = 12;

struct LauncherPasswordRecord {
    char magic[8];  // "ZEVPASS" and a zero byte
    uint8_t version;  // 1
    uint8_t digits[kPasswordDigits];  // each 1..8
    uint8_t check;
};
static_assert(sizeof(LauncherPasswordRecord) == 22, "the record is read and written as 22 bytes");

constexpr char kPasswordMagic[8] = {'Z', 'E', 'V', 'P', 'A', 'S', 'S', '\0'};
constexpr uint8_t kPasswordVersion = 1;

// The check byte of twelve digits.
uint8_t launcher_password_check(const uint8_t (&digits)[kPasswordDigits]);

// True when the record's magic, version, digits and check byte all hold.
bool launcher_password_valid(const LauncherPasswordRecord& record);
