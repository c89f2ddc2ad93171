/*
 * Serves the guest's reads and writes of I/O registers at 8, 16 and 32 bits. An access is first
 * offered to the serial device, then checked against the size of the register file; reads overlay
 * live PPU and timer values on the stored bytes, and writes are captured and then passed to the
 * sound, timer, DMA or plain register handlers. Internal updates such as request_irq and the key
 * setters store directly and skip that route. The rest saves, restores, hashes and prints the same
 * state, so a new field may need adding in each of those places.
 */
#include "gba/io/gba_io.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>

#include "base/snapshot.h"
#include "gba/audio/gba_audio.h"
#include "gba/io/gba_io_capture.h"
#include "gba/io/gba_io_regs.h"
#include "gba/ppu/gba_ppu.h"
#include "gba/io/gba_serial_device.h"

namespace gba {

using namespace io_reg;

namespace {

bool in_sound_range(uint32_t offset) { return offset >= kSoundFirst && offset <= kSoundLast; }

}  // namespace

GbaIo::GbaIo() {
    // The key register is active low, so ten set bits mean that no key is pressed.
    store16(kKeyInput, 0x03FF);
    store16(kSoundBias, 0x0200);
}

GbaIo::~GbaIo() { set_serial_device(nullptr); }

uint32_t GbaIo::reg32(uint32_t offset) const {
    // The low half sits at the lower offset. The cast comes before the shift because a 16-bit
    // value promotes to int, which a high half with bit 15 set would overflow.
    return reg16(offset) | static_cast<uint32_t>(reg16(offset + 2)) << 16;
}

uint16_t GbaIo::live_vcount() const { return ppu ? ppu->vcount() : 0; }

uint16_t GbaIo::live_dispstat() const {
    const uint16_t stored = reg16(kDispStat);
    // The low three bits are status from the PPU and the rest is what was stored: 0x2A38 with
    // status 3 reads as 0x2A3B.
    return ppu ? static_cast<uint16_t>((stored & 0xFFF8) | ppu->dispstat_status(stored)) : stored;
}

uint8_t GbaIo::read8(uint32_t offset) {
    // The device speaks only in halfwords, so the even register is read and an odd offset takes
    // its upper byte.
    if (serial_routed(offset))
        return static_cast<uint8_t>(serial->read_register(offset & ~1u) >> (8 * (offset & 1)));
    if (offset >= kFileSize) {
        warn_unhandled(offset, 0, false, 1);
        return 0;
    }
    switch (offset) {
    case kPostFlg:
        return regs[kPostFlg] & 1;
    case kVCount:
        return ppu ? static_cast<uint8_t>(live_vcount()) : regs[offset];
    case kDispStat:
        return static_cast<uint8_t>(live_dispstat());
    default:
        return regs[offset];
    }
}

uint16_t GbaIo::read16(uint32_t offset) {
    if (serial_routed(offset)) return serial->read_register(offset);
    // The last byte of the file is refused as well, since a halfword starting there would run past
    // the end.
    if (offset >= kFileSize - 1) {
        warn_unhandled(offset, 0, false, 2);
        return 0;
    }
    if (offset == kVCount) return live_vcount();
    if (offset == kDispStat) return live_dispstat();
    // Only the first halfword of each 4-byte timer block is the running counter; kTimerBase + 8
    // gives timer 2. The control halfword at + 2 falls through to the stored value.
    if (offset >= kTimerBase && offset <= kTimerLast && (offset & 3) == 0)
        return timer_counter[(offset - kTimerBase) / 4];
    return reg16(offset);
}

uint32_t GbaIo::read32(uint32_t offset) {
    if (offset >= kFileSize - 3) {
        warn_unhandled(offset, 0, false, 4);
        return 0;
    }
    // Going through read16 gives each half its own live value, so a word read covering DISPSTAT
    // and VCOUNT gets both from the PPU.
    return read16(offset) | static_cast<uint32_t>(read16(offset + 2)) << 16;
}

void GbaIo::write8(uint32_t offset, uint8_t value) {
    if (serial_routed(offset)) {
        const unsigned lane = 8 * (offset & 1);
        // The mask tells the device which byte was really written: 0xAB at an odd offset arrives
        // as 0xAB00 with mask 0xFF00.
        serial->write_register(offset & ~1u, static_cast<uint16_t>(value << lane),
                               static_cast<uint16_t>(0xFF << lane));
        return;
    }
    // Tested before the range check, so this register is captured but neither stored nor reported
    // as unhandled.
    if (offset == kUndocumented410) {
        mmio_capture(offset, value, 1);
        return;
    }
    if (offset >= kFileSize) {
        warn_unhandled(offset, value, true, 1);
        return;
    }
    mmio_capture(offset, value, 1);
    apply8(offset, value);
}

void GbaIo::write16(uint32_t offset, uint16_t value) {
    if (serial_routed(offset)) {
        serial->write_register(offset, value, 0xFFFF);
        return;
    }
    if (offset >= kFileSize - 1) {
        warn_unhandled(offset, value, true, 2);
        return;
    }
    mmio_capture(offset, value, 2);
    apply16(offset, value);
}

void GbaIo::write32(uint32_t offset, uint32_t value) {
    const uint16_t low = static_cast<uint16_t>(value);
    const uint16_t high = static_cast<uint16_t>(value >> 16);
    // One routed half is enough to split the word, so that each half finds its own way to the
    // device or to the register file.
    if (serial_routed(offset) || serial_routed(offset + 2)) {
        write16(offset, low);
        write16(offset + 2, high);
        return;
    }
    if (offset >= kFileSize - 3) {
        warn_unhandled(offset, value, true, 4);
        return;
    }
    mmio_capture(offset, value, 4);
    if (audio && in_sound_range(offset)) {
        // Audio gets the whole word with every bit, while the register file keeps only the
        // SOUNDCNT_H bits inside the mask. Bits outside it therefore act on the sound hardware but
        // do not read back.
        audio->write_io32(offset, value);
        store16(offset, offset == kSoundCntH ? low & kSoundCntHMask : low);
        store16(offset + 2, offset + 2 == kSoundCntH ? high & kSoundCntHMask : high);
        return;
    }
    // Halves in address order: a word write to TMxCNT sets the reload before a start loads it.
    apply16(offset, low);
    apply16(offset + 2, high);
}

void GbaIo::note_affine_reference(uint32_t background, bool y) {
    if (ppu) ppu->note_affine_reference_write(background, y);
}

void GbaIo::apply8(uint32_t offset, uint8_t value) {
    // This is the register's upper byte, so the mask is shifted down to match. Audio below still
    // receives the unmasked value.
    const uint8_t stored = offset == kSoundCntH + 1 ? static_cast<uint8_t>(value & (kSoundCntHMask >> 8)) : value;
    if (audio && in_sound_range(offset)) {
        audio->write_io8(offset, value);
        regs[offset] = stored;
        return;
    }
    if (offset < kKeyInput) return apply_picture8(offset, stored);
    // The guest cannot write the key state; it changes only through the two key setters.
    if (offset == kKeyInput || offset == kKeyInput + 1) return;
    apply_control8(offset, value);
}

void GbaIo::apply_device16(uint32_t offset, uint16_t value) {
    if (audio && in_sound_range(offset)) {
        audio->write_io16(offset, value);
        store16(offset, offset == kSoundCntH ? value & kSoundCntHMask : value);
        return;
    }
    if (offset >= kTimerBase && offset <= kTimerLast) {
        write_timer16(offset, value);
        return;
    }
    // These registers need more than a store: a write here can latch addresses and run a whole
    // transfer before it returns.
    for (int ch = 0; ch < 4; ++ch) {
        if (offset == dma_cnt_h(ch)) {
            write_dma_control(ch, value);
            return;
        }
    }
    switch (offset) {
    case kKeyInput:
        return;
    // Reached when no audio is attached; the stored value is masked just as it is with audio.
    case kSoundCntH:
        store16(offset, value & kSoundCntHMask);
        return;
    case kSioCnt:
        write_siocnt(value);
        return;
    default:
        apply_control16(offset, value);
    }
}

// Adds to the bits already pending, so an earlier request not yet handled is kept.
void GbaIo::request_irq(uint16_t bits) { store16(kIf, reg16(kIf) | bits); }

static_assert(kIe == 0x200 && kIf == 0x202 && kIme == 0x208 && kDispStat == 0x004,
              "the inline interrupt-controller reads in gba_io.h use these offsets");

void GbaIo::set_keyinput(uint16_t keys) {
    // Both sources are active low, so compose_keys ANDs them: 0x3FE (A held) and 0x3F7 (Start
    // held) give 0x3F6, both held.
    host_keys = keys & 0x3FF;
    compose_keys();
}

void GbaIo::set_synthesized_keyinput(uint16_t keys) {
    synth_keys = keys & 0x3FF;
    compose_keys();
}

// Active low: a key is pressed when either source presses it.
void GbaIo::compose_keys() { store16(kKeyInput, host_keys & synth_keys); }

namespace {

// The IO_0 fields, read into a scratch copy first so that a short payload changes nothing.
struct IoPayload {
    uint8_t regs[kFileSize];
    bool halted;
    uint64_t io_unhandled;
    uint64_t dma_runs[4];
    uint64_t dma_units[4];
    uint16_t timer_reload[4];
    uint16_t timer_counter[4];
    uint16_t timer_control[4];
    uint32_t timer_accum[4];
    uint32_t dma_source[4];
    uint32_t dma_dest[4];
};

template <typename T, size_t N, typename Fn>
void each(T (&values)[N], Fn fn) {
    for (T& v : values) fn(v);
}

}  // namespace

// The order and widths here are the payload format, and deserialize must read them back in step.
// The two key masks are not saved, so a restored key register lasts until the next compose_keys.
void GbaIo::serialize(kelvarune::debug::SnapshotWriter& w) const {
    w.bytes(regs, sizeof regs);
    w.u8(halted ? 1 : 0);
    w.u64(io_unhandled);
    for (uint64_t v : dma_runs) w.u64(v);
    for (uint64_t v : dma_units) w.u64(v);
    for (uint16_t v : timer_reload) w.u16(v);
    for (uint16_t v : timer_counter) w.u16(v);
    for (uint16_t v : timer_control) w.u16(v);
    for (uint32_t v : timer_accum) w.u32(v);
    for (uint32_t v : dma_source) w.u32(v);
    for (uint32_t v : dma_dest) w.u32(v);
}

bool GbaIo::deserialize(kelvarune::debug::SnapshotReader& r) {
    IoPayload p;
    r.bytes(p.regs, sizeof p.regs);
    p.halted = r.boolean();
    p.io_unhandled = r.u64();
    each(p.dma_runs, [&](uint64_t& v) { v = r.u64(); });
    each(p.dma_units, [&](uint64_t& v) { v = r.u64(); });
    each(p.timer_reload, [&](uint16_t& v) { v = r.u16(); });
    each(p.timer_counter, [&](uint16_t& v) { v = r.u16(); });
    each(p.timer_control, [&](uint16_t& v) { v = r.u16(); });
    each(p.timer_accum, [&](uint32_t& v) { v = r.u32(); });
    each(p.dma_source, [&](uint32_t& v) { v = r.u32(); });
    each(p.dma_dest, [&](uint32_t& v) { v = r.u32(); });
    // One check after the last field is enough, because up to here only the scratch copy has been
    // written.
    if (!r.ok) return false;
    std::copy(std::begin(p.regs), std::end(p.regs), regs);
    halted = p.halted;
    io_unhandled = p.io_unhandled;
    std::copy(std::begin(p.dma_runs), std::end(p.dma_runs), dma_runs);
    std::copy(std::begin(p.dma_units), std::end(p.dma_units), dma_units);
    std::copy(std::begin(p.timer_reload), std::end(p.timer_reload), timer_reload);
    std::copy(std::begin(p.timer_counter), std::end(p.timer_counter), timer_counter);
    std::copy(std::begin(p.timer_control), std::end(p.timer_control), timer_control);
    std::copy(std::begin(p.timer_accum), std::end(p.timer_accum), timer_accum);
    // This member is not in the payload, and what it held before the load belongs to the timer
    // state just replaced, so it is set to all ones.
    timer_due_controls_ = ~uint64_t{0};
    std::copy(std::begin(p.dma_source), std::end(p.dma_source), dma_source);
    std::copy(std::begin(p.dma_dest), std::end(p.dma_dest), dma_dest);
    return true;
}

namespace {

struct Fnv1a {
    uint64_t h = 0x14650FB0739D0383ull;
    void byte(uint8_t b) { h = (h ^ b) * 0x100000001B3ull; }
    void u16(uint16_t v) {
        // Feeding the low byte first makes the hash independent of the host's byte order.
        byte(static_cast<uint8_t>(v));
        byte(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
};

}  // namespace

// Covers the registers, timers and DMA positions but leaves out the unhandled, run and unit
// tallies that serialize writes, so two machines differing only in those hash alike.
uint64_t GbaIo::cosim_hash() const {
    Fnv1a f;
    for (uint8_t b : regs) f.byte(b);
    f.byte(halted ? 1 : 0);
    for (uint16_t v : timer_reload) f.u16(v);
    for (uint16_t v : timer_counter) f.u16(v);
    for (uint16_t v : timer_control) f.u16(v);
    for (uint32_t v : timer_accum) f.u32(v);
    for (uint32_t v : dma_source) f.u32(v);
    for (uint32_t v : dma_dest) f.u32(v);
    return f.h;
}

int GbaIo::cosim_dump(char* buffer, int size) const {
    // A null buffer or negative size is treated as no room: nothing is written and the result is
    // 0.
    if (!buffer || size < 0) size = 0;
    int len = 0;
    // Appends one piece while the text so far still fits; len keeps the untruncated length.
    auto piece = [&](const char* fmt, auto... args) {
        if (len < size) len += std::snprintf(buffer + len, static_cast<size_t>(size - len), fmt, args...);
    };
    piece("ie %04x if %04x ime %d dispstat %04x waitcnt %04x halted %d", ie(), if_reg(), ime() ? 1 : 0,
          dispstat(), reg16(kWaitCnt), halted ? 1 : 0);
    for (int i = 0; i < 4; ++i)
        piece(" t%d_cnt %04x t%d_rld %04x t%d_ctl %04x t%d_acc %08x", i, timer_counter[i], i, timer_reload[i], i,
              timer_control[i], i, timer_accum[i]);
    for (int i = 0; i < 4; ++i) piece(" d%d_src %08x d%d_dst %08x", i, dma_source[i], i, dma_dest[i]);
    piece("%s", "\n");
    // snprintf returns the length it wanted, so a result of size or more means the text was cut.
    // It is not the full length needed, since pieces after the cut are skipped unmeasured.
    return len;
}

}  // namespace gba
