/*
 * Translates cartridge offsets through a table of sixteen slots that the game rewrites. Writes to
 * the source, dest and length registers just store values; a command of 0x01 or 0x11 makes remap
 * turn them into table entries. From then on translate redirects offsets in the first 8 KiB
 * through the table and passes higher ones straight on to the bounds check.
 */
#include "gba/cart/gba_matrix_memory.h"

#include "base/snapshot.h"

#include <cstring>

namespace gba {

namespace {

constexpr uint64_t kWindow = 0x2000000;
constexpr uint32_t kSelectCommand = 0x00;
constexpr uint32_t kSelectSource = 0x04;
constexpr uint32_t kSelectDest = 0x08;
constexpr uint32_t kSelectLength = 0x0C;
constexpr uint32_t kResetLength = 0x1000;
// Bits 9 to 12: the multiples of 512 from 0 to 0x1E00.
constexpr uint32_t kPageBits = 0x1E00;

}  // namespace

GbaMatrixMemory::GbaMatrixMemory() { reset_registers(); }

void GbaMatrixMemory::reset_registers() {
    command = source = dest = 0;
    length = kResetLength;
    remap_count = 0;
    high_water = 0;
    std::memset(map, 0, sizeof(map));
}

// Slots 0-7 show the first 4 KiB, slots 8-15 the 4 KiB from 0x200: the cartridge's boot layout.
void GbaMatrixMemory::power_on_mapping() {
    source = 0;
    dest = 0;
    length = kResetLength;
    // Calling remap directly leaves remap_count at zero, so the boot layout is not counted as the
    // game's own.
    remap();
    source = 0x200;
    dest = 0x1000;
    remap();
}

void GbaMatrixMemory::configure(const uint8_t* image, uint64_t size) {
    rom_size = size;
    // This must be settled before reset, which lays out the boot pages only for an active mapper.
    // The size test also keeps the read at 0xAC in bounds.
    active = image && size > kWindow && image[0xAC] == 'M';
    reset();
}

void GbaMatrixMemory::reset() {
    reset_registers();
    if (active) power_on_mapping();
}

bool GbaMatrixMemory::translate(uint64_t offset, uint64_t n, uint64_t* out) const {
    if (!out || n == 0) return false;
    // With map[1] at 0x4000, offset 0x234 falls in slot 1 at 0x34 and becomes 0x4034. Only the
    // first byte's slot is looked up, so a range crossing slots needs separate calls.
    if (active && offset < kAperture) offset = map[offset / kSlotSize] + (offset % kSlotSize);
    // Subtracting after the first test avoids the overflow that offset + n could have.
    if (offset > rom_size || rom_size - offset < n) return false;
    *out = offset;
    return true;
}

// Bits above 24 are ignored, so 0x08800100 and its mirror 0x0A800100 both match.
bool GbaMatrixMemory::is_register_address(uint32_t address) { return (address & 0x1FFFF00) == 0x800100; }

uint32_t GbaMatrixMemory::stored_register(uint32_t select) const {
    switch (select) {
    case kSelectCommand: return command;
    case kSelectSource: return source;
    case kSelectDest: return dest;
    case kSelectLength: return length;
    default: return 0;
    }
}

// A halfword replaces the low half of the stored register wherever in the register it lands.
void GbaMatrixMemory::write16(uint32_t address, uint16_t value) {
    if (!active || !is_register_address(address)) return;
    const uint32_t select = address & 0x3C;
    write_register(select, (stored_register(select) & 0xFFFF0000) | value);
}

void GbaMatrixMemory::write32(uint32_t address, uint32_t value) {
    if (!active || !is_register_address(address)) return;
    write_register(address & 0x3C, value);
}

void GbaMatrixMemory::write_register(uint32_t select, uint32_t value) {
    switch (select) {
    case kSelectCommand:
        command = value;
        if ((value == 0x01 || value == 0x11) && remap()) ++remap_count;
        break;
    case kSelectSource: source = value & 0x3FFFFFF; break;
    case kSelectDest: dest = value & 0x7FFFFF; break;
    // A written 8 gives 0x1000 bytes, and zero keeps the previous length.
    case kSelectLength:
        // The length register counts 512-byte pages.
        if (value) length = value << 9;
        break;
    default: break;
    }
}

bool GbaMatrixMemory::remap() {
    // Both values must be whole pages, and the block must end inside the aperture: dest 0x1000
    // with length 0x1000 ends at 0x1FFF and passes, dest 0x1200 ends at 0x21FF and fails. A length
    // of 0x2000 is refused too, which is why the boot layout takes two steps.
    if ((dest & ~kPageBits) || length == 0 || (length & ~kPageBits) || dest + length - 1 >= kAperture) return false;
    for (uint32_t k = 0; k < length / kSlotSize; ++k) map[(dest / kSlotSize + k) % kSlots] = source + kSlotSize * k;
    const uint64_t end = static_cast<uint64_t>(source) + length;
    if (end > high_water) high_water = end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(end);
    return true;
}

void GbaMatrixMemory::serialize(kelvarune::debug::SnapshotWriter& w) const {
    w.u8(active);
    w.u64(rom_size);
    w.u32(command);
    w.u32(source);
    w.u32(dest);
    w.u32(length);
    w.u32(remap_count);
    w.u32(high_water);
    for (uint32_t slot : map) w.u32(slot);
}

bool GbaMatrixMemory::deserialize(kelvarune::debug::SnapshotReader& r) {
    GbaMatrixMemory next = *this;
    const bool stored_active = r.boolean();
    const uint64_t stored_size = r.u64();
    next.command = r.u32();
    next.source = r.u32();
    next.dest = r.u32();
    next.length = r.u32();
    next.remap_count = r.u32();
    next.high_water = r.u32();
    for (uint32_t& slot : next.map) slot = r.u32();
    if (!r.ok) return false;
    // A state taken with another image cannot describe this cartridge's pages.
    next.active = stored_active && stored_size == rom_size && rom_size > kWindow;
    // On a mismatch the load still succeeds, but the mapper is left inactive with cleared
    // registers. rom_size keeps this cartridge's value, as the stored one serves just for the
    // comparison.
    if (!next.active) next.reset_registers();
    *this = next;
    return true;
}

}  // namespace gba
