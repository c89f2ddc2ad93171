// Waits for the hardware the way games do, in loops that idle elision may skip: on a flag that
// the VBlank interrupt sets, and on VCOUNT. The timer readings after each wait pin down the
// cycle at which every wait ended.
#include "kvguest.h"

void wait_flag(volatile uint32_t* flag);
uint32_t wait_vcount(uint32_t line);
uint32_t wait_vcount_thumb(uint32_t line);
void wait_vblank_dispstat(void);

#define REG_DISPSTAT 0x04000004
#define REG_TM0CNT_L 0x04000100
#define REG_TM0CNT_H 0x04000102
#define REG_IE 0x04000200
#define REG_IF 0x04000202
#define REG_IME 0x04000208
#define BIOS_IRQ_HANDLER_MIRROR 0x03FFFFFC

enum { kFrames = 6 };

static volatile uint32_t vblank_flag;
static volatile uint32_t irq_count;

static void irq_handler(void) {
    const uint16_t pending = REG16(REG_IF);
    REG16(REG_IF) = pending;
    ++irq_count;
    if (pending & 1) vblank_flag = 1;
}

int main(void) {
    REG32(BIOS_IRQ_HANDLER_MIRROR) = (uint32_t)irq_handler;
    REG16(REG_TM0CNT_H) = 0x0080;
    REG16(REG_DISPSTAT) = 0x0008;
    REG16(REG_IE) = 0x0001;
    REG16(REG_IME) = 1;
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        vblank_flag = 0;
        wait_flag(&vblank_flag);
        const uint32_t t0 = REG16(REG_TM0CNT_L);
        const uint32_t target = 40 + 10 * frame;
        const uint32_t line = (frame & 1) ? wait_vcount_thumb(target) : wait_vcount(target);
        KV_RESULTS[2 * frame] = line | t0 << 16;
        KV_RESULTS[2 * frame + 1] = REG16(REG_TM0CNT_L);
    }
    KV_RESULTS[2 * kFrames] = irq_count;
    wait_vblank_dispstat();
    KV_RESULTS[2 * kFrames + 1] = REG16(REG_TM0CNT_L);
    return 0x1D1E;
}
