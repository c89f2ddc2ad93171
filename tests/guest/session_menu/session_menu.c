// A menu driven only by the keypad: Down and Up move the highlight (on the press, not while
// held), A opens the highlighted item's screen, B goes back. Mode 3; every screen has its own
// colour, and the menu draws one bar per item with the highlighted one white.
#include "session_menu.h"
#include "kvguest.h"

#define VRAM ((volatile uint16_t*)0x06000000)
#define SCREEN_W 240
#define SCREEN_H 160

#define KEY_A 0x1
#define KEY_B 0x2
#define KEY_UP 0x40
#define KEY_DOWN 0x80

static const uint16_t kScreenColour[MENU_ITEMS + 1] = {0x0000, 0x001F, 0x03E0, 0x7C00, 0x7FE0};

void irq_handler(void) {
    const uint16_t raised = REG16(IE) & REG16(IF);
    REG16(IF) = raised;
    REG16(BIOS_IRQ_FLAGS) |= raised;
}

static void fill_rows(int top, int rows, uint16_t colour) {
    for (int y = top; y < top + rows; ++y)
        for (int x = 0; x < SCREEN_W; ++x) VRAM[y * SCREEN_W + x] = colour;
}

static void draw(uint32_t screen, uint32_t cursor) {
    fill_rows(0, SCREEN_H, kScreenColour[screen]);
    if (screen != 0) return;
    for (uint32_t i = 0; i < MENU_ITEMS; ++i) fill_rows(20 + 30 * (int)i, 20, i == cursor ? 0x7FFF : 0x294A);
}

int main(void) {
    REG16(DISPCNT) = 0x0403;  // mode 3, BG2
    *(volatile uint32_t*)BIOS_IRQ_HANDLER = (uint32_t)irq_handler;
    REG16(DISPSTAT) = 1 << 3;
    REG16(IE) = 1;
    REG16(IME) = 1;
    uint32_t cursor = 0, screen = 0;
    uint16_t held = 0;
    draw(screen, cursor);
    KV_RESULTS[M_READY] = SESSION_MENU_READY;
    for (uint32_t frame = 1;; ++frame) {
        kv_vblank_intr_wait();
        const uint16_t now = (uint16_t)(~REG16(KEYINPUT) & 0x3FF);
        const uint16_t pressed = now & (uint16_t)~held;
        held = now;
        const uint32_t before = screen * 16 + cursor;
        if (screen == 0) {
            if ((pressed & KEY_DOWN) && cursor + 1 < MENU_ITEMS) ++cursor;
            if ((pressed & KEY_UP) && cursor > 0) --cursor;
            if (pressed & KEY_A) screen = 1 + cursor;
        } else if (pressed & KEY_B) {
            screen = 0;
        }
        if (screen * 16 + cursor != before) draw(screen, cursor);
        KV_RESULTS[M_CURSOR] = cursor;
        KV_RESULTS[M_SCREEN] = screen;
        KV_RESULTS[M_FRAMES] = frame;
        KV_RESULTS[M_TWICE] = 0xEE;
        KV_RESULTS[M_TWICE] = frame;
    }
}
