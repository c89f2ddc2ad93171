#pragma once
#include <cstdint>

#include "gba/audio/gba_audio.h"
#include "gba/bios/gba_bios.h"
#include "gba/cart/gba_gpio.h"
#include "gba/cart/gba_gyro.h"
#include "gba/io/gba_io.h"
#include "gba/cart/gba_matrix_memory.h"
#include "gba/gba_memory.h"
#include "gba/cart/gba_rtc.h"
#include "gba/cart/gba_save.h"
#include "gba/cart/gba_solar.h"
#include "gba/gba_waitstates.h"
#include "gba/little_endian.h"

namespace kelvarune::debug {
struct SnapshotReader;
struct SnapshotWriter;
}  // namespace kelvarune::debug

// The game module's hooks on 16- and 32-bit cartridge reads: a non-zero result replaces the
// value read from the image with *out. Null unless the game module installs them.
using RomRead16Override = int (*)(uint32_t address, uint16_t value, uint16_t* out);
using RomRead32Override = int (*)(uint32_t address, uint32_t value, uint32_t* out);
extern RomRead16Override g_rom_read16_override;
extern RomRead32Override g_rom_read32_override;

namespace gba {

class GbaBus;

// Sees every bus write before it happens and may veto it.
class BusWriteObserver {
public:
    // Region codes of `on_bus_write`.
    enum : uint8_t { kEwram = 0, kIwram = 1, kPalette = 2, kVram = 3, kOam = 4, kOther = 5 };

    virtual ~BusWriteObserver() = default;
    // True drops the write.
    virtual bool on_bus_write(uint8_t region, uint64_t offset, uint32_t address, uint8_t width, uint32_t old_value,
                              uint32_t new_value) = 0;
    virtual void on_bus_read(uint32_t address);
};

// The bus currently bound to a global wait table, or null.
extern GbaBus* g_wait_table_owner;

// The console's memory bus: every guest memory, and by value every device behind an address.
class GbaBus final : public MemoryBus {
public:
    GbaBus();
    ~GbaBus() override;
    GbaBus(const GbaBus&) = delete;
    GbaBus& operator=(const GbaBus&) = delete;

    uint8_t read8(uint32_t address) override;
    uint16_t read16(uint32_t address) override;
    uint32_t read32(uint32_t address) override;
    void write8(uint32_t address, uint8_t value) override;
    void write16(uint32_t address, uint16_t value) override;
    void write32(uint32_t address, uint32_t value) override;
    // Inline: the interpreter asks these for every instruction.
    int access_cycles(uint32_t address, uint8_t width, bool sequential) const override {
        return waits_access_cycles(*waits, address, width, sequential);
    }
    int code_wait(uint32_t address, bool thumb, bool sequential) const override {
        return waits_code(*waits, address, thumb, sequential);
    }
    int prefetch_stall(int cycles, uint32_t pc, bool thumb) override {
        return waits_prefetch_stall(*waits, cycles, pc, thumb);
    }
    void log_unmapped(uint32_t address, uint32_t value, bool write, uint8_t width) override;

    // The opcode that read16 (Thumb) or read32 (ARM) gives at `pc`, aligned to the instruction
    // size: work RAM and plain cartridge ROM are read in place, everything else as data.
    [[gnu::always_inline]] uint32_t fetch_opcode(uint32_t pc, bool thumb) {
        return thumb ? fetch<2>(pc) : fetch<4>(pc);
    }
    // The stretch of code around `pc` that fetch_opcode reads in place, for a loop that fetches
    // from a host pointer: every aligned fetch of `width` bytes at base + k, k < size, is the
    // one at host + k. Size 0 where fetch_opcode reads as data (the BIOS among them).
    struct CodeSpan {
        uint32_t base = 0;
        const uint8_t* host = nullptr;
        uint32_t size = 0;
    };
    template <unsigned W> CodeSpan code_span(uint32_t pc) const;
    // What the bus reads where nothing drives it: the instruction fetched two slots after the
    // one at `pc`, from the BIOS, work RAM or the cartridge (0 elsewhere). The BIOS case is
    // inline: code running there latches it before every instruction.
    uint32_t prefetch_word(uint32_t pc, bool thumb) const {
        const uint32_t ahead = thumb ? 4 : 8;
        if (bios && pc <= kBiosSize - 1 - ahead)
            return thumb ? bios->read16(pc + ahead) * 0x00010001u : bios->read32(pc + ahead);
        return prefetch_word_outside_bios(pc, thumb);
    }
    // Host bytes of guest code at `address`, or null. A short range that wraps in a work RAM
    // mirror or spans mapper pages comes back in a per-thread scratch that the next call reuses.
    const uint8_t* native_code_view(uint32_t address, uint32_t length);

    static GbaBus* wait_table_owner();
    void bind_wait_table(RuntimeWaitTable* table);
    void refresh_waitstates();

    uint32_t memctl_read(uint32_t offset, uint8_t width) const;
    void memctl_write(uint32_t offset, uint32_t value, uint8_t width);
    void note_io_write(uint32_t offset, uint8_t width);
    bool dma_copy_ram(uint32_t source, uint32_t destination, uint32_t length);
    // Where a store of `width` bytes lands when it is a plain one, as write<W> would make it:
    // inside work RAM, the palette, VRAM or OAM. Null for all else, which write<W> must take.
    // The caller stores there: a video span counts as a video write.
    // Always inline: the bridged store of every translated instruction asks first.
    [[gnu::always_inline]] uint8_t* plain_store_span(uint32_t address, uint32_t width);
    // A read of W bytes of the I/O block at `address`, `off` bytes into it, as read<W> makes it,
    // and a store as write<W> makes it when no observer watches: the bus bridge goes there
    // directly.
    template <unsigned W> uint32_t read_io(uint32_t address, uint32_t off);
    template <unsigned W> void write_io(uint32_t off, uint32_t value);
    // Where a read of W bytes of cartridge ROM that nothing maps, hooks or drives comes from,
    // exactly as read<W> gives it; null for all else.
    template <unsigned W> [[gnu::always_inline]] const uint8_t* plain_rom_span(uint32_t address) const;

    void serialize(kelvarune::debug::SnapshotWriter& w) const;
    // Reads the BUS0 payload (with the clock and mapper payloads inside it) into scratch and
    // takes it only when it was whole; a truncated payload leaves the bus as it was (false).
    bool deserialize(kelvarune::debug::SnapshotReader& r);

    const GbaBios* bios = nullptr;
    const uint8_t* rom = nullptr;
    uint64_t rom_size = 0;
    bool bios_readable = true;
    uint32_t fetch_pc = 0;
    bool fetch_thumb = false;
    uint32_t bios_latch = 0;
    RuntimeWaitTable own_waits;
    RuntimeWaitTable* waits = &own_waits;
    uint32_t memctl = kMemctlReset;
    uint8_t ewram[kEwramSize];
    uint8_t iwram[kIwramSize];
    uint8_t palette[kPaletteSize];
    uint8_t vram[kVramSize];
    uint8_t oam[kOamSize];
    GbaIo io;
    GbaAudio audio;
    GbaSave save;
    GbaMatrixMemory matrix;
    GbaRtc rtc;
    GbaGyro gyro;
    GpioPort gpio;
    GbaSolarSensor solar;
    uint32_t last_bios_word = 0;
    uint64_t unmapped_count = 0;
    BusWriteObserver* observer = nullptr;
    // Raised by every write that may change the palette, VRAM or OAM (the CPU's, DMA's, a loaded
    // state's, a debugger's): the renderer draws a line again only after it moved.
    uint64_t video_writes = 0;

    static constexpr uint32_t kMemctlReset = 0x0D000020;
    // What the console's BIOS last fetched as it jumps to the cartridge after its intro, and as it
    // returns from an SWI: the latch a skipped intro and a high-level SWI leave behind.
    static constexpr uint32_t kBiosLatchAfterBoot = 0xE129F000;
    static constexpr uint32_t kBiosLatchAfterSwi = 0xE3A02004;
    // Cartridge offsets within a 32 MiB window, and the GPIO port's bytes among them.
    static constexpr uint32_t kCartOffsetMask = 0x1FFFFFF;
    static constexpr uint32_t kGpioFirst = GpioPort::kData;
    static constexpr uint32_t kGpioLast = 0xC9;

private:
    // The array behind work RAM, the palette, VRAM or OAM; none for the other regions.
    struct MemoryArray {
        uint8_t* mem = nullptr;
        uint32_t size = 0;
    };
    MemoryArray memory_array(Region region);
    template <unsigned W> uint32_t read(uint32_t address);
    template <unsigned W> void write(uint32_t address, uint32_t value);
    template <unsigned W> uint32_t read_bios(uint32_t address, uint32_t off);
    template <unsigned W> uint32_t read_cart(uint32_t address, uint32_t off);
    template <unsigned W> uint32_t read_save(uint32_t address, uint32_t off);
    template <unsigned W> uint32_t read_open_bus(uint32_t address);
    template <unsigned W> [[gnu::always_inline]] uint32_t fetch(uint32_t pc);
    template <unsigned W> uint32_t fetch_ram(const uint8_t* mem, uint32_t size, uint32_t pc);
    template <unsigned W> bool plain_rom(uint32_t off) const;
    template <unsigned W> void write_cart(uint32_t address, uint32_t off, uint32_t value);
    template <unsigned W> void write_save(uint32_t address, uint32_t off, uint32_t value);
    template <unsigned W> bool observe_write(Region region, uint32_t address, uint32_t off, uint32_t value);
    bool rom_offset(uint64_t off, uint64_t width, uint64_t* out) const;
    uint32_t rom_value(uint64_t image_offset, unsigned width) const;
    uint16_t stored_waitcnt() const;
    void apply_waitcnt_rule();
    const uint8_t* cart_code_view(uint32_t address, uint32_t length, uint8_t* scratch) const;
    uint32_t ram_prefetch_word(uint32_t pc, bool thumb) const;
    uint32_t prefetch_word_outside_bios(uint32_t pc, bool thumb) const;
};

inline GbaBus::MemoryArray GbaBus::memory_array(Region region) {
    switch (region) {
    case Region::Ewram: return {ewram, kEwramSize};
    case Region::Iwram: return {iwram, kIwramSize};
    case Region::Pal: return {palette, kPaletteSize};
    case Region::Vram: return {vram, kVramSize};
    case Region::Oam: return {oam, kOamSize};
    default: return {};
    }
}

[[gnu::always_inline]] inline uint8_t* GbaBus::plain_store_span(uint32_t address, uint32_t width) {
    const Region region = classify(address);
    const uint32_t off = resolve_offset(address, region);
    const MemoryArray a = memory_array(region);
    video_writes += region == Region::Pal || region == Region::Vram || region == Region::Oam;
    return a.mem && uint64_t{off} + width <= a.size ? a.mem + off : nullptr;
}

// Code runs from the BIOS, work RAM and the cartridge; reads there without a device, a mapper
// or a game hook behind them come straight from the arrays, exactly as read<W> would give them.
// Everything else, and the BIOS read from outside, takes read<W>.
template <unsigned W> [[gnu::always_inline]] inline uint32_t GbaBus::fetch(uint32_t pc) {
    switch (pc >> 24) {
    case 0x00:
        if (pc >= kBiosSize || !bios || !bios_readable) break;
        if constexpr (W == 2) return bios->read16(pc);
        last_bios_word = bios->read32(pc);
        return last_bios_word;
    case 0x02: return fetch_ram<W>(ewram, kEwramSize, pc);
    case 0x03: return fetch_ram<W>(iwram, kIwramSize, pc);
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: {
        const uint32_t off = pc & kCartOffsetMask;
        if (plain_rom<W>(off)) return le_load<W>(rom + off);
        break;
    }
    default: break;
    }
    return read<W>(pc);
}

// Work RAM wraps at its size; a cartridge window is plain on either side of the GPIO port up to
// the end of the image (plain_rom's rule), 0x0D being the EEPROM's.
template <unsigned W> inline GbaBus::CodeSpan GbaBus::code_span(uint32_t pc) const {
    const uint32_t region = pc >> 24;
    if (region == 0x02) return {pc & ~(kEwramSize - 1), ewram, kEwramSize - W + 1};
    if (region == 0x03) return {pc & ~(kIwramSize - 1), iwram, kIwramSize - W + 1};
    if (region < 0x08 || region > 0x0C) return {};
    const uint32_t off = pc & kCartOffsetMask;
    if (!plain_rom<W>(off)) return {};
    const uint64_t window = region == 0x0C ? 0x1000000 : uint64_t{kCartOffsetMask} + 1;
    const uint64_t image = rom_size < matrix.rom_size ? rom_size : matrix.rom_size;
    const uint32_t first = off > kGpioLast ? kGpioLast + 1 : 0;
    const uint64_t bound = off > kGpioLast ? window : kGpioFirst;
    const uint64_t end = image < bound ? image : bound;
    const uint32_t window_base = pc - off;
    return {window_base + first, rom + first, static_cast<uint32_t>(end - first - W + 1)};
}

template <unsigned W> inline const uint8_t* GbaBus::plain_rom_span(uint32_t address) const {
    const uint32_t region = address >> 24;
    const uint32_t off = address & kCartOffsetMask;
    return region >= 0x08 && region <= 0x0C && plain_rom<W>(off) ? rom + off : nullptr;
}

// A misaligned fetch that runs past the end of the array is cut there, as read<W> cuts it.
template <unsigned W> uint32_t GbaBus::fetch_ram(const uint8_t* mem, uint32_t size, uint32_t pc) {
    const uint32_t off = pc & (size - 1);
    return off <= size - W ? le_load<W>(mem + off) : read<W>(pc);
}

// The EEPROM window (0x0D) is never plain; the GPIO port counts wherever it overlaps. Byte
// reads have no game hook.
template <unsigned W> bool GbaBus::plain_rom(uint32_t off) const {
    const bool hooked = W == 2   ? g_rom_read16_override != nullptr
                        : W == 4 ? g_rom_read32_override != nullptr
                                 : false;
    const uint64_t end = uint64_t{off} + W;
    return rom && !hooked && !matrix.active && end <= rom_size && end <= matrix.rom_size &&
           !(off + W - 1 >= kGpioFirst && off <= kGpioLast);
}

}  // namespace gba
