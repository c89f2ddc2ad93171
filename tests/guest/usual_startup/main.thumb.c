// Built as programs usually are: the kit's start-up reaches this Thumb main through a literal
// pool and the compiler's call-via-register veneer, and main never returns. Each frame it waits
// in VBlankIntrWait, then steps a menu state machine twice, through switch tables of both
// instruction sets. The VBlank handler re-enables interrupts, and timer 0 interrupts nest in it.
#include "kvguest.h"

#define TM0CNT 0x04000100
#define IRQ_VBLANK 0x1
#define IRQ_TIMER0 0x8

enum { R_FRAMES, R_MENU, R_THUMB_MENU, R_VBLANK_WORK, R_TIMER_IRQS, R_NESTED_IRQS, R_MAX_DEPTH, R_DEPTH };

extern void irq_handler(void);
uint32_t arm_menu_step(uint32_t state, uint32_t frame);

// Keys come from the frame count, as a player would press them; every state is reached. Built
// for size, the switch goes through the compiler's table helper (__gnu_thumb1_case_uqi), called
// with BL and leaving by BX to the case rather than to its return address.
__attribute__((noinline, optimize("Os"))) static uint32_t thumb_menu_step(uint32_t state, uint32_t frame) {
    switch (state) {
    case 0: return frame & 3 ? 0 : 1;
    case 1: return 2 + (frame & 1);
    case 2: return (frame * 7) % 9;
    case 3: return frame % 5 == 0 ? 4 : 6;
    case 4: return 5;
    case 5: return (frame >> 2) & 7;
    case 6: return frame & 8 ? 7 : 0;
    case 7: return 8;
    default: return 0;
    }
}

// Called by the VBlank handler with interrupts enabled: long enough for timer interrupts to nest.
void vblank_work(void) {
    uint32_t acc = KV_RESULTS[R_VBLANK_WORK];
    for (uint32_t i = 0; i < 400; ++i) acc = acc * 1664525u + 1013904223u + i;
    KV_RESULTS[R_VBLANK_WORK] = acc;
}

int main(void) {
    REG32(BIOS_IRQ_HANDLER) = (uint32_t)irq_handler;
    REG32(TM0CNT) = 0x00C0F800;  // reload 0xF800, prescaler 1, IRQ on overflow
    REG16(DISPCNT) = 0x0100;     // mode 0, BG0: the picture is the backdrop
    REG16(DISPSTAT) = 1 << 3;
    REG16(IE) = IRQ_VBLANK | IRQ_TIMER0;
    REG16(IME) = 1;
    uint32_t menu = 0, thumb_menu = 0;
    for (uint32_t frame = 1;; ++frame) {
        __asm__ volatile("swi 5" ::: "r0", "r1", "r2", "r3", "memory");
        menu = arm_menu_step(menu, frame);
        thumb_menu = thumb_menu_step(thumb_menu, frame);
        *(volatile uint16_t*)0x05000000 = (uint16_t)(menu * 0x0421u + thumb_menu);
        KV_RESULTS[R_MENU] = menu;
        KV_RESULTS[R_THUMB_MENU] = thumb_menu;
        KV_RESULTS[R_FRAMES] = frame;
    }
}
