// A menu that reads the keypad on every fourth frame only, as slow menus do, halfway down the
// picture after polling VCOUNT there, and logs each change it reads: the frame and the keys. A
// short press is read or missed by the frames it covers alone, so every path must log the same
// presses. Each change also paints one line, so the pictures differ as the logs do.
#include "pad_quarter.h"
#include "kvguest.h"

#define VCOUNT 0x04000006
#define VRAM ((volatile uint16_t*)0x06000000)
#define READ_LINE 80

void irq_handler(void) {
    const uint16_t raised = REG16(IE) & REG16(IF);
    REG16(IF) = raised;
    REG16(BIOS_IRQ_FLAGS) |= raised;
}

static void paint_line(uint32_t y, uint16_t colour) {
    for (uint32_t x = 0; x < 240; ++x) VRAM[y * 240 + x] = colour;
}

int main(void) {
    REG16(DISPCNT) = 0x0403;  // mode 3, BG2
    *(volatile uint32_t*)BIOS_IRQ_HANDLER = (uint32_t)irq_handler;
    REG16(DISPSTAT) = 1 << 3;
    REG16(IE) = 1;
    REG16(IME) = 1;
    uint16_t last = 0x3FF;
    uint32_t changes = 0;
    for (uint32_t frame = 1;; ++frame) {
        kv_vblank_intr_wait();
        KV_RESULTS[PQ_FRAMES] = frame;
        if (frame % 4 != 0) continue;
        while (REG16(VCOUNT) < READ_LINE) {
        }
        const uint16_t keys = REG16(KEYINPUT) & 0x3FF;
        if (keys == last || changes >= PQ_LOG_PAIRS) continue;
        last = keys;
        KV_RESULTS[PQ_LOG + 2 * changes] = frame;
        KV_RESULTS[PQ_LOG + 2 * changes + 1] = keys;
        paint_line(changes * 4, (uint16_t)(keys ^ 0x7FFF));
        KV_RESULTS[PQ_CHANGES] = ++changes;
    }
}
