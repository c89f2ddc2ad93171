/*
 * Turns each guest address into a region and an offset, then passes the access to a memory array,
 * the I/O block, the cartridge or the save chip, with templates for widths of 1, 2 and 4 bytes.
 * Reads from unmapped regions give the prefetched opcode instead, so fetch_pc and fetch_thumb must
 * be current when they happen. Writes go past the observer first, and one it drops has no further
 * effect. Writes that reach the memory control word's top byte or WAITCNT also update the wait
 * table behind `waits`.
 */
#include "gba/bus/gba_bus.h"

#include "gba/bios/gba_bios.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A hook that is set also makes plain_rom false for its width, which sends those fetches through
// read_cart, where the hook is asked.
RomRead16Override g_rom_read16_override = nullptr;
RomRead32Override g_rom_read32_override = nullptr;

namespace gba {

GbaBus* g_wait_table_owner = nullptr;

namespace {

constexpr uint32_t kMemctlFirst = 0x800;
// Exclusive: 0x800 to 0x803 are the four bytes of the single word `memctl`.
constexpr uint32_t kMemctlEnd = 0x804;
constexpr uint32_t kWaitcnt = 0x204;
constexpr uint32_t kGpioFirst = GbaBus::kGpioFirst;
constexpr uint32_t kGpioLast = GbaBus::kGpioLast;
// Compared with the top address byte, so it covers 0x0D000000 to 0x0DFFFFFF.
constexpr uint32_t kEepromWindow = 0x0D;

bool is_memctl(uint32_t off) { return off >= kMemctlFirst && off < kMemctlEnd; }

// Width 4 is a case of its own because shifting a 32-bit 1 by 32 is undefined.
template <unsigned W> constexpr uint32_t width_mask() { return W == 4 ? 0xFFFFFFFFu : (1u << (8 * W)) - 1; }

// The byte or halfword of a word that an access of width W at `address` sees.
template <unsigned W> uint32_t lane(uint32_t word, uint32_t address) {
    if constexpr (W == 4) return word;
    // For the word 0x11223344, a halfword at an address ending in 2 shifts by 16 and gives 0x1122;
    // a byte at one ending in 3 shifts by 24 and gives 0x11. Bit 0 of a halfword address is
    // ignored.
    const uint32_t shift = 8 * (address & (W == 2 ? 2u : 3u));
    return (word >> shift) & width_mask<W>();
}

template <unsigned W> uint32_t repeat_byte(uint8_t b) {
    if constexpr (W == 1) return b;
    if constexpr (W == 2) return b * 0x0101u;
    return b * 0x01010101u;
}

// The bus does not align, so a misaligned access can run past the end of a memory array (a
// halfword at OAM offset 0x3FF). It is cut at the end: bytes beyond it read as zero and are
// not written.
template <unsigned W> uint32_t load(const uint8_t* mem, uint32_t size, uint32_t off) {
    // Comparing with size - W keeps the test free of overflow, but needs an array of at least W
    // bytes.
    if (off <= size - W) return le_load<W>(mem + off);
    uint32_t v = 0;
    for (unsigned i = 0; i < W && off + i < size; ++i) v |= static_cast<uint32_t>(mem[off + i]) << (8 * i);
    return v;
}

// Cut like load: a word at OAM offset 0x3FE writes its two low bytes and loses the two high ones.
template <unsigned W> void store(uint8_t* mem, uint32_t size, uint32_t off, uint32_t v) {
    if (off <= size - W) return le_store<W>(mem + off, v);
    for (unsigned i = 0; i < W && off + i < size; ++i) mem[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The whole access must fit. A word at 0xC8 would reach 0xCB, so it is handled as ordinary ROM,
// although plain_rom already turns away accesses that merely overlap the port.
template <unsigned W> bool in_gpio_window(uint32_t off) { return off >= kGpioFirst && off + W - 1 <= kGpioLast; }

}  // namespace

void BusWriteObserver::on_bus_read(uint32_t) {}

GbaBus::GbaBus() {
    std::memset(ewram, 0, sizeof(ewram));
    std::memset(iwram, 0, sizeof(iwram));
    std::memset(palette, 0, sizeof(palette));
    std::memset(vram, 0, sizeof(vram));
    std::memset(oam, 0, sizeof(oam));
    // These pointers lead into this same object, which is why copying the bus is deleted: a copy's
    // I/O block would still drive the first bus's devices.
    io.audio = &audio;
    io.save = &save;
    waits_reset(own_waits);
}

// The global table keeps what it has; the execution core resets it on deactivation.
GbaBus::~GbaBus() {
    // Without this the global would keep pointing at a destroyed bus.
    if (g_wait_table_owner == this) g_wait_table_owner = nullptr;
}

// ---- reads -----------------------------------------------------------------------------

uint8_t GbaBus::read8(uint32_t address) { return static_cast<uint8_t>(read<1>(address)); }
uint16_t GbaBus::read16(uint32_t address) { return static_cast<uint16_t>(read<2>(address)); }
uint32_t GbaBus::read32(uint32_t address) { return read<4>(address); }

template <unsigned W> uint32_t GbaBus::read(uint32_t address) {
    const Region region = classify(address);
    const uint32_t off = resolve_offset(address, region);
    switch (region) {
    case Region::Bios: return read_bios<W>(address, off);
    case Region::Io: return read_io<W>(address, off);
    // The upper 32 KiB of the 128 KiB mirror window read as zero.
    case Region::Vram: return off + W - 1 < kVramSize ? load<W>(vram, kVramSize, off) : 0;
    // A VRAM read that crosses the end gives 0 as a whole; here load keeps the bytes that exist.
    case Region::Ewram: case Region::Iwram: case Region::Pal: case Region::Oam: {
        const MemoryArray a = memory_array(region);
        return load<W>(a.mem, a.size, off);
    }
    case Region::Rom: return read_cart<W>(address, off);
    case Region::Save: return read_save<W>(address, off);
    default: return read_open_bus<W>(address);
    }
}

// Outside the BIOS's own code the console returns the last word the BIOS fetched.
template <unsigned W> uint32_t GbaBus::read_bios(uint32_t address, uint32_t off) {
    if (!bios || !bios_readable) return lane<W>(bios_latch, address);
    if constexpr (W == 1) return bios->read8(off);
    if constexpr (W == 2) return bios->read16(off);
    // Only word reads are remembered here; byte and halfword reads leave last_bios_word alone.
    last_bios_word = bios->read32(off);
    return last_bios_word;
}

template <unsigned W> uint32_t GbaBus::read_io(uint32_t address, uint32_t off) {
    if (observer) observer->on_bus_read(address);
    // The memory control word is kept by the bus itself, so it is answered before the I/O block is
    // asked.
    if (is_memctl(off)) return memctl_read(off, W);
    if constexpr (W == 1) return io.read8(off);
    if constexpr (W == 2) return io.read16(off);
    return io.read32(off);
}

// Tests the mapped offset, not the guest's. `*out <= rom_size` must come first, or the subtraction
// could wrap. With a 0x1000-byte image, a word at 0xFFE has only 2 bytes left and fails.
bool GbaBus::rom_offset(uint64_t off, uint64_t width, uint64_t* out) const {
    return matrix.translate(off, width, out) && *out <= rom_size && rom_size - *out >= width;
}

// Has no bounds check of its own: callers must have had true from rom_offset for the same width.
// Bytes 0x34, 0x12 give 0x1234.
uint32_t GbaBus::rom_value(uint64_t image_offset, unsigned width) const {
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= static_cast<uint32_t>(rom[image_offset + i]) << (8 * i);
    return v;
}

template <unsigned W> uint32_t GbaBus::read_cart(uint32_t address, uint32_t off) {
    // When the port is inactive or not readable, the image's own bytes show through at these
    // offsets.
    if (in_gpio_window<W>(off) && gpio.readable && gpio.active()) {
        uint32_t v = 0;
        for (unsigned i = 0; i < W; ++i) v |= static_cast<uint32_t>(gpio.read(off + i)) << (8 * i);
        return v;
    }
    // Comes before the image, so an enabled EEPROM hides any ROM data in this window.
    if (save.eeprom_enabled && (address >> 24) == kEepromWindow) return save.eeprom_read_bit();
    uint64_t at = 0;
    if (rom && rom_offset(off, W, &at)) {
        uint32_t v = rom_value(at, W);
        if constexpr (W == 2) {
            uint16_t out = 0;
            // The hook gets the guest address and the image's value; if it returns 0, that value
            // stands and `out` is ignored.
            if (g_rom_read16_override && g_rom_read16_override(address, static_cast<uint16_t>(v), &out)) v = out;
        }
        if constexpr (W == 4) {
            uint32_t out = 0;
            if (g_rom_read32_override && g_rom_read32_override(address, v, &out)) v = out;
        }
        return v;
    }
    // Past the image the undriven cartridge bus returns the halfword index.
    const uint32_t h = (off >> 1) & 0xFFFF;
    // Offset 0x246 has index 0x123, so the byte there is 0x23 and the one at 0x247 is 0x01. A word
    // there gives 0x01240123, and index 0xFFFF is followed by 0.
    if constexpr (W == 1) return (h >> (8 * (off & 1))) & 0xFF;
    if constexpr (W == 2) return h;
    return h | ((h + 1) & 0xFFFF) << 16;
}

// The save chips have an 8-bit bus: every byte lane sees the same byte.
template <unsigned W> uint32_t GbaBus::read_save(uint32_t address, uint32_t off) {
    // SRAM wins if both chips are enabled. With neither, the read is counted as unmapped and gives
    // 0, not the prefetched opcode.
    if (save.sram_enabled) return repeat_byte<W>(save.sram_read(off));
    if (save.flash_enabled) return repeat_byte<W>(save.flash_read(off));
    log_unmapped(address, 0, false, W);
    return 0;
}

template <unsigned W> uint32_t GbaBus::read_open_bus(uint32_t address) {
    // The log gets the full word; the caller gets only the lane its address selects.
    const uint32_t v = prefetch_word(fetch_pc, fetch_thumb);
    log_unmapped(address, v, false, W);
    return lane<W>(v, address);
}

// Thumb code in IWRAM, on a 32-bit bus, drives only the lane of the halfword fetched last;
// the other lane keeps the halfword before it.
uint32_t GbaBus::ram_prefetch_word(uint32_t pc, bool thumb) const {
    const bool in_iwram = (pc >> 24) == 0x03;
    const uint8_t* mem = in_iwram ? iwram : ewram;
    // Works as a wrap mask only because both sizes are powers of two.
    const uint32_t mask = (in_iwram ? kIwramSize : kEwramSize) - 1;
    const auto half = [&](uint32_t a) { return load<2>(mem, mask + 1, a & mask & ~1u); };
    if (!thumb) return load<4>(mem, mask + 1, (pc + 8) & mask & ~3u);
    if (!in_iwram) return half(pc + 4) * 0x00010001u;
    // At pc 0x03000100 the newest halfword, from 0x104, goes in the low lane and the one from
    // 0x102 in the high lane. At 0x03000102 the newest, from 0x106, is in the high lane.
    return (pc & 2) ? half(pc + 2) | half(pc + 4) << 16 : half(pc + 4) | half(pc + 2) << 16;
}

// The prefetched instruction is the one two slots ahead of the executing one.
uint32_t GbaBus::prefetch_word_outside_bios(uint32_t pc, bool thumb) const {
    const uint32_t ahead = thumb ? 4 : 8;
    const unsigned width = thumb ? 2 : 4;
    if ((pc >> 24) == 0x02 || (pc >> 24) == 0x03) return ram_prefetch_word(pc, thumb);
    // Both limits are moved back by the lookahead, so that pc + ahead, not pc, lies in 0x08000000
    // to 0x0DFFFFFF. This has to be tested before the mask, which would fold other addresses into
    // the cartridge.
    const uint32_t cart_first = 0x08000000 - ahead;
    const uint32_t cart_last = 0x0E000000 - 1 - ahead;
    uint64_t at = 0;
    if (!rom || pc < cart_first || pc > cart_last || !rom_offset((pc + ahead) & kCartOffsetMask, width, &at)) return 0;
    // Taken straight from the image: neither the read hooks nor the GPIO port take part.
    const uint32_t v = rom_value(at, width);
    return thumb ? v * 0x00010001u : v;
}

// ---- writes ----------------------------------------------------------------------------

void GbaBus::write8(uint32_t address, uint8_t value) { write<1>(address, value); }
void GbaBus::write16(uint32_t address, uint16_t value) { write<2>(address, value); }
void GbaBus::write32(uint32_t address, uint32_t value) { write<4>(address, value); }

template <unsigned W> void GbaBus::write(uint32_t address, uint32_t value) {
    const Region region = classify(address);
    const uint32_t off = resolve_offset(address, region);
    // Asked before anything changes, so a dropped write neither reaches a device nor raises
    // video_writes.
    if (observer && observe_write<W>(region, address, off, value)) return;
    switch (region) {
    case Region::Bios: return;
    case Region::Io: return write_io<W>(off, value);
    // An 8-bit write to palette, VRAM or OAM stores exactly the one byte.
    case Region::Vram:
        // Raised even if the write lands beyond VRAM and is ignored; the count promises only that
        // video memory may have changed.
        ++video_writes;
        if (off + W - 1 < kVramSize) store<W>(vram, kVramSize, off, value);
        return;
    case Region::Pal: case Region::Oam: ++video_writes; [[fallthrough]];
    case Region::Ewram: case Region::Iwram: {
        const MemoryArray a = memory_array(region);
        return store<W>(a.mem, a.size, off, value);
    }
    case Region::Rom: return write_cart<W>(address, off, value);
    case Region::Save: return write_save<W>(address, off, value);
    default: return log_unmapped(address, value, true, W);
    }
}

template <unsigned W> bool GbaBus::observe_write(Region region, uint32_t address, uint32_t off, uint32_t value) {
    struct Watched {
        Region region;
        uint8_t code;
    };
    constexpr Watched kWatched[] = {
        {Region::Ewram, BusWriteObserver::kEwram}, {Region::Iwram, BusWriteObserver::kIwram},
        {Region::Pal, BusWriteObserver::kPalette}, {Region::Vram, BusWriteObserver::kVram},
        {Region::Oam, BusWriteObserver::kOam},
    };
    for (const Watched& w : kWatched) {
        if (w.region != region) continue;
        const MemoryArray a = memory_array(region);
        // An access that runs past the array reports an old value of 0, even if some of its bytes
        // exist.
        const uint32_t old = off + W <= a.size ? load<W>(a.mem, a.size, off) : 0;
        return observer->on_bus_write(w.code, off, address, W, old, value);
    }
    // For I/O, cartridge, save and unmapped addresses the old value is given as 0 and no device is
    // read for it.
    return observer->on_bus_write(BusWriteObserver::kOther, off, address, W, 0, value);
}

template <unsigned W> void GbaBus::write_io(uint32_t off, uint32_t value) {
    if (is_memctl(off)) return memctl_write(off, value, W);
    if constexpr (W == 1) io.write8(off, static_cast<uint8_t>(value));
    if constexpr (W == 2) io.write16(off, static_cast<uint16_t>(value));
    if constexpr (W == 4) io.write32(off, value);
    // Must follow the register write, because the WAITCNT rule reads the value back from io.regs.
    note_io_write(off, W);
}

template <unsigned W> void GbaBus::write_cart(uint32_t address, uint32_t off, uint32_t value) {
    // Mapper registers are tested before the GPIO port and the EEPROM. A byte write to one changes
    // nothing and is only logged.
    if (matrix.active && GbaMatrixMemory::is_register_address(address)) {
        if constexpr (W == 1) log_unmapped(address, value, true, W);
        if constexpr (W == 2) matrix.write16(address, static_cast<uint16_t>(value));
        if constexpr (W == 4) matrix.write32(address, value);
        return;
    }
    // Writes reach the port whether or not the game made it readable.
    if (in_gpio_window<W>(off) && gpio.active()) return gpio.write(off, static_cast<uint8_t>(value));
    // Any width makes a single call, with the low 16 bits of the value.
    if (save.eeprom_enabled && (address >> 24) == kEepromWindow)
        return save.eeprom_write_bit(static_cast<uint16_t>(value));
    log_unmapped(address, value, true, W);
}

template <unsigned W> void GbaBus::write_save(uint32_t address, uint32_t off, uint32_t value) {
    // Only the low byte is stored, at the offset given: writing 0x1234 stores 0x34.
    if (save.sram_enabled) return save.sram_write(off, static_cast<uint8_t>(value));
    if (save.flash_enabled) return save.flash_write(off, static_cast<uint8_t>(value));
    log_unmapped(address, value, true, W);
}

void GbaBus::log_unmapped(uint32_t address, uint32_t value, bool write, uint8_t width) {
    // Counts whether or not logging is switched on.
    ++unmapped_count;
    if (std::getenv("KELVARUNE_LOG_UNMAPPED"))
        std::fprintf(stderr, "[gba:bus] UNMAPPED %s%u @ 0x%08x = 0x%x\n", write ? "W" : "R", width, address, value);
}

// ---- internal memory control and WAITCNT ------------------------------------------------

uint32_t GbaBus::memctl_read(uint32_t offset, uint8_t width) const {
    // With 0x0D000020, a byte read at offset 3 gives 0x0D. A wider read that runs past the word
    // gets zeros on top.
    const uint32_t v = memctl >> (8 * (offset & 3));
    return width == 1 ? v & 0xFF : width == 2 ? v & 0xFFFF : v;
}

void GbaBus::memctl_write(uint32_t offset, uint32_t value, uint8_t width) {
    const uint32_t shift = 8 * (offset & 3);
    // Kept in 64 bits so the shift loses nothing before the cast drops what lies past bit 31: a
    // halfword at offset 3 has the mask 0xFF000000 and changes just the top byte.
    const uint64_t lanes = width == 1 ? 0xFF : width == 2 ? 0xFFFF : 0xFFFFFFFF;
    const auto mask = static_cast<uint32_t>(lanes << shift);
    memctl = (memctl & ~mask) | (static_cast<uint32_t>(static_cast<uint64_t>(value) << shift) & mask);
    // Bits 24-27 hold the EWRAM wait.
    if (mask & 0xFF000000u) waits_apply_memctl(*waits, memctl);
}

uint16_t GbaBus::stored_waitcnt() const {
    return static_cast<uint16_t>(io.regs[kWaitcnt] | io.regs[kWaitcnt + 1] << 8);
}

void GbaBus::note_io_write(uint32_t offset, uint8_t width) {
    // True for any overlap with 0x204 and 0x205: a byte at 0x205 or a word at 0x202 counts, a
    // halfword at 0x202 does not.
    if (offset < kWaitcnt + 2 && offset + width > kWaitcnt) apply_waitcnt_rule();
}

// Bits 13 and 15 of WAITCNT do not exist; the register keeps only what the table uses.
void GbaBus::apply_waitcnt_rule() {
    const uint16_t w = stored_waitcnt();
    // Writes through the I/O block, not the bus, so note_io_write is not entered again. 0xFFFF is
    // stored back as 0x5FFF.
    if (w & 0xA000) io.write16(kWaitcnt, w & 0x5FFF);
    waits_apply_waitcnt(*waits, w & 0x5FFF);
}

// The header only declares these templates, and the bus bridge calls them from elsewhere; without
// these instantiations such calls would not link.
template uint32_t GbaBus::read_io<1>(uint32_t address, uint32_t off);
template uint32_t GbaBus::read_io<2>(uint32_t address, uint32_t off);
template uint32_t GbaBus::read_io<4>(uint32_t address, uint32_t off);
template void GbaBus::write_io<1>(uint32_t off, uint32_t value);
template void GbaBus::write_io<2>(uint32_t off, uint32_t value);
template void GbaBus::write_io<4>(uint32_t off, uint32_t value);

// Opcode fetches that read<W> answers (see fetch in the header).
template uint32_t GbaBus::read<2>(uint32_t address);
template uint32_t GbaBus::read<4>(uint32_t address);

}  // namespace gba
