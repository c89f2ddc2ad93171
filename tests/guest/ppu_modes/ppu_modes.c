// Draws one picture in each of display modes 0, 3 and 4. After each picture it waits two
// frames, posts the step number in KV_RESULTS[0] and waits until the host echoes it in
// KV_RESULTS[1], so the host can take the latched frame of every step.
#include "kvguest.h"

#define VCOUNT REG16(0x04000006)
#define BG0CNT REG16(0x04000008)
#define BG0HOFS REG16(0x04000010)
#define BG0VOFS REG16(0x04000012)
#define BG2PA REG16(0x04000020)
#define BG2PD REG16(0x04000026)
#define BG_PALETTE ((volatile uint16_t*)0x05000000)
#define VRAM16 ((volatile uint16_t*)0x06000000)
#define VRAM32 ((volatile uint32_t*)0x06000000)

static uint16_t rgb(uint32_t r, uint32_t g, uint32_t b) { return (uint16_t)((r & 31) | (g & 31) << 5 | (b & 31) << 10); }

static void wait_vblank(void) {
    while (VCOUNT >= 160) {
    }
    while (VCOUNT < 160) {
    }
}

static void handshake(uint32_t step) {
    wait_vblank();
    wait_vblank();
    KV_RESULTS[0] = step;
    while (KV_RESULTS[1] != step) {
    }
}

// Mode 0: BG0 with four 16-colour tiles (solid, frame, diagonal, checker) in a scrolled map.
static void draw_mode0(void) {
    REG16(DISPCNT) = 0x0080;  // forced blank while VRAM is written
    for (uint32_t i = 0; i < 16; ++i) BG_PALETTE[i] = rgb(i * 2, 31 - i * 2, (i * 5) & 31);
    BG_PALETTE[0] = rgb(2, 2, 8);
    for (uint32_t row = 0; row < 8; ++row) {
        uint32_t solid = 0, frame = 0, diagonal = 0, checker = 0;
        for (uint32_t col = 0; col < 8; ++col) {
            const uint32_t shift = col * 4;
            solid |= 3u << shift;
            frame |= (row == 0 || row == 7 || col == 0 || col == 7 ? 9u : 0u) << shift;
            diagonal |= (col == row ? 12u : 0u) << shift;
            checker |= (((row ^ col) & 1) ? 15u : 6u) << shift;
        }
        VRAM32[8 + row] = solid;  // tile 1 at 32 bytes
        VRAM32[16 + row] = frame;
        VRAM32[24 + row] = diagonal;
        VRAM32[32 + row] = checker;
    }
    for (uint32_t my = 0; my < 32; ++my)
        for (uint32_t mx = 0; mx < 32; ++mx) {
            const uint32_t tile = 1 + ((mx / 2 + my) & 3);
            const uint32_t flips = ((mx + my) % 3 == 0) ? 0x0C00 : 0;
            VRAM16[(0xF800 >> 1) + my * 32 + mx] = (uint16_t)(tile | flips);
        }
    BG0CNT = 0x1F00;  // screen block 31
    BG0HOFS = 3;
    BG0VOFS = 5;
    REG16(DISPCNT) = 0x0100;
}

// Mode 3: a colour gradient with a white frame inset 10 pixels.
static void draw_mode3(void) {
    REG16(DISPCNT) = 0x0080;
    BG2PA = 0x100;
    BG2PD = 0x100;
    for (uint32_t y = 0; y < 160; ++y)
        for (uint32_t x = 0; x < 240; ++x) {
            const int edge = (x == 10 || x == 229) ? (y >= 10 && y <= 149) : (y == 10 || y == 149) ? (x >= 10 && x <= 229) : 0;
            VRAM16[y * 240 + x] = edge ? rgb(31, 31, 31) : rgb(x / 8, y / 5, 31 - x / 8);
        }
    REG16(DISPCNT) = 0x0403;
}

// Mode 4: page 1 shows rings of palette colours around the centre; page 0 stays black.
static void draw_mode4(void) {
    REG16(DISPCNT) = 0x0080;
    for (uint32_t i = 0; i < 256; ++i) BG_PALETTE[i] = rgb(i & 31, (i * 3) & 31, (i * 7) & 31);
    for (uint32_t i = 0; i < 240 * 160 / 2; ++i) VRAM16[i] = 0;
    for (uint32_t y = 0; y < 160; ++y)
        for (uint32_t x = 0; x < 240; x += 2) {
            const int dx0 = (int)x - 120, dx1 = (int)x + 1 - 120, dy = (int)y - 80;
            const uint32_t a = (uint32_t)(dx0 * dx0 + dy * dy) / 64 % 256;
            const uint32_t b = (uint32_t)(dx1 * dx1 + dy * dy) / 64 % 256;
            VRAM16[(0xA000 >> 1) + (y * 240 + x) / 2] = (uint16_t)(a | b << 8);
        }
    REG16(DISPCNT) = 0x0414;
}

int main(void) {
    draw_mode0();
    handshake(1);
    draw_mode3();
    handshake(2);
    draw_mode4();
    handshake(3);
    return 0x600D;
}
