// A frame loop with no interrupts, as many games' menus and maps run: it waits for VBlank by
// polling VCOUNT, then moves both windows, fades the alpha blend of BG0 over BG1, scrolls BG1
// and moves a field of points that it draws into BG0's map. Mode 0; everything in Thumb.
#include "kvguest.h"

#define VCOUNT 0x04000006
#define BG0CNT 0x04000008
#define BG1CNT 0x0400000A
#define BG1HOFS 0x04000014
#define WIN0H 0x04000040
#define WIN1H 0x04000042
#define WIN0V 0x04000044
#define WIN1V 0x04000046
#define WININ 0x04000048
#define WINOUT 0x0400004A
#define BLDCNT 0x04000050
#define BLDALPHA 0x04000052

#define PALETTE ((volatile uint16_t*)0x05000000)
#define VRAM16 ((volatile uint16_t*)0x06000000)
#define BG0_MAP 0x7800  // screen block 30, in halfwords
#define BG1_MAP 0x7C00  // screen block 31
#define POINTS 24
#define VISIBLE_LINES 160

enum { R_FRAMES, R_CHECKSUM };

struct Point {
    int x, y, dx, dy;
};

static struct Point points[POINTS];

// Four 4-bit tiles: empty, a solid block, stripes and a dot; BG1's map is a pattern of them.
static void draw_layers(void) {
    for (int c = 0; c < 64; ++c) PALETTE[c] = (uint16_t)(c * 0x0C63u ^ 0x1084u);
    for (int p = 0; p < 16; ++p) {
        VRAM16[16 + p] = 0x3333;
        VRAM16[32 + p] = (p & 2) ? 0x5555 : 0x1111;
        VRAM16[48 + p] = (p == 6 || p == 7) ? 0x0770 : 0;
    }
    for (int i = 0; i < 1024; ++i) VRAM16[BG1_MAP + i] = (uint16_t)(((i * 7 + (i >> 5)) % 3 + 1) | ((i >> 6) & 3) << 12);
}

static void place_points(void) {
    for (int i = 0; i < POINTS; ++i) {
        points[i].x = (i * 37) % 30;
        points[i].y = (i * 11) % 20;
        points[i].dx = (i & 1) ? 1 : -1;
        points[i].dy = (i & 2) ? 1 : -1;
    }
}

// Each point bounces inside the 30x20 screen of tiles and leaves a trail that fades in four steps.
static uint32_t move_points(void) {
    uint32_t sum = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            volatile uint16_t* cell = &VRAM16[BG0_MAP + y * 32 + x];
            if (*cell) *cell = (uint16_t)(*cell - 1);
        }
    for (int i = 0; i < POINTS; ++i) {
        struct Point* p = &points[i];
        if (p->x + p->dx < 0 || p->x + p->dx >= 30) p->dx = -p->dx;
        if (p->y + p->dy < 0 || p->y + p->dy >= 20) p->dy = -p->dy;
        p->x += p->dx;
        p->y += p->dy;
        VRAM16[BG0_MAP + p->y * 32 + p->x] = 3;
        sum = sum * 31 + (uint32_t)(p->x * 32 + p->y);
    }
    return sum;
}

static void wait_for_vblank(void) {
    while (REG16(VCOUNT) >= VISIBLE_LINES) {
    }
    while (REG16(VCOUNT) < VISIBLE_LINES) {
    }
}

static void set_windows(uint32_t frame) {
    const uint32_t x = frame % 160;
    const uint32_t y = (frame * 3) % 100;
    REG16(WIN0H) = (uint16_t)(x << 8 | (x + 80));
    REG16(WIN0V) = (uint16_t)(y << 8 | (y + 60));
    REG16(WIN1H) = (uint16_t)(200 << 8 | 240);
    REG16(WIN1V) = (uint16_t)(((frame >> 2) % 120) << 8 | 160);
    const uint32_t eva = frame % 17;
    REG16(BLDALPHA) = (uint16_t)(eva | (16 - eva) << 8);
    REG16(BG1HOFS) = (uint16_t)frame;
    REG16(BG1HOFS + 2) = (uint16_t)(frame >> 1);
}

int main(void) {
    draw_layers();
    place_points();
    REG16(BG0CNT) = (uint16_t)(30 << 8);          // tiles at block 0, map at block 30, on top
    REG16(BG1CNT) = (uint16_t)(1 | 31 << 8);      // map at block 31, under BG0
    REG16(WININ) = 0x3F | 0x12 << 8;               // WIN0: all and effects; WIN1: BG1 and objects
    REG16(WINOUT) = 0x03;                          // outside: BG0 and BG1, no effects
    REG16(BLDCNT) = 0x01 | 1 << 6 | 0x22 << 8;     // alpha: BG0 over BG1 and the backdrop
    REG16(DISPCNT) = 0x6300;  // mode 0, BG0, BG1, both windows
    for (uint32_t frame = 1;; ++frame) {
        wait_for_vblank();
        set_windows(frame);
        KV_RESULTS[R_CHECKSUM] ^= move_points();
        KV_RESULTS[R_FRAMES] = frame;
    }
}
