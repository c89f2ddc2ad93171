#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gba {
class GbaBus;
class GbaPpu;
}  // namespace gba

namespace kelvarune::debug {

class ModStateRegistry;

// Little-endian append writer for savestate payloads.
struct SnapshotWriter {
    std::vector<uint8_t> data;

    void u8(uint8_t v) { data.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void u64(uint64_t v);
    void bytes(const void* src, size_t count);
};

// Bounded reader over borrowed bytes. A read past `end` yields zero and clears `ok` for good;
// wide values are assembled byte by byte, so a partial value keeps the bytes that were there.
struct SnapshotReader {
    const uint8_t* cur = nullptr;
    const uint8_t* end = nullptr;
    bool ok = true;

    SnapshotReader() = default;
    SnapshotReader(const uint8_t* begin, size_t size) : cur(begin), end(begin ? begin + size : begin) {}

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    uint64_t u64();
    bool boolean() { return u8() != 0; }
    void bytes(void* dst, size_t count);
    bool at_end() const { return cur == end; }
    size_t remaining() const { return static_cast<size_t>(end - cur); }
};

// What a savestate save or load acts on; every pointer is borrowed.
struct SnapshotContext {
    gba::GbaBus* bus = nullptr;
    gba::GbaPpu* ppu = nullptr;
    const char* rom_sha1 = nullptr;
    uint64_t* steps = nullptr;
    uint64_t* cycles = nullptr;
    uint64_t* sync_frames = nullptr;
    ModStateRegistry* mods = nullptr;
};

}  // namespace kelvarune::debug
