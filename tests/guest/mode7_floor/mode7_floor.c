// A mode-7 floor as racing and flying games draw it: mode 1, BG2 an affine checkerboard set line
// by line by an HBlank handler that main copies to IWRAM at boot (floor_irq.s), BG0 a text
// status bar that counts the frames, and 32 sprites that circle over the floor. The main loop
// halts in VBlankIntrWait, through every HBlank, then moves the camera, sets line 0, moves the
// sprites and writes the counter.
#include "kvguest.h"

#define BG0CNT 0x04000008
#define BG2CNT 0x0400000C
#define BG2PA 0x04000020
#define BG2X 0x04000028

#define IRQ_VBLANK 0x1
#define IRQ_HBLANK 0x2
#define PALETTE ((volatile uint16_t*)0x05000000)
#define OBJ_PALETTE ((volatile uint16_t*)0x05000200)
#define VRAM16 ((volatile uint16_t*)0x06000000)
#define OBJ_TILES16 ((volatile uint16_t*)0x06010000)
#define OAM16 ((volatile uint16_t*)0x07000000)
#define SPRITES 32
#define BAR_MAP 0x7800  // BG0's map, screen block 30, in halfwords
#define BAR_TILES 0x4000  // BG0's tiles, character block 2, in halfwords
#define FLOOR_MAP 0x2000  // BG2's map, screen block 8, in halfwords

// The handler reads the camera and counts in R_HBLANK_IRQS.
enum { R_HBLANK_IRQS, R_CAMERA_X, R_CAMERA_Z, R_FRAMES };

extern const uint32_t floor_irq_start[], floor_irq_end[];
extern uint32_t floor_irq_ram[];

static void install_handler(void) {
    volatile uint32_t* to = floor_irq_ram;
    for (const uint32_t* from = floor_irq_start; from != floor_irq_end; ++from) *to++ = *from;
    REG32(BIOS_IRQ_HANDLER) = (uint32_t)floor_irq_ram;
}

// Two 8-bit tiles, dark and light, in a 32x32 checkerboard map.
static void draw_floor(void) {
    for (int i = 0; i < 256; ++i) PALETTE[i] = (uint16_t)(i * 0x0421u);
    for (int p = 0; p < 32; ++p) {
        VRAM16[p] = 0x3030;
        VRAM16[32 + p] = (uint16_t)(0xC0C0 + (p & 7) * 0x0101);
    }
    for (int i = 0; i < 512; ++i) {
        const int row = (2 * i) / 32;
        const int col = (2 * i) % 32;
        const int a = (row ^ col) >> 1 & 1;
        VRAM16[FLOOR_MAP + i] = (uint16_t)(a | (a ^ 1) << 8);
    }
}

// Ten digit tiles of 4-bit pixels, each a different shade, and a bar of two map rows.
static void draw_bar(void) {
    for (int c = 1; c < 16; ++c) PALETTE[c] = (uint16_t)(0x7C00 | c << 1);
    for (int digit = 0; digit < 10; ++digit)
        for (int p = 0; p < 16; ++p) VRAM16[BAR_TILES + 16 + digit * 16 + p] = (uint16_t)((digit + 1) * 0x1111u);
    for (int i = 0; i < 64; ++i) VRAM16[BAR_MAP + i] = 1;
}

// A 16x16 ball of 4-bit pixels, four colours of the object palette.
static void draw_sprites(void) {
    for (int c = 0; c < 16; ++c) OBJ_PALETTE[c] = (uint16_t)(c * 0x0842u);
    for (int p = 0; p < 64; ++p) OBJ_TILES16[p] = (uint16_t)(((p >> 2) & 3) + 1) * 0x1111u;
    for (int s = SPRITES; s < 128; ++s) OAM16[s * 4] = 0x0200;  // hidden
}

// A triangle wave of period 256 and amplitude 64, for the sprites' circles.
static int wave(uint32_t t) {
    const int v = (int)(t & 255);
    return v < 128 ? v - 64 : 191 - v;
}

static void move_sprites(uint32_t frame) {
    for (int s = 0; s < SPRITES; ++s) {
        const uint32_t t = frame * 3 + (uint32_t)s * 8;
        const int x = 112 + wave(t) + (s & 7) * 4;
        const int y = 72 + wave(t + 64) / 2 + (s >> 3) * 6;
        OAM16[s * 4] = (uint16_t)((y & 0xFF));                // 16x16 square
        OAM16[s * 4 + 1] = (uint16_t)((x & 0x1FF) | 1 << 14);
        OAM16[s * 4 + 2] = 0;
    }
}

// The frame counter in decimal on the bar's first row.
static void write_counter(uint32_t n) {
    for (int place = 7; place >= 0; --place) {
        VRAM16[BAR_MAP + 2 + place] = (uint16_t)(1 + n % 10);
        n /= 10;
    }
}

static void start_line_zero(void) {
    REG32(BG2PA) = 0x100;
    REG32(BG2PA + 4) = 0x100 << 16;
    REG32(BG2X) = KV_RESULTS[R_CAMERA_X];
    REG32(BG2X + 4) = KV_RESULTS[R_CAMERA_Z];
}

int main(void) {
    install_handler();
    draw_floor();
    draw_bar();
    draw_sprites();
    REG16(BG0CNT) = (uint16_t)(2 << 2 | 30 << 8);          // tiles at block 2, map at block 30
    REG16(BG2CNT) = (uint16_t)(1 | 8 << 8 | 1 << 13 | 2 << 14);  // map at block 8, wrap, 256x256, under BG0
    start_line_zero();
    REG16(DISPCNT) = 0x1541;  // mode 1, BG0, BG2, objects mapped 1D
    REG16(DISPSTAT) = 1 << 3 | 1 << 4;  // VBlank and HBlank interrupts
    REG16(IE) = IRQ_VBLANK | IRQ_HBLANK;
    REG16(IME) = 1;
    for (uint32_t frame = 1;; ++frame) {
        kv_vblank_intr_wait();
        KV_RESULTS[R_CAMERA_X] += 0x40;
        KV_RESULTS[R_CAMERA_Z] -= 0x180 + (frame & 63) * 4;
        start_line_zero();
        move_sprites(frame);
        write_counter(frame);
        KV_RESULTS[R_FRAMES] = frame;
    }
}
