// A bitmap-mode (mode 3) picture drawn by two functions that hand over to each other by tail
// branches, one pixel each, for many frames: a guest loop made of transfers between functions,
// with no call ever returning. KV_RESULTS[0] counts the pictures drawn.
#include "kvguest.h"

#define VRAM16 ((volatile uint16_t*)0x06000000)
#define kPixels (240u * 160u)

static uint32_t draw_even(uint32_t i, uint32_t colour);

__attribute__((noinline)) static uint32_t draw_odd(uint32_t i, uint32_t colour) {
    if (i >= kPixels) return colour;
    VRAM16[i] = (uint16_t)(colour ^ i);
    return draw_even(i + 1, colour + 3);
}

__attribute__((noinline)) static uint32_t draw_even(uint32_t i, uint32_t colour) {
    if (i >= kPixels) return colour;
    VRAM16[i] = (uint16_t)(colour + i);
    return draw_odd(i + 1, colour ^ 0x21);
}

int main(void) {
    REG16(DISPCNT) = 0x0403;  // mode 3, BG2
    uint32_t colour = 1;
    for (;;) {
        colour = draw_even(0, colour);
        ++KV_RESULTS[0];
    }
    return 0;
}
