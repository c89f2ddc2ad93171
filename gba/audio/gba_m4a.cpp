/*
 * Searches a ROM image for the MP2K sound engine and reports where it was found, with the engine's
 * RAM code address. A scan for a record of five little-endian words comes first. Only when it
 * finds nothing does a sliding CRC window look for the engine's main loop. Both searches give the
 * same kind of list, empty if there is no match, and no state is kept between calls.
 */
#include "gba/audio/gba_m4a.h"

#include <algorithm>

#include "base/crc32.h"

namespace gba {

namespace {

constexpr size_t kRecordSize = 20;
constexpr uint32_t kSmshTag = 0x68736D53;  // "Smsh"
constexpr uint32_t kSoundCntAddress = 0x04000006;
constexpr uint32_t kRecordTail = 0x350;
constexpr size_t kMaxSignatures = 4;

// The engine's main loop hashes to this CRC register (no final inversion) over 48 bytes; its
// literal pool then holds the RAM code address 116 bytes in.
constexpr size_t kFingerprintWindow = 48;
constexpr uint32_t kFingerprintRegister = 0xD8158030;
constexpr size_t kFingerprintInfoAt = 116;


// Built byte by byte, so neither the alignment of p nor the host's byte order matters: 53 6D 73 68
// reads as 0x68736D53.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The top byte is 2 for the external work RAM and 3 for the internal one, so a ROM address such as
// 0x08000000 fails.
bool in_work_ram(uint32_t address) { return (address >> 24) == 2 || (address >> 24) == 3; }

bool is_record(const uint8_t* p) {
    const uint32_t info = le32(p + 8);
    // Accepts a Thumb address, with bit 0 set, or a word-aligned ARM one: 0x03000001 and
    // 0x03000004 pass, 0x03000002 does not.
    const bool code_address = in_work_ram(info) && ((info & 1) != 0 || (info & 3) == 0);
    return le32(p) == kMp2kSoundInfoPointer && le32(p + 4) == kSmshTag && code_address &&
           le32(p + 12) == kSoundCntAddress && le32(p + 16) == kRecordTail;
}

bool known(const std::vector<Mp2kSig>& sigs, uint32_t info) {
    return std::any_of(sigs.begin(), sigs.end(), [info](const Mp2kSig& s) { return s.info_word == info; });
}

std::vector<Mp2kSig> find_records(const uint8_t* rom, size_t size) {
    std::vector<Mp2kSig> sigs;
    // Records are sought at word-aligned offsets only, and the bound keeps all 20 bytes inside the
    // image.
    for (size_t off = 0; off + kRecordSize <= size && sigs.size() < kMaxSignatures; off += 4) {
        if (!is_record(rom + off)) continue;
        const uint32_t info = le32(rom + off + 8);
        if (!known(sigs, info)) sigs.push_back({off, info});
    }
    return sigs;
}

// Builds without the record still carry the main loop; only its first match counts.
std::vector<Mp2kSig> find_fingerprint(const uint8_t* rom, size_t size) {
    Crc32Window window(rom, kFingerprintWindow);
    // Code may start at any halfword, so the window moves two bytes a turn. The 4 spare bytes
    // leave room for the advances after the last position tested.
    for (size_t i = 0; i + kFingerprintWindow + 4 <= size; i += 2, window.advance(), window.advance()) {
        if (window.reg() != kFingerprintRegister) continue;
        // A match whose pool word lies past the end of the image ends the search with nothing.
        if (i + kFingerprintInfoAt + 4 > size) return {};
        const uint32_t info = le32(rom + i + kFingerprintInfoAt);
        if (!in_work_ram(info)) return {};
        return {{i, info}};
    }
    return {};
}

}  // namespace

std::vector<Mp2kSig> mp2k_detect(const uint8_t* rom, size_t size) {
    if (!rom || size < kRecordSize) return {};
    std::vector<Mp2kSig> sigs = find_records(rom, size);
    // The window and its 4 spare bytes need 52 bytes; a smaller image must not reach the window's
    // constructor.
    if (sigs.empty() && size > 51) sigs = find_fingerprint(rom, size);
    return sigs;
}

}  // namespace gba
