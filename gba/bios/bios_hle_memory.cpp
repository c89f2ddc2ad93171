// Copies, fills and bit unpacking. Every unit goes through the bus at the address the guest
// passed, so alignment and side effects are the bus's as for any guest access.
#include <cstdint>

#include "gba/bios/bios_hle_calls.h"

namespace gba::hle {

namespace {

constexpr uint32_t kCountMask = 0x1FFFFF;
constexpr uint32_t kFixedSource = 1u << 24;
constexpr uint32_t kWordUnits = 1u << 26;
constexpr uint32_t kOffsetToZero = 1u << 31;

uint32_t copy_units(const BiosHleContext& m, bool words) {
    const uint32_t control = m.cpu.r[2];
    const uint32_t count = control & kCountMask;
    const uint32_t step = words ? 4 : 2;
    const uint32_t source_step = (control & kFixedSource) ? 0 : step;
    uint32_t source = m.cpu.r[0];
    uint32_t dest = m.cpu.r[1];
    for (uint32_t i = 0; i < count; ++i, source += source_step, dest += step) {
        if (words)
            write32(m, dest, read32(m, source));
        else
            write16(m, dest, read16(m, source));
    }
    return 2 * count + 10;
}

bool valid_unpack_widths(uint32_t source_width, uint32_t dest_width) {
    const bool source_ok = source_width == 1 || source_width == 2 || source_width == 4 || source_width == 8;
    const bool dest_ok = dest_width != 0 && dest_width <= 32 && (dest_width & (dest_width - 1)) == 0;
    return source_ok && dest_ok;
}

}  // namespace

uint32_t cpu_set(const BiosHleContext& m) { return copy_units(m, (m.cpu.r[2] & kWordUnits) != 0); }

// The retail routine rounds the count up to a multiple of eight words; this one does not.
uint32_t cpu_fast_set(const BiosHleContext& m) { return copy_units(m, true); }

uint32_t bit_unpack(const BiosHleContext& m) {
    const uint32_t info = m.cpu.r[2];
    const uint32_t length = read16(m, info);
    const uint32_t source_width = read8(m, info + 2);
    const uint32_t dest_width = read8(m, info + 3);
    const uint32_t offset = read32(m, info + 4);
    if (!valid_unpack_widths(source_width, dest_width)) return 45;
    const uint32_t unit_mask = (1u << source_width) - 1;
    uint32_t source = m.cpu.r[0];
    uint32_t dest = m.cpu.r[1];
    uint32_t word = 0;
    uint32_t filled = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t byte = read8(m, source++);
        for (uint32_t shift = 0; shift < 8; shift += source_width) {
            uint32_t value = (byte >> shift) & unit_mask;
            if (value != 0 || (offset & kOffsetToZero)) value += offset & ~kOffsetToZero;
            word |= value << filled;
            filled += dest_width;
            if (filled < 32) continue;
            write32(m, dest, word);
            dest += 4;
            word = 0;
            filled = 0;
        }
    }
    m.cpu.r[0] = source;
    m.cpu.r[1] = dest;
    return 45;
}

}  // namespace gba::hle
