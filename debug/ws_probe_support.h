#pragma once
// What the two extended-view probes share: their environment numbers and switches, guest memory
// read straight from the active bus's arrays (never through the bus, so a probe has no side
// effect on the machine), the owner cell of a tilemap slot and the writing of a report file.
#include <array>
#include <cstdint>
#include <string>

#include "base/text_format.h"

namespace gba {
class GbaBus;
}

namespace kelvarune::ws_probe {

// The 32 x 32 background ring: a slot's column and row.
constexpr uint32_t kRingSide = 32;
constexpr uint32_t kRingSlots = kRingSide * kRingSide;
// Slot offsets of a 2 x 2 metatile in the ring.
constexpr uint32_t kBlk[4] = {0, 1, 32, 33};

struct OwnerCell {
    int16_t x = 0;
    int16_t y = 0;
    uint8_t valid = 0;
};
using OwnerGrid = std::array<OwnerCell, kRingSlots>;

int valid_cells(const OwnerGrid& grid);

// Guest areas a probe may read.
enum Area : uint32_t { kEwram = 1, kIwram = 2, kVram = 4 };

// A number in decimal, 0x hexadecimal or 0 octal; 0 when unset or empty.
uint32_t env_number(const char* name);
// Set, non-empty and not starting with '0'.

// The host bytes of [address, address + size) when they lie whole in one of the areas, else null.
const uint8_t* guest_span(const gba::GbaBus& bus, uint32_t address, uint32_t size, uint32_t areas);
// 0 outside the areas.
uint16_t read16(const gba::GbaBus& bus, uint32_t address, uint32_t areas);
uint32_t read32(const gba::GbaBus& bus, uint32_t address, uint32_t areas);
// Two halves read on their own, low first.
uint32_t read32_halves(const gba::GbaBus& bus, uint32_t address, uint32_t areas);

// An I/O register as last written, from the register block (offset from 0x04000000).
uint16_t io16(const gba::GbaBus& bus, uint32_t offset);

// Floor division and Euclidean remainder: world positions left of or above the origin are negative.
int32_t floor_div(int32_t a, int32_t b);
int32_t euclid_mod(int32_t a, int32_t b);

using ::kelvarune::appendf;

// Writes the whole text to a fresh temporary file beside `path` and moves it into place; false,
// with nothing left behind, when that fails.
bool write_report(const std::string& path, const std::string& text);

}  // namespace kelvarune::ws_probe
