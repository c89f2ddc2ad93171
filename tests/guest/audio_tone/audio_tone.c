// Plays a square tone on channel 2 and a triangle stream through FIFO A, which timer 0 clocks
// at 16,384 Hz and DMA 1 refills from EWRAM. Then it waits forever; the host drains the sound.
#include "kvguest.h"

#include "audio_tone.h"

#define STREAM ((volatile int8_t*)0x02000000)
#define STREAM_BYTES 0x8000

static void fill_triangle(void) {
    int level = 0;
    int step = 3;
    for (int i = 0; i < STREAM_BYTES; ++i) {
        STREAM[i] = (int8_t)level;
        level += step;
        if (level >= 120 || level <= -120) step = -step;
    }
}

static void start_tone(void) {
    REG16(0x04000084) = 0x0080;  // master on
    REG16(0x04000080) = 0x2277;  // channel 2 on both sides, master volumes 7
    REG16(0x04000068) = 0xF780;  // 50 % duty, volume 15 falling slowly
    REG16(0x0400006C) = 0x86D6;  // 440 Hz, trigger
}

static void start_stream(void) {
    REG16(0x04000082) = 0x0B06;  // PSG full scale, FIFO A full volume on both sides, timer 0, reset
    REG32(0x040000BC) = (uint32_t)STREAM;
    REG32(0x040000C0) = 0x040000A0;
    REG16(0x040000C6) = 0xB640;  // DMA 1: enable, sound FIFO timing, 32-bit, repeat, fixed dest
    REG16(0x04000100) = (uint16_t)(0x10000 - 1024);  // 16,777,216 / 1,024 = 16,384 Hz
    REG16(0x04000102) = 0x0080;
}

int main(void) {
    fill_triangle();
    start_tone();
    start_stream();
    KV_RESULTS[AUDIO_TONE_R_READY] = AUDIO_TONE_READY;
    for (;;) {
    }
}
