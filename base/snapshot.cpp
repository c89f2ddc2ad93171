/*
 * Writes and reads integers low byte first, whatever the host's byte order, each width built from
 * the next smaller one: 0x11223344 is stored as 44 33 22 11. Reads past the end give zeros and
 * clear `ok`, so a caller can read a run of fields and check once.
 */
#include "base/snapshot.h"

#include <cstring>

namespace kelvarune::debug {

void SnapshotWriter::u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
}

void SnapshotWriter::u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
}

void SnapshotWriter::u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
}

void SnapshotWriter::bytes(const void* src, size_t count) {
    if (count == 0) return;
    const auto* p = static_cast<const uint8_t*>(src);
    data.insert(data.end(), p, p + count);
}

uint8_t SnapshotReader::u8() {
    if (cur == end) {
        ok = false;
        return 0;
    }
    return *cur++;
}

uint16_t SnapshotReader::u16() {
    // Read in its own statement, because the operands of | have no fixed order of evaluation.
    uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (u8() << 8));
}

uint32_t SnapshotReader::u32() {
    uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
}

uint64_t SnapshotReader::u64() {
    uint64_t lo = u32();
    return lo | (static_cast<uint64_t>(u32()) << 32);
}

void SnapshotReader::bytes(void* dst, size_t count) {
    if (count == 0) return;
    // All or nothing: a short read zeroes the whole destination and leaves `cur` where it was.
    if (remaining() < count) {
        ok = false;
        std::memset(dst, 0, count);
        return;
    }
    std::memcpy(dst, cur, count);
    cur += count;
}

}  // namespace kelvarune::debug
