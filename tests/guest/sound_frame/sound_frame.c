// Sound on through every frame, as a game's music plays: two PSG channels (a square on channel 1
// and the wave channel) step through a tune, and a mixer fills one frame of 8-bit samples a frame
// for FIFO A, which timer 0 clocks at 16,384 Hz and DMA 1 feeds. At each VBlank the handler
// restarts DMA 1 on the buffer the mixer filled last, and main mixes into the other.
#include "kvguest.h"

#define SOUND1CNT_L 0x04000060
#define SOUND1CNT_H 0x04000062
#define SOUND1CNT_X 0x04000064
#define SOUND3CNT_L 0x04000070
#define SOUND3CNT_H 0x04000072
#define SOUND3CNT_X 0x04000074
#define SOUNDCNT_L 0x04000080
#define SOUNDCNT_H 0x04000082
#define SOUNDCNT_X 0x04000084
#define WAVE_RAM 0x04000090
#define FIFO_A 0x040000A0
#define DMA1SAD 0x040000BC
#define DMA1DAD 0x040000C0
#define DMA1CNT_H 0x040000C6
#define TM0CNT_L 0x04000100
#define TM0CNT_H 0x04000102

#define IRQ_VBLANK 0x1
#define PALETTE ((volatile uint16_t*)0x05000000)
// 280,896 cycles a frame at 1,024 a sample: 274.3 samples, rounded up to whole words.
#define FRAME_SAMPLES 288
#define TUNE_STEPS 16

enum { R_FRAMES, R_VBLANKS, R_CHECKSUM };

static int8_t buffers[2][FRAME_SAMPLES] __attribute__((aligned(4)));
static volatile uint32_t playing;  // the buffer DMA 1 reads
static uint32_t phase_a, phase_b;

static const uint16_t tune[TUNE_STEPS] = {1546, 1602, 1650, 1673, 1714, 1750, 1783, 1798,
                                          1783, 1750, 1714, 1673, 1650, 1602, 1546, 1452};

static void start_dma(const int8_t* from) {
    REG16(DMA1CNT_H) = 0;
    REG32(DMA1SAD) = (uint32_t)from;
    REG32(DMA1DAD) = FIFO_A;
    REG16(DMA1CNT_H) = 0xB640;  // enable, sound FIFO timing, 32-bit, repeat, fixed destination
}

void irq_handler(void) {
    const uint16_t flags = REG16(IE) & REG16(IF);
    REG16(IF) = flags;
    REG16(BIOS_IRQ_FLAGS) |= flags;
    if (!(flags & IRQ_VBLANK)) return;
    playing ^= 1;
    start_dma(buffers[playing]);
    KV_RESULTS[R_VBLANKS] += 1;
}

static void start_psg(void) {
    REG16(SOUNDCNT_X) = 0x0080;  // master on
    REG16(SOUNDCNT_L) = 0x5577;  // channels 1 and 3 on both sides, master volumes 7
    REG16(SOUND1CNT_L) = 0x0027;  // a slow sweep up
    REG16(SOUND1CNT_H) = 0xA780;  // 50 % duty, volume 10 falling slowly
    for (int i = 0; i < 4; ++i) REG32(WAVE_RAM + 4 * i) = 0x01234567u * (uint32_t)(i + 1) ^ 0x89ABCDEFu;
    REG16(SOUND3CNT_L) = 0x0080;  // bank 0, 32 samples, on
    REG16(SOUND3CNT_H) = 0x2000;  // full volume
}

// A new note every eight frames on both channels, the wave channel an octave down.
static void play_tune(uint32_t frame) {
    if (frame % 8) return;
    const uint16_t rate = tune[(frame / 8) % TUNE_STEPS];
    REG16(SOUND1CNT_H) = 0xA780;
    REG16(SOUND1CNT_X) = (uint16_t)(0x8000 | rate);
    REG16(SOUND3CNT_X) = (uint16_t)(0x8000 | (rate / 2 + 1024));
}

// Two saw waves of drifting pitch, mixed to 8 bits.
static uint32_t mix(int8_t* out, uint32_t frame) {
    const uint32_t step_a = 0x02000000u + (frame & 127) * 0x40000u;
    const uint32_t step_b = 0x03000000u - (frame & 63) * 0x30000u;
    uint32_t sum = 0;
    for (int i = 0; i < FRAME_SAMPLES; ++i) {
        phase_a += step_a;
        phase_b += step_b;
        const int v = ((int)(phase_a >> 24) - 128 + (int)(phase_b >> 24) - 128) / 2;
        out[i] = (int8_t)v;
        sum = sum * 33 + (uint32_t)(v & 0xFF);
    }
    return sum;
}

int main(void) {
    for (int i = 0; i < 16; ++i) PALETTE[i] = (uint16_t)(i * 0x0842u);
    start_psg();
    mix(buffers[0], 0);
    REG16(SOUNDCNT_H) = 0x0B06;  // PSG full scale, FIFO A full volume on both sides, timer 0, reset
    start_dma(buffers[0]);
    REG16(TM0CNT_L) = (uint16_t)(0x10000 - 1024);  // 16,777,216 / 1,024 = 16,384 Hz
    REG16(TM0CNT_H) = 0x0080;
    REG32(BIOS_IRQ_HANDLER) = (uint32_t)irq_handler;
    REG16(DISPCNT) = 0x0100;  // mode 0, BG0 over an empty map
    REG16(DISPSTAT) = 1 << 3;  // VBlank interrupt
    REG16(IE) = IRQ_VBLANK;
    REG16(IME) = 1;
    for (uint32_t frame = 1;; ++frame) {
        kv_vblank_intr_wait();
        play_tune(frame);
        KV_RESULTS[R_CHECKSUM] ^= mix(buffers[playing ^ 1], frame);
        PALETTE[0] = (uint16_t)(frame & 0x7FFF);
        KV_RESULTS[R_FRAMES] = frame;
    }
}
