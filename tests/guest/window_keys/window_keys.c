// Shows KEYINPUT: ten columns, one per key in bit order, white while the key is held; a bar that
// moves one line per frame below them makes every frame differ. Plays a steady square tone on
// channel 2 from the start, so the host always has sound to drain. Each frame redraws few enough
// pixels, two at a time, that even the interpreter finishes well inside the frame.
#include "window_keys.h"
#include "kvguest.h"

#define VRAM ((volatile uint32_t*)0x06000000)
#define PAIRS_PER_ROW 120
#define BAR_TOP 24
#define BAR_ROWS 32

void irq_handler(void) {
    const uint16_t raised = REG16(IE) & REG16(IF);
    REG16(IF) = raised;
    REG16(BIOS_IRQ_FLAGS) |= raised;
}

static void start_tone(void) {
    REG16(0x04000084) = 0x0080;  // master on
    REG16(0x04000080) = 0x2277;  // channel 2 on both sides, master volumes 7
    REG16(0x04000082) = 0x0002;  // PSG at full scale
    REG16(0x04000068) = 0xF080;  // 50 % duty, volume 15, no envelope
    REG16(0x0400006C) = 0x86D6;  // 440 Hz, trigger
}

static void fill_row(uint32_t y, uint32_t first_pair, uint32_t pairs, uint16_t colour) {
    const uint32_t two = colour | ((uint32_t)colour << 16);
    volatile uint32_t* row = VRAM + y * PAIRS_PER_ROW + first_pair;
    for (uint32_t i = 0; i < pairs; ++i) row[i] = two;
}

static void draw_keys(uint16_t keys) {
    for (uint32_t key = 0; key < 10; ++key) {
        const int held = !((keys >> key) & 1);
        const uint16_t colour = held ? 0x7FFF : (uint16_t)(0x0008 + (key << 10));
        for (uint32_t y = 0; y < WINDOW_KEYS_ROWS; ++y) {
            fill_row(y, key * (WINDOW_KEYS_COLUMN / 2), WINDOW_KEYS_COLUMN / 2, colour);
        }
    }
}

static uint16_t bar_colour(uint32_t y, uint32_t line) { return y == line ? 0x03FF : (uint16_t)(0x0400 + y); }

// Only the line that lit and the one that went dark change from one frame to the next.
static void draw_bar(uint32_t frame) {
    const uint32_t line = frame % BAR_ROWS;
    const uint32_t before = (line + BAR_ROWS - 1) % BAR_ROWS;
    fill_row(BAR_TOP + before, 0, PAIRS_PER_ROW, bar_colour(before, line));
    fill_row(BAR_TOP + line, 0, PAIRS_PER_ROW, bar_colour(line, line));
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
    for (uint32_t y = 0; y < BAR_ROWS; ++y) fill_row(BAR_TOP + y, 0, PAIRS_PER_ROW, bar_colour(y, 0));
    KV_RESULTS[WK_READY] = WINDOW_KEYS_READY;
    for (uint32_t frame = 1;; ++frame) {
        kv_vblank_intr_wait();
        const uint16_t now = REG16(KEYINPUT) & 0x3FF;
        if (now != keys) draw_keys(now);
        keys = now;
        draw_bar(frame);
        KV_RESULTS[WK_FRAMES] = frame;
        KV_RESULTS[WK_KEYS] = keys;
    }
}
