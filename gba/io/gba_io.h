#pragma once
#include <cstdint>

#include "gba/io/gba_io_capture.h"
#include "gba/io/gba_io_regs.h"

namespace armv4t {
class Bus;
}

namespace kelvarune::debug {
struct SnapshotReader;
struct SnapshotWriter;
}  // namespace kelvarune::debug

namespace gba {

class GbaAudio;
class GbaPpu;
class GbaSave;
class GbaSerialDevice;

// One captured I/O register write.
struct MmioCapEntry {
    uint64_t cycles = 0;
    uint32_t address = 0;
    uint32_t value = 0;
    uint32_t size = 0;
    uint32_t pc = 0;
};

// The process-wide I/O write capture (KELVARUNE_MMIO_CAP / KELVARUNE_MMIO_DUMP).
bool gba_mmio_cap_enabled();
uint64_t gba_mmio_cap_total();
uint64_t gba_mmio_cap_oldest();
uint64_t gba_mmio_cap_query(uint64_t start, uint64_t max, MmioCapEntry* out, uint64_t& actual_start);

const char* dma_ram_implementation();

// The I/O register block at 0x04000000-0x040003FF with the interrupt controller, keypad,
// timers, DMA channels and serial port behind it. Offsets are relative to 0x04000000.
class GbaIo {
public:
    GbaIo();
    ~GbaIo();
    GbaIo(const GbaIo&) = delete;
    GbaIo& operator=(const GbaIo&) = delete;

    uint8_t read8(uint32_t offset);
    uint16_t read16(uint32_t offset);
    uint32_t read32(uint32_t offset);
    void write8(uint32_t offset, uint8_t value);
    void write16(uint32_t offset, uint16_t value);
    void write32(uint32_t offset, uint32_t value);
    // The picture's registers below the sound chip, IE, IF, IME, POSTFLG and HALTCNT, stored
    // exactly as writeN stores them, inline: an interrupt handler writes them on every line.
    // None of them is the bus's own (WAITCNT, memory control) or a serial one. False, and
    // nothing done, for every other register.
    template <unsigned W> bool write_common(uint32_t offset, uint32_t value) {
        const bool picture = within(offset, W, 0, io_reg::kSoundFirst);
        const bool control = within(offset, W, io_reg::kIe, io_reg::kWaitCnt) ||
                             within(offset, W, io_reg::kIme, io_reg::kIme + 4) ||
                             within(offset, W, io_reg::kPostFlg, io_reg::kHaltCnt + 1);
        if (!picture && !control) return false;
        mmio_capture(offset, value, W);
        if constexpr (W == 1) {
            if (picture) return apply_picture8(offset, static_cast<uint8_t>(value)), true;
            return apply_control8(offset, static_cast<uint8_t>(value)), true;
        } else {
            for (uint32_t half = 0; half < W; half += 2) {
                const auto v = static_cast<uint16_t>(value >> (8 * half));
                if (picture) {
                    apply_picture16(offset + half, v);
                } else {
                    apply_control16(offset + half, v);
                }
            }
            return true;
        }
    }

    // The interrupt controller and the picture's registers past VCOUNT, below the sound chip,
    // read exactly as readN reads them, inline: an interrupt handler reads IE and IF on every
    // line. None of them is the bus's own or a serial one. False for every other register.
    template <unsigned W> bool read_common(uint32_t offset, uint32_t* out) const {
        const bool plain = within(offset, W, io_reg::kVCount + 2, io_reg::kSoundFirst) ||
                           within(offset, W, io_reg::kIe, io_reg::kWaitCnt) ||
                           within(offset, W, io_reg::kIme, io_reg::kIme + 4);
        if (!plain) return false;
        uint32_t v = 0;
        for (uint32_t i = 0; i < W; ++i) v |= uint32_t{regs[offset + i]} << (8 * i);
        *out = v;
        return true;
    }

    void request_irq(uint16_t bits);
    // Read at every tick of guest time, so kept inline: IE at 0x200, IF at 0x202, IME at 0x208.
    bool irq_pending() const { return (ie() & if_reg()) != 0 && ime(); }
    uint16_t ie() const { return reg16(0x200); }
    uint16_t if_reg() const { return reg16(0x202); }
    bool ime() const { return (regs[0x208] & 1) != 0; }
    uint16_t dispstat() const { return reg16(0x004); }

    void set_keyinput(uint16_t keys);
    void set_synthesized_keyinput(uint16_t keys);

    // The device ticker asks these at every step: idle timers and an idle serial port answer
    // here, without a call.
    void tick_timers(uint32_t cycles) {
        if (any_timer_running()) run_timers(cycles);
    }
    uint32_t cycles_until_next_timer_event() const { return any_timer_running() ? timer_event_distance() : 0xFFFFFFFF; }
    // What a read of `width` bytes at `offset`, answering `value` now, answers once the timers
    // have run `cycles` more, short of their next overflow.
    uint32_t timer_read_after(uint32_t offset, uint32_t width, uint32_t value, uint64_t cycles) const;
    bool any_timer_running() const {
        return ((timer_control[0] | timer_control[1] | timer_control[2] | timer_control[3]) & 0x80) != 0;
    }

    void run_immediate_dma(int channel);
    void run_timed_dma(int mode);
    void run_sound_fifo_dma(int channel);
    uint32_t dma_transfer_cost(uint32_t source, uint32_t destination, bool words, uint32_t count) const;

    void set_serial_device(GbaSerialDevice* device);
    void tick_sio(uint32_t cycles) {
        if (serial || sio_active) run_sio(cycles);
    }
    uint32_t cycles_until_next_sio_event() const {
        return (serial || sio_active) ? sio_event_distance() : 0xFFFFFFFF;
    }
    void warn_unhandled(uint32_t offset, uint32_t value, bool write, uint8_t size);

    void serialize(kelvarune::debug::SnapshotWriter& w) const;
    // Reads the IO_0 payload. A truncated payload changes nothing and returns false.
    bool deserialize(kelvarune::debug::SnapshotReader& r);

    uint64_t cosim_hash() const;
    int cosim_dump(char* buffer, int size) const;

    GbaSerialDevice* serial = nullptr;
    GbaPpu* ppu = nullptr;
    armv4t::Bus* bus = nullptr;
    GbaAudio* audio = nullptr;
    // The cartridge save chip, whose EEPROM size channel-3 requests give away.
    GbaSave* save = nullptr;
    uint8_t regs[0x400] = {};
    bool halted = false;
    uint16_t host_keys = 0x3FF;
    uint16_t synth_keys = 0x3FF;
    uint64_t io_unhandled = 0;
    uint64_t dma_runs[4] = {};
    uint64_t dma_units[4] = {};
    uint16_t timer_reload[4] = {};
    uint16_t timer_counter[4] = {};
    uint16_t timer_control[4] = {};
    uint32_t timer_accum[4] = {};
    uint32_t dma_source[4] = {};
    uint32_t dma_dest[4] = {};
    bool sio_active = false;
    uint32_t sio_remaining = 0;
    uint32_t dma_cycles = 0;

private:
    // All of [offset, offset + width) lies in [first, end).
    static bool within(uint32_t offset, uint32_t width, uint32_t first, uint32_t end) {
        return offset >= first && offset < end && end - offset >= width;
    }
    uint16_t reg16(uint32_t offset) const { return static_cast<uint16_t>(regs[offset] | regs[offset + 1] << 8); }
    uint32_t reg32(uint32_t offset) const;
    void store16(uint32_t offset, uint16_t value) {
        regs[offset] = static_cast<uint8_t>(value);
        regs[offset + 1] = static_cast<uint8_t>(value >> 8);
    }
    uint16_t live_dispstat() const;
    uint16_t live_vcount() const;
    // Inline: every I/O access asks, and with no device attached the answer needs no call.
    bool serial_routed(uint32_t offset) const { return serial && is_serial_register(offset); }
    static bool is_serial_register(uint32_t offset);
    // A write to an affine background's reference point (BG2X/Y, BG3X/Y), which the PPU hears
    // about. Inline: the parameters around them are written line by line as well.
    void note_affine_write(uint32_t offset, uint32_t width) {
        if (offset >= 0x28 && offset + width <= 0x30) note_affine_reference(2, offset > 0x2B);
        if (offset >= 0x38 && offset + width <= 0x40) note_affine_reference(3, offset > 0x3B);
    }
    void note_affine_reference(uint32_t background, bool y);
    void apply8(uint32_t offset, uint8_t value);
    // Inline for the picture's registers, below the sound chip's: an HBlank handler sets them
    // line by line.
    void apply16(uint32_t offset, uint16_t value) {
        if (offset >= io_reg::kSoundFirst) return apply_device16(offset, value);
        apply_picture16(offset, value);
    }
    // Of them only DISPSTAT's flags and VCOUNT are not stored as written.
    void apply_picture16(uint32_t offset, uint16_t value) {
        if (offset == io_reg::kDispStat)
            return store16(offset, static_cast<uint16_t>((value & 0xFFF8) | (reg16(offset) & 7)));
        if (offset == io_reg::kVCount) return;
        store16(offset, value);
        note_affine_write(offset, 2);
    }
    // A byte below the keypad, outside the sound chip, is stored as written.
    void apply_picture8(uint32_t offset, uint8_t value) {
        regs[offset] = value;
        note_affine_write(offset, 1);
    }
    // Writing a bit of IF acknowledges it; HALTCNT halts the CPU whatever is written.
    void apply_control8(uint32_t offset, uint8_t value) {
        switch (offset) {
        case io_reg::kIf:
        case io_reg::kIf + 1:
            regs[offset] &= static_cast<uint8_t>(~value);
            return;
        case io_reg::kPostFlg:
            regs[offset] = value & 1;
            return;
        case io_reg::kHaltCnt:
            regs[offset] = value;
            halted = true;
            return;
        default:
            regs[offset] = value;
        }
    }
    // A halfword of the interrupt controller, or at POSTFLG, which does not halt.
    void apply_control16(uint32_t offset, uint16_t value) {
        if (offset == io_reg::kIf) return store16(offset, reg16(offset) & static_cast<uint16_t>(~value));
        store16(offset, value);
    }
    void apply_device16(uint32_t offset, uint16_t value);
    void write_sound16(uint32_t offset, uint16_t value);
    void write_timer16(uint32_t offset, uint16_t value);
    void write_dma_control(int channel, uint16_t value);
    void write_siocnt(uint16_t value);
    void compose_keys();
    void timer_overflowed(int timer);
    void run_timers(uint32_t cycles);
    uint32_t timer_event_distance() const;
    uint32_t measure_timer_event_distance() const;
    uint64_t timer_controls() const;
    void run_sio(uint32_t cycles);
    uint32_t sio_event_distance() const;
    void observe_eeprom_request(uint32_t count);
    void detach_serial();

    // The timers' next overflow as a point on their own clock, kept until a write, an
    // overflow or a state load moves it: the device ticker asks at every step. The controls
    // it was measured under are kept too, so that a changed control is never answered stale.
    uint64_t timer_clock_ = 0;
    mutable uint64_t timer_due_ = 0;
    mutable uint64_t timer_due_controls_ = ~uint64_t{0};
};

}  // namespace gba
