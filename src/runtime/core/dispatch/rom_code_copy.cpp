/*
 * Takes up to 16 bytes at a work-RAM address, searches the cartridge ROM for them and grows the
 * hit in both directions, one instruction unit at a time. The stretch found is kept in
 * g_machine.rom_code_copies under its RAM start, so a later miss inside it returns before any
 * search. When the bytes are not found, nothing is recorded.
 */
#include "runtime/core/dispatch/rom_code_copy.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "gba/bus/gba_bus.h"

namespace kelvarune {

namespace {

constexpr uint32_t kCartridgeBase = 0x08000000;
// Enough bytes at the miss to be one routine's, few enough to fit the shortest copy.
constexpr uint32_t kKeyBytes = 16;

struct Span {
    uint32_t base;
    const uint8_t* bytes;
    uint32_t size;
};

std::optional<Span> work_ram_at(const gba::GbaBus& bus, uint32_t pc) {
    const Span rams[] = {{0x02000000, bus.ewram, gba::kEwramSize}, {0x03000000, bus.iwram, gba::kIwramSize}};
    for (const Span& r : rams)
        if (pc >= r.base && pc - r.base < r.size) return r;
    return std::nullopt;
}

bool zero(const uint8_t* p, uint32_t n) {
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

// The first place in the ROM, at a multiple of unit, that holds the key.
const uint8_t* find_aligned(const uint8_t* rom, const uint8_t* rom_end, const uint8_t* key, uint32_t length,
                            uint32_t unit) {
    const std::boyer_moore_horspool_searcher search(key, key + length);
    for (const uint8_t* from = rom; from < rom_end;) {
        const uint8_t* hit = search(from, rom_end).first;
        if (hit == rom_end || (hit - rom) % unit == 0) return hit;
        // Moves on by one byte, not by the key length, because an aligned match may overlap the
        // misaligned one.
        from = hit + 1;
    }
    return rom_end;
}

}  // namespace

std::optional<RomCodeCopy> find_rom_code_copy(const gba::GbaBus& bus, uint32_t pc, bool thumb) {
    const std::optional<Span> ram = work_ram_at(bus, pc);
    const uint32_t unit = thumb ? 2 : 4;
    if (!ram || !bus.rom || pc % unit != 0) return std::nullopt;
    const uint32_t at = pc - ram->base;
    // With 8 bytes left in this RAM the key is 8 bytes, so the search never reads past its end.
    const uint32_t key = std::min(kKeyBytes, ram->size - at);
    const uint8_t* rom_end = bus.rom + bus.rom_size;
    if (zero(ram->bytes + at, key)) return std::nullopt;
    const uint8_t* hit = find_aligned(bus.rom, rom_end, ram->bytes + at, key, unit);
    if (hit == rom_end) return std::nullopt;
    const auto from = static_cast<uint32_t>(hit - bus.rom);
    const auto same = [&](uint32_t ram_offset, uint32_t rom_offset) {
        return std::memcmp(ram->bytes + ram_offset, bus.rom + rom_offset, unit) == 0;
    };
    uint32_t first = 0;  // bytes before pc
    while (first + unit <= std::min(at, from) && same(at - first - unit, from - first - unit)) first += unit;
    // The key already matched, so growth starts behind it and the trimming below stops at it.
    uint32_t after = key;  // bytes from pc on
    while (at + after + unit <= ram->size && from + after + unit <= bus.rom_size && same(at + after, from + after))
        after += unit;
    while (first > 0 && zero(ram->bytes + at - first, unit)) first -= unit;
    while (after > key && zero(ram->bytes + at + after - unit, unit)) after -= unit;
    // With pc 0x03000110, a hit at ROM offset 0x2010, first 0x10 and after 0x30, this gives
    // 0x03000100, 0x08002000 and length 0x40.
    return RomCodeCopy{pc - first, kCartridgeBase + from - first, first + after, static_cast<uint8_t>(thumb)};
}

void note_rom_code_copy(const gba::GbaBus& bus, uint32_t pc, bool thumb) {
    auto& copies = g_machine.rom_code_copies;
    auto it = copies.upper_bound(pc);
    // The entry before upper_bound is the last to start at or below pc; one at 0x03000100 of
    // length 0x40 holds 0x0300013F but not 0x03000140.
    if (it != copies.begin() && pc - std::prev(it)->second.dest < std::prev(it)->second.length) return;
    if (const std::optional<RomCodeCopy> copy = find_rom_code_copy(bus, pc, thumb)) copies[copy->dest] = *copy;
}

}  // namespace kelvarune
