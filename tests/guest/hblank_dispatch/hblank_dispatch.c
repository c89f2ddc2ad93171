// Mode 2 with two affine layers and an HBlank interrupt on every line, taken by a dispatcher
// that start-up copies from ROM to IWRAM (dispatcher.s) and that sets BG2 for each next line.
// The main loop halts in VBlankIntrWait, through every HBlank, until the next frame; then it
// sets BG2 for line 0, scrolls BG3 and cycles part of the palette.
#include "kvguest.h"

#define BG2CNT 0x0400000C
#define BG3CNT 0x0400000E
#define BG2PA 0x04000020
#define BG2PD 0x04000026
#define BG2X 0x04000028
#define BG3PA 0x04000030
#define BG3PD 0x04000036
#define BG3X 0x04000038

#define IRQ_VBLANK 0x1
#define IRQ_HBLANK 0x2
#define PALETTE ((volatile uint16_t*)0x05000000)
#define VRAM16 ((volatile uint16_t*)0x06000000)
#define CYCLED_COLOURS 16

// The dispatcher reads R_FRAMES as its phase and counts in R_HBLANK_IRQS.
enum { R_HBLANK_IRQS, R_FRAMES, R_FIRST_COLOUR };

extern const uint32_t dispatcher_start[], dispatcher_end[];
extern uint32_t dispatcher_ram[];

static void install_dispatcher(void) {
    volatile uint32_t* to = dispatcher_ram;
    for (const uint32_t* from = dispatcher_start; from != dispatcher_end; ++from) *to++ = *from;
    REG32(BIOS_IRQ_HANDLER) = (uint32_t)dispatcher_ram;
}

// 16 tiles of 8-bit pixels, the even ones empty so BG3 shows through BG2, and a 16x16 map of
// them for each layer (screen blocks 8 and 9).
static void draw_layers(void) {
    for (int i = 0; i < 256; ++i) PALETTE[i] = (uint16_t)(i * 0x0421u);
    for (int tile = 0; tile < 16; ++tile)
        for (int p = 0; p < 32; ++p) VRAM16[tile * 32 + p] = (uint16_t)((tile & 1) * (tile * 16 + p) * 0x0101u);
    for (int i = 0; i < 128; ++i) {
        VRAM16[0x2000 + i] = (uint16_t)(((2 * i) & 15) | ((2 * i + 1) & 15) << 8);
        VRAM16[0x2400 + i] = (uint16_t)(((i * 5 + 1) & 15) | ((i * 3 + 7) & 15) << 8);
    }
}

// BG2 as it starts each frame, before the first HBlank sets line 1.
static void reset_bg2(void) {
    REG32(BG2PA) = 0x100;
    REG32(BG2PA + 4) = 0x100 << 16;
    REG32(BG2X) = 0;
    REG32(BG2X + 4) = 0;
}

// Moves colours 1 to 15 one place round and returns the one now first.
static uint16_t cycle_palette(void) {
    const uint16_t first = PALETTE[1];
    for (int i = 1; i < CYCLED_COLOURS - 1; ++i) PALETTE[i] = PALETTE[i + 1];
    PALETTE[CYCLED_COLOURS - 1] = first;
    return PALETTE[1];
}

int main(void) {
    install_dispatcher();
    draw_layers();
    REG16(BG2CNT) = (uint16_t)(8 << 8 | 1 << 13);          // map at block 8, wrap, over BG3
    REG16(BG3CNT) = (uint16_t)(1 | 9 << 8 | 1 << 13);      // map at block 9, wrap
    REG16(BG3PA) = 0x100;
    REG16(BG3PD) = 0x100;
    reset_bg2();
    REG16(DISPCNT) = 0x0C02;  // mode 2, BG2 and BG3
    REG16(DISPSTAT) = 1 << 3 | 1 << 4;  // VBlank and HBlank interrupts
    REG16(IE) = IRQ_VBLANK | IRQ_HBLANK;
    REG16(IME) = 1;
    for (uint32_t frame = 1;; ++frame) {
        kv_vblank_intr_wait();
        reset_bg2();
        REG32(BG3X) = frame << 7;
        KV_RESULTS[R_FIRST_COLOUR] = cycle_palette();
        KV_RESULTS[R_FRAMES] = frame;
    }
}
