/*
 * Gives the probes bounds-checked little-endian reads of guest memory, arithmetic that holds for
 * negative positions, and replacement of a report file in one move. The memory readers all go
 * through guest_span, which picks an array from kAreas according to the caller's area bits.
 */
#include "debug/ws_probe_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/durable_file.h"
#include "gba/bus/gba_bus.h"

namespace kelvarune::ws_probe {

namespace {

struct AreaRange {
    Area area;
    uint32_t base;
    uint32_t size;
    const uint8_t* (*memory)(const gba::GbaBus&);
};

constexpr AreaRange kAreas[] = {
    {kEwram, 0x02000000, gba::kEwramSize, [](const gba::GbaBus& b) -> const uint8_t* { return b.ewram; }},
    {kIwram, 0x03000000, gba::kIwramSize, [](const gba::GbaBus& b) -> const uint8_t* { return b.iwram; }},
    {kVram, 0x06000000, gba::kVramSize, [](const gba::GbaBus& b) -> const uint8_t* { return b.vram; }},
};

}  // namespace

int valid_cells(const OwnerGrid& grid) {
    return static_cast<int>(std::count_if(grid.begin(), grid.end(), [](const OwnerCell& c) { return c.valid != 0; }));
}

// Base 0 lets the prefix choose the number system. Text that is no number also gives 0, so callers
// can take 0 as not configured.
uint32_t env_number(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return 0;
    return static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
}

const uint8_t* guest_span(const gba::GbaBus& bus, uint32_t address, uint32_t size, uint32_t areas) {
    for (const AreaRange& a : kAreas) {
        if (!(areas & a.area) || address < a.base) continue;
        // The 64-bit offset keeps offset + size from wrapping for a huge size. Mirrors are not
        // followed: an address past the end of the array gives null.
        const uint64_t offset = address - a.base;
        if (offset + size <= a.size) return a.memory(bus) + offset;
    }
    return nullptr;
}

uint16_t read16(const gba::GbaBus& bus, uint32_t address, uint32_t areas) {
    const uint8_t* p = guest_span(bus, address, 2, areas);
    return p ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0;
}

uint32_t read32(const gba::GbaBus& bus, uint32_t address, uint32_t areas) {
    const uint8_t* p = guest_span(bus, address, 4, areas);
    // Built from single bytes, so the address needs no alignment. The top byte is widened to
    // unsigned first because shifting it as an int could reach the sign bit.
    return p ? static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24) : 0;
}

// Each half is checked by itself, so a word that straddles the end of an area keeps its low half
// and reads 0 for the high one, where read32 gives 0 for the whole.
uint32_t read32_halves(const gba::GbaBus& bus, uint32_t address, uint32_t areas) {
    return read16(bus, address, areas) | static_cast<uint32_t>(read16(bus, address + 2, areas)) << 16;
}

// There is no range check here: offset and offset + 1 must both lie in the register block.
uint16_t io16(const gba::GbaBus& bus, uint32_t offset) {
    return static_cast<uint16_t>(bus.io.regs[offset] | bus.io.regs[offset + 1] << 8);
}

// Division in C++ rounds toward zero, so an inexact quotient of mixed signs is lowered by one: -1
// / 2 gives 0, then -1. b must not be 0.
int32_t floor_div(int32_t a, int32_t b) {
    const int32_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// For a positive b the result lies in 0 to b - 1: -3 with 32 leaves -3, then 29.
int32_t euclid_mod(int32_t a, int32_t b) {
    const int32_t r = a % b;
    return r < 0 ? r + b : r;
}

bool write_report(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".tmp";
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    if (debug::write_file_synced(tmp, data, text.size()) != debug::WriteResult::kOk) return false;
    if (debug::commit_replacement(tmp, path, nullptr)) return true;
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing; the caller gets false either way.
    std::filesystem::remove(tmp, ec);
    return false;
}

}  // namespace kelvarune::ws_probe
