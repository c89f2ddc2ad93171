// Shows KEYINPUT: ten columns, one per key in bit order, white while the key is held; a bar that
// moves one line per frame below them makes every frame differ. Plays a steady square tone on
// channel 2 from the start, so the host always has sound to drain.
#include "window_keys.h"
#include "kvguest.h"

#define DISPCNT 0x04000000
#define DISPSTAT 0x04000004
#define KEYINPUT 0x04000130
#define IE 0x04000200
#define IF 0x04000202
#define IME 0x04000208
#define BIOS_IRQ_HANDLER 0x03007FFC
#define BIOS_IRQ_FLAGS 0x03007FF8
#define VRAM ((volatile uint16_t*)0x06000000)
#define SCREEN_W 240
#define KEY_ROWS 120
#define BAR_TOP 128
#define BAR_ROWS 32

void irq_handler(void) {
    const uint16_t raised = REG16(IE) & REG16(IF);
    REG16(IF) = raised;
    REG16(BIOS_IRQ_FLAGS) |= raised;
}

static void vblank_intr_wait(void) {
    __asm__ volatile("swi 0x50000" ::: "r0", "r1", "r2", "r3", "r12", "lr", "memory");
}

static void start_tone(void) {
    REG16(0x04000084) = 0x0080;  // master on
    REG16(0x04000080) = 0x2277;  // channel 2 on both sides, master volumes 7
    REG16(0x04000082) = 0x0002;  // PSG at full scale
    REG16(0x04000068) = 0xF080;  // 50 % duty, volume 15, no envelope
    REG16(0x0400006C) = 0x86D6;  // 440 Hz, trigger
}

static void draw_keys(uint16_t keys) {
    for (int y = 0; y < KEY_ROWS; ++y) {
        for (int x = 0; x < SCREEN_W; ++x) {
            const int key = x / WINDOW_KEYS_COLUMN;
            const int held = !((keys >> key) & 1);
            VRAM[y * SCREEN_W + x] = held ? 0x7FFF : (uint16_t)(0x0008 + (key << 10));
        }
    }
}

static void draw_bar(uint32_t frame) {
    const uint32_t line = frame % BAR_ROWS;
    for (uint32_t y = 0; y < BAR_ROWS; ++y) {
        const uint16_t colour = y == line ? 0x03FF : (uint16_t)(0x0400 + y);
        for (int x = 0; x < SCREEN_W; ++x) VRAM[(BAR_TOP + y) * SCREEN_W + x] = colour;
    }
}

int main(void) {
    REG16(DISPCNT) = 0x0403;  // mode 3, BG2
    *(volatile uint32_t*)BIOS_IRQ_HANDLER = (uint32_t)irq_handler;
    REG16(DISPSTAT) = 1 << 3;
    REG16(IE) = 1;
    REG16(IME) = 1;
    start_tone();
    uint16_t keys = REG16(KEYINPUT);
    draw_keys(keys);
    draw_bar(0);
    KV_RESULTS[WK_READY] = WINDOW_KEYS_READY;
    for (uint32_t frame = 1;; ++frame) {
        vblank_intr_wait();
        const uint16_t now = REG16(KEYINPUT) & 0x3FF;
        if (now != keys) draw_keys(now);
        keys = now;
        draw_bar(frame);
        KV_RESULTS[WK_FRAMES] = frame;
        KV_RESULTS[WK_KEYS] = keys;
    }
}
