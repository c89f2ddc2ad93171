/*
 * Resolves each cheat's address to a host pointer once, at parse time, so that writing them is a
 * plain byte copy. The pointers lead into the bus's own arrays, so the list must not outlive that
 * bus.
 */
#include "runtime/session/input/session_cheats.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "gba/bus/gba_bus.h"

namespace kelvarune {

namespace {

struct RamWindow {
    uint64_t base;
    uint64_t size;
    uint8_t* (*memory)(gba::GbaBus&);
};

constexpr RamWindow kRamWindows[] = {
    {0x02000000, gba::kEwramSize, [](gba::GbaBus& bus) -> uint8_t* { return bus.ewram; }},
    {0x03000000, gba::kIwramSize, [](gba::GbaBus& bus) -> uint8_t* { return bus.iwram; }},
};

uint8_t* ram_target(gba::GbaBus& bus, uint64_t address, uint32_t bytes) {
    for (const RamWindow& w : kRamWindows) {
        // Subtracting the width from the window size keeps the whole write inside and avoids an
        // overflowing sum: four bytes at 0x0203FFFE have offset 0x3FFFE, above the limit 0x3FFFC,
        // and are refused.
        if (address >= w.base && address - w.base <= w.size - bytes) return w.memory(bus) + (address - w.base);
    }
    return nullptr;
}

bool valid_width(unsigned long bits) { return bits == 8 || bits == 16 || bits == 32; }

void parse_entry(const std::string& entry, gba::GbaBus& bus, std::vector<Cheat>& out) {
    unsigned long address = 0, bits = 0, value = 0;
    if (std::sscanf(entry.c_str(), "%lx:%lu:%lx", &address, &bits, &value) != 3 || !valid_width(bits)) {
        if (!entry.empty()) std::fprintf(stderr, "[kelvarune:runtime] invalid cheat ignored: %s\n", entry.c_str());
        return;
    }
    const uint32_t bytes = static_cast<uint32_t>(bits / 8);
    uint8_t* target = ram_target(bus, address, bytes);
    if (!target) {
        std::fprintf(stderr, "[kelvarune:runtime] cheat outside RAM ignored: %s\n", entry.c_str());
        return;
    }
    out.push_back(Cheat{target, bytes, static_cast<uint32_t>(value)});
}

}  // namespace

std::vector<Cheat> parse_cheats(std::string_view list, gba::GbaBus& bus) {
    std::vector<Cheat> cheats;
    size_t start = 0;
    // Running up to and including the size gives one empty entry after a trailing separator, which
    // parse_entry drops without a message.
    while (start <= list.size()) {
        const size_t end = std::min(list.find(';', start), list.size());
        parse_entry(std::string(list.substr(start, end - start)), bus, cheats);
        start = end + 1;
    }
    std::fprintf(stderr, "[kelvarune:runtime] cheats=ENABLED count=%zu (validation only)\n", cheats.size());
    return cheats;
}

void write_cheats(const std::vector<Cheat>& cheats) {
    for (const Cheat& c : cheats) {
        // A 16-bit 0x1234 is stored as 0x34, then 0x12, whatever the host's byte order.
        for (uint32_t k = 0; k < c.bytes; ++k) c.target[k] = static_cast<uint8_t>(c.value >> (8 * k));
    }
}

}  // namespace kelvarune
