// A busy display: mode 1 with the affine BG2, and an HBlank interrupt on every line whose
// handler rewrites BG2's reference point, so each line shows a shifted, sheared row of the
// map. The main loop waits for VBlank and moves the wave one step per frame.
#include "kvguest.h"

#define VCOUNT 0x04000006
#define BG2CNT 0x0400000C
#define BG2PA 0x04000020
#define BG2PD 0x04000026
#define BG2X 0x04000028
#define BG2Y 0x0400002C

#define IRQ_VBLANK 0x1
#define IRQ_HBLANK 0x2
#define PALETTE ((volatile uint16_t*)0x05000000)
#define VRAM16 ((volatile uint16_t*)0x06000000)
#define MAP_BASE 0x4000  // screen block 8
#define LINES 228

enum { R_HBLANK_IRQS, R_VBLANK_IRQS, R_FRAMES, R_LAST_X, R_LAST_Y, R_LINE_SUM };

static volatile uint32_t phase;

// A triangle wave, so the reference point needs no table or division.
static int32_t wave(uint32_t t) {
    const int32_t v = (int32_t)(t & 63);
    return v < 32 ? v : 64 - v;
}

void irq_handler(void) {
    const uint16_t raised = REG16(IE) & REG16(IF);
    if (raised & IRQ_HBLANK) {
        const uint32_t line = REG16(VCOUNT) + 1;
        const int32_t x = (wave(line + phase) - 16) << 8;
        const int32_t y = (int32_t)(line << 8) + (wave(line * 3 + phase) << 6);
        REG32(BG2X) = (uint32_t)x;
        REG32(BG2Y) = (uint32_t)y;
        KV_RESULTS[R_HBLANK_IRQS]++;
        KV_RESULTS[R_LAST_X] = (uint32_t)x;
        KV_RESULTS[R_LAST_Y] = (uint32_t)y;
        KV_RESULTS[R_LINE_SUM] += line;
    }
    if (raised & IRQ_VBLANK) KV_RESULTS[R_VBLANK_IRQS]++;
    REG16(IF) = raised;
    REG16(BIOS_IRQ_FLAGS) |= raised;
}

// 16 tiles of 8-bit pixels in stripes, and a 16x16 map of them (a 128x128 affine layer).
static void draw_layer(void) {
    for (int i = 0; i < 256; ++i) PALETTE[i] = (uint16_t)(i * 0x0421u);
    for (int tile = 0; tile < 16; ++tile)
        for (int p = 0; p < 32; ++p) VRAM16[tile * 32 + p] = (uint16_t)((tile * 16 + p) * 0x0101u);
    for (int i = 0; i < 128; ++i) VRAM16[MAP_BASE / 2 + i] = (uint16_t)(((2 * i) & 15) | ((2 * i + 1) & 15) << 8);
}

int main(void) {
    draw_layer();
    REG16(BG2CNT) = (uint16_t)(1 << 7 | 8 << 8 | 1 << 13);  // 256 colours, map at block 8, wrap
    REG16(BG2PA) = 0x100;
    REG16(BG2PD) = 0x100;
    REG16(DISPCNT) = 0x0401;  // mode 1, BG2
    *(volatile uint32_t*)BIOS_IRQ_HANDLER = (uint32_t)irq_handler;
    REG16(DISPSTAT) = 1 << 3 | 1 << 4;  // VBlank and HBlank interrupts
    REG16(IE) = IRQ_VBLANK | IRQ_HBLANK;
    REG16(IME) = 1;
    for (uint32_t frame = 1;; ++frame) {
        kv_vblank_intr_wait();
        phase = frame;
        KV_RESULTS[R_FRAMES] = frame;
    }
}
