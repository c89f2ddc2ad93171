/*
 * Names the I/O block's register offsets and interrupt bits, and splits raw timer, DMA and serial
 * control halfwords into typed fields. Everything is constexpr and stateless. The helpers taking a
 * channel or timer number expect 0 to 3 and do not check it.
 */
#pragma once
#include <cstdint>

// Register offsets (from 0x04000000) and control-field decoders shared by the I/O block's files.
namespace gba::io_reg {

constexpr uint32_t kFileSize = 0x400;

constexpr uint32_t kDispStat = 0x004;
constexpr uint32_t kVCount = 0x006;
constexpr uint32_t kSoundFirst = 0x060;
// The last byte of the range, itself included.
constexpr uint32_t kSoundLast = 0x0AF;
constexpr uint32_t kSoundCntH = 0x082;
constexpr uint32_t kSoundBias = 0x088;
constexpr uint32_t kDmaBase = 0x0B0;
constexpr uint32_t kDmaStride = 12;
constexpr uint32_t kTimerBase = 0x100;
// Timer 3's control halfword; its upper byte lies one past this.
constexpr uint32_t kTimerLast = 0x10E;
constexpr uint32_t kSioData32 = 0x120;
constexpr uint32_t kSioCnt = 0x128;
constexpr uint32_t kKeyInput = 0x130;
constexpr uint32_t kRcnt = 0x134;
constexpr uint32_t kIe = 0x200;
constexpr uint32_t kIf = 0x202;
constexpr uint32_t kWaitCnt = 0x204;
constexpr uint32_t kIme = 0x208;
constexpr uint32_t kPostFlg = 0x300;
constexpr uint32_t kHaltCnt = 0x301;
// Written by the BIOS; nothing behind it, but the write capture records it.
constexpr uint32_t kUndocumented410 = 0x410;

// SOUNDCNT_H bits 11 and 15 reset the FIFOs and always read back as 0.
constexpr uint16_t kSoundCntHMask = 0x77FF;

constexpr uint16_t kIrqSerial = 0x80;
// Timers 0 to 3 give 0x08 to 0x40, just below the serial bit; DMA channels 0 to 3 give 0x100 to
// 0x800.
constexpr uint16_t irq_timer(int timer) { return static_cast<uint16_t>(8u << timer); }
constexpr uint16_t irq_dma(int channel) { return static_cast<uint16_t>(1u << (8 + channel)); }

constexpr uint32_t dma_sad(int ch) { return kDmaBase + kDmaStride * ch; }
constexpr uint32_t dma_dad(int ch) { return dma_sad(ch) + 4; }
constexpr uint32_t dma_cnt_l(int ch) { return dma_sad(ch) + 8; }
constexpr uint32_t dma_cnt_h(int ch) { return dma_sad(ch) + 10; }
constexpr uint32_t timer_cnt_l(int timer) { return kTimerBase + 4 * timer; }

struct TimerControl {
    uint32_t prescale;
    uint32_t prescale_shift;  // prescale == 1 << prescale_shift
    bool cascade;
    bool irq;
    bool running;
};

// Shifts for 1, 64, 256 and 1024 cycles per tick.
constexpr uint32_t kPrescaleShift[4] = {0, 6, 8, 10};

// 0xC3 decodes to prescale 1024, interrupt on, running, no cascade. The cascade bit is decoded for
// timer 0 too, and the timer code has to ignore it there.
constexpr TimerControl decode_timer(uint16_t v) {
    return {1u << kPrescaleShift[v & 3], kPrescaleShift[v & 3], (v & 0x04) != 0, (v & 0x40) != 0, (v & 0x80) != 0};
}

// The enumerators equal the two-bit field values, because decode_dma casts the bits straight to
// them.
enum class DmaStep : uint8_t { kIncrement = 0, kDecrement = 1, kFixed = 2, kSpecial = 3 };
enum class DmaTiming : uint8_t { kImmediate = 0, kVBlank = 1, kHBlank = 2, kSpecial = 3 };

struct DmaControl {
    DmaStep dest_step;
    DmaStep source_step;
    bool repeat;
    bool words;
    DmaTiming timing;
    bool irq;
    bool enable;
};

// 0xB600 decodes to enabled, special timing, words, repeat, both addresses incrementing and no
// interrupt.
constexpr DmaControl decode_dma(uint16_t v) {
    return {static_cast<DmaStep>((v >> 5) & 3),  static_cast<DmaStep>((v >> 7) & 3),
            (v & 0x0200) != 0,                   (v & 0x0400) != 0,
            static_cast<DmaTiming>((v >> 12) & 3), (v & 0x4000) != 0,
            (v & 0x8000) != 0};
}

struct SioControl {
    bool internal_clock;
    bool fast_clock;
    bool start;
    bool word_mode;
    bool irq;
};

constexpr SioControl decode_sio(uint16_t v) {
    return {(v & 0x0001) != 0, (v & 0x0002) != 0, (v & 0x0080) != 0, (v & 0x1000) != 0, (v & 0x4000) != 0};
}

}  // namespace gba::io_reg
