// DMA checks, in ARM code; timers and the serial port live in timers.thumb.c.
#include "kvguest.h"
#include "io_block.h"

#define REG_IF REG16(0x04000202)
#define REG_VCOUNT REG16(0x04000006)

static const uint32_t rom_words[16] = {
    0x01234567, 0x89ABCDEF, 0xDEADBEEF, 0x0BADF00D, 0x11111111, 0x22222222, 0x33333333, 0x44444444,
    0x55555555, 0x66666666, 0x77777777, 0x88888888, 0x99999999, 0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC,
};
static const uint32_t vblank_word = 0x5EB1A4C0;

__attribute__((section(".ewram"))) static volatile uint32_t ewram_words[16];
__attribute__((section(".ewram"))) static volatile uint32_t vblank_target;
static volatile uint16_t iwram_halves[8];
static volatile uint32_t iwram_fill[8];

static void dma(int ch, const volatile void* src, volatile void* dst, uint32_t control_count) {
    const uint32_t base = 0x040000B0 + 12 * ch;
    REG32(base) = (uint32_t)src;
    REG32(base + 4) = (uint32_t)dst;
    REG32(base + 8) = control_count;
}

static void dma_checks(void) {
    unsigned bad = 0;
    dma(3, rom_words, ewram_words, 0x84000000 | 16);
    for (int i = 0; i < 16; ++i) bad += ewram_words[i] != rom_words[i];
    KV_RESULTS[R_DMA_WORDS_MISMATCH] = bad;

    // Eight halfwords, destination stepping down from the last slot.
    bad = 0;
    dma(3, rom_words, &iwram_halves[7], 0x80200000 | 8);
    const volatile uint16_t* halves = (const volatile uint16_t*)rom_words;
    for (int i = 0; i < 8; ++i) bad += iwram_halves[7 - i] != halves[i];
    KV_RESULTS[R_DMA_DOWN_MISMATCH] = bad;

    bad = 0;
    REG_IF = 0xFFFF;
    dma(3, &rom_words[2], iwram_fill, 0xC5000000 | 8);  // fixed source, 32-bit, interrupt
    for (int i = 0; i < 8; ++i) bad += iwram_fill[i] != 0xDEADBEEF;
    KV_RESULTS[R_DMA_FILL_MISMATCH] = bad;
    KV_RESULTS[R_DMA_IF] = REG_IF;
    KV_RESULTS[R_DMA_CNT_H_AFTER] = REG16(0x040000DE);

    // Channel 0 waits for VBlank. Start on a visible line so that the wait sees its start.
    while (REG_VCOUNT >= 160) {
    }
    dma(0, &vblank_word, &vblank_target, 0x94000000 | 1);
    KV_RESULTS[R_DMA_VBLANK_BEFORE] = vblank_target;
    while (REG_VCOUNT != 161) {
    }
    KV_RESULTS[R_DMA_VBLANK_AFTER] = vblank_target;
}

int main(void) {
    dma_checks();
    run_timer_checks();
    return 0x600D;
}
