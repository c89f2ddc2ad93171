// A small animated program that exercises what a game session drives: the BIOS's interrupt
// path into a handler at 0x03007FFC, VBlankIntrWait, a timer interrupt, immediate and
// VBlank-timed DMA, and KEYINPUT. Mode 3: a DMA-filled gradient with a square that moves one
// pixel per frame.
#include "session_demo.h"
#include "kvguest.h"

#define VCOUNT 0x04000006
#define DMA0SAD 0x040000B0
#define DMA3SAD 0x040000D4
#define TM0CNT 0x04000100

// DMAxCNT as one word: count in the low half, control above it.
#define DMA_DEST_FIXED (2u << 21)
#define DMA_SRC_FIXED (2u << 23)
#define DMA_REPEAT (1u << 25)
#define DMA_32BIT (1u << 26)
#define DMA_AT_VBLANK (1u << 28)
#define DMA_ENABLE (1u << 31)

#define IRQ_VBLANK 0x1
#define IRQ_TIMER0 0x8
#define VRAM ((volatile uint16_t*)0x06000000)
#define SCREEN_W 240
#define SCREEN_H 160
#define SQUARE 16

static uint16_t row[SCREEN_W] __attribute__((aligned(4)));
static volatile uint32_t wait_count_src;

static uint16_t rgb(uint32_t r, uint32_t g, uint32_t b) { return (uint16_t)(r | g << 5 | b << 10); }

void irq_handler(void) {
    const uint16_t raised = REG16(IE) & REG16(IF);
    if (raised & IRQ_VBLANK) KV_RESULTS[R_VBLANK_IRQS]++;
    if (raised & IRQ_TIMER0) KV_RESULTS[R_TIMER_IRQS]++;
    REG16(IF) = raised;
    REG16(BIOS_IRQ_FLAGS) |= raised;
}

static void dma3_words(const void* src, volatile void* dst, uint32_t words) {
    REG32(DMA3SAD) = (uint32_t)src;
    REG32(DMA3SAD + 4) = (uint32_t)dst;
    REG32(DMA3SAD + 8) = words | DMA_32BIT | DMA_ENABLE;
}

static void draw_background(void) {
    for (int x = 0; x < SCREEN_W; ++x) row[x] = rgb(x * 31 / (SCREEN_W - 1), 8, 31 - x * 31 / (SCREEN_W - 1));
    for (int y = 0; y < SCREEN_H; ++y) dma3_words(row, VRAM + y * SCREEN_W, SCREEN_W / 2);
    uint32_t match = 1;
    for (int x = 0; x < SCREEN_W; ++x) match &= VRAM[80 * SCREEN_W + x] == row[x];
    KV_RESULTS[R_DMA_ROW_MATCH] = match;
}

static void fill_square(int left, int top, int use_row) {
    for (int y = top; y < top + SQUARE; ++y)
        for (int x = left; x < left + SQUARE; ++x) VRAM[y * SCREEN_W + x] = use_row ? row[x] : rgb(31, 31, 31);
}

static void start_interrupts(void) {
    *(volatile uint32_t*)BIOS_IRQ_HANDLER = (uint32_t)irq_handler;
    REG16(DISPSTAT) = 1 << 3;  // VBlank interrupt
    REG16(TM0CNT) = 0;
    REG16(TM0CNT + 2) = 0xC0;  // enable, interrupt, prescaler 1
    // Every VBlank copies the wait count into the result slot (repeat, fixed addresses).
    REG32(DMA0SAD) = (uint32_t)&wait_count_src;
    REG32(DMA0SAD + 4) = (uint32_t)&KV_RESULTS[R_VBLANK_DMA_WORD];
    REG32(DMA0SAD + 8) = 1u | DMA_DEST_FIXED | DMA_SRC_FIXED | DMA_REPEAT | DMA_32BIT | DMA_AT_VBLANK | DMA_ENABLE;
    REG16(IE) = IRQ_VBLANK | IRQ_TIMER0;
    REG16(IME) = 1;
}

int main(void) {
    REG16(DISPCNT) = 0x0403;  // mode 3, BG2
    draw_background();
    start_interrupts();
    KV_RESULTS[R_READY] = SESSION_DEMO_READY;
    int x = 0;
    for (uint32_t i = 0;; ++i) {
        kv_vblank_intr_wait();
        if (i == 0) KV_RESULTS[R_FIRST_WAKE_VCOUNT] = REG16(VCOUNT);
        KV_RESULTS[R_WAITS] = i + 1;
        wait_count_src = i + 1;
        const uint16_t keys = REG16(KEYINPUT);
        KV_RESULTS[R_LAST_KEYS] = keys;
        if (i < R_KEYS_COUNT) KV_RESULTS[R_KEYS_FIRST + i] = keys;
        fill_square(x, 72, 1);
        x = (int)((i + 1) % (SCREEN_W - SQUARE));
        fill_square(x, 72, 0);
    }
}
