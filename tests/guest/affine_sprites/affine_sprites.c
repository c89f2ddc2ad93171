// 64 affine sprites over two affine layers, in mode 2. Main builds the next frame's OAM in a
// shadow copy in IWRAM (positions, and 32 matrices that spin and pulse), and the VBlank handler
// copies the shadow to OAM by DMA 3, as games keep OAM current; BG2 turns and BG3 zooms.
#include "kvguest.h"

#define BG2CNT 0x0400000C
#define BG3CNT 0x0400000E
#define BG2PA 0x04000020
#define BG2X 0x04000028
#define BG3PA 0x04000030
#define BG3X 0x04000038
#define DMA3SAD 0x040000D4
#define DMA3DAD 0x040000D8
#define DMA3CNT 0x040000DC

#define IRQ_VBLANK 0x1
#define PALETTE ((volatile uint16_t*)0x05000000)
#define OBJ_PALETTE ((volatile uint16_t*)0x05000200)
#define VRAM16 ((volatile uint16_t*)0x06000000)
#define OBJ_TILES16 ((volatile uint16_t*)0x06010000)
#define OAM 0x07000000
#define SPRITES 64
#define MATRICES 32
#define OAM_WORDS 256

enum { R_FRAMES, R_VBLANKS, R_CHECKSUM };

static uint16_t shadow_oam[OAM_WORDS * 2] __attribute__((aligned(4)));
static int16_t sine[256];  // 8.8

// A parabola for each half wave: close enough to a sine for turning sprites.
static void build_sine(void) {
    for (int i = 0; i < 128; ++i) {
        const int v = i * (128 - i) / 16;  // up to 256
        sine[i] = (int16_t)v;
        sine[i + 128] = (int16_t)-v;
    }
}

static int cosine(uint32_t a) { return sine[(a + 64) & 255]; }

void irq_handler(void) {
    const uint16_t flags = REG16(IE) & REG16(IF);
    REG16(IF) = flags;
    REG16(BIOS_IRQ_FLAGS) |= flags;
    if (!(flags & IRQ_VBLANK)) return;
    REG32(DMA3SAD) = (uint32_t)shadow_oam;
    REG32(DMA3DAD) = OAM;
    REG32(DMA3CNT) = OAM_WORDS | 0x8400u << 16;  // enable, 32-bit, now
    KV_RESULTS[R_VBLANKS] += 1;
}

// 8-bit tiles for both layers: 16 tiles of stripes; maps of 32x32 tiles in blocks 8 and 9.
static void draw_layers(void) {
    for (int i = 0; i < 256; ++i) PALETTE[i] = (uint16_t)(i * 0x0421u ^ 0x0210u);
    for (int tile = 0; tile < 16; ++tile)
        for (int p = 0; p < 32; ++p) VRAM16[tile * 32 + p] = (uint16_t)((tile & 1) * (tile * 16 + (p >> 2)) * 0x0101u);
    for (int i = 0; i < 512; ++i) {
        VRAM16[0x2000 + i] = (uint16_t)((i & 15) | ((i >> 4) & 15) << 8);
        VRAM16[0x2400 + i] = (uint16_t)(((i * 3) & 15) | ((i * 5 + 1) & 15) << 8);
    }
}

// A 16x16 diamond of 4-bit pixels.
static void draw_sprite_tiles(void) {
    for (int c = 0; c < 16; ++c) OBJ_PALETTE[c] = (uint16_t)(0x001F + c * 0x0840u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; x += 4) {
            uint16_t quad = 0;
            for (int k = 0; k < 4; ++k) {
                const int dx = x + k < 8 ? 7 - (x + k) : x + k - 8;
                const int dy = y < 8 ? 7 - y : y - 8;
                const int colour = dx + dy < 8 ? 1 + ((dx + dy) & 7) : 0;
                quad |= (uint16_t)(colour << (4 * k));
            }
            const int tile = (y >> 3) * 2 + (x >> 3);
            OBJ_TILES16[tile * 16 + (y & 7) * 2 + ((x & 7) >> 2)] = quad;
        }
}

static uint32_t build_oam(uint32_t frame) {
    uint32_t sum = 0;
    for (int s = 0; s < SPRITES; ++s) {
        const uint32_t t = frame * 2 + (uint32_t)s * 4;
        const int x = 112 + (cosine(t) * 96 >> 8) + (s & 3) * 2;
        const int y = 72 + (sine[(t * 3 / 2) & 255] * 64 >> 8);
        shadow_oam[s * 4] = (uint16_t)((y & 0xFF) | 1 << 8 | 1 << 9);  // affine, double size
        shadow_oam[s * 4 + 1] = (uint16_t)((x & 0x1FF) | (s % MATRICES) << 9 | 1 << 14);
        shadow_oam[s * 4 + 2] = 0;
        sum += (uint32_t)(x * 256 + y);
    }
    for (int m = 0; m < MATRICES; ++m) {
        const uint32_t a = frame * 3 + (uint32_t)m * 8;
        const int zoom = 256 + (sine[(frame * 4 + (uint32_t)m * 16) & 255] >> 1);
        const int c = cosine(a) * zoom >> 8;
        const int s = sine[a & 255] * zoom >> 8;
        shadow_oam[m * 16 + 3] = (uint16_t)c;
        shadow_oam[m * 16 + 7] = (uint16_t)-s;
        shadow_oam[m * 16 + 11] = (uint16_t)s;
        shadow_oam[m * 16 + 15] = (uint16_t)c;
        sum = sum * 3 + (uint32_t)(c ^ s);
    }
    return sum;
}

static void move_layers(uint32_t frame) {
    const int c = cosine(frame);
    const int s = sine[frame & 255];
    REG32(BG2PA) = (uint32_t)(c & 0xFFFF) | (uint32_t)(-s) << 16;
    REG32(BG2PA + 4) = (uint32_t)(s & 0xFFFF) | (uint32_t)c << 16;
    REG32(BG2X) = (uint32_t)(128 * 256 - 120 * c + 80 * s);
    REG32(BG2X + 4) = (uint32_t)(128 * 256 - 120 * s - 80 * c);
    const int zoom = 192 + (sine[(frame * 2) & 255] >> 2);
    REG32(BG3PA) = (uint32_t)zoom;
    REG32(BG3PA + 4) = (uint32_t)zoom << 16;
    REG32(BG3X) = frame << 8;
    REG32(BG3X + 4) = frame << 7;
}

int main(void) {
    build_sine();
    draw_layers();
    draw_sprite_tiles();
    for (int s = SPRITES; s < 128; ++s) shadow_oam[s * 4] = 0x0200;  // hidden
    REG16(BG2CNT) = (uint16_t)(1 | 8 << 8 | 1 << 13 | 2 << 14);  // map at block 8, wrap, 256x256
    REG16(BG3CNT) = (uint16_t)(2 | 9 << 8 | 1 << 13 | 2 << 14);  // map at block 9, wrap, 256x256
    REG32(BIOS_IRQ_HANDLER) = (uint32_t)irq_handler;
    REG16(DISPCNT) = 0x1C42;  // mode 2, BG2, BG3, objects mapped 1D
    REG16(DISPSTAT) = 1 << 3;  // VBlank interrupt
    REG16(IE) = IRQ_VBLANK;
    REG16(IME) = 1;
    for (uint32_t frame = 1;; ++frame) {
        KV_RESULTS[R_CHECKSUM] ^= build_oam(frame);
        move_layers(frame);
        KV_RESULTS[R_FRAMES] = frame;
        kv_vblank_intr_wait();
    }
}
