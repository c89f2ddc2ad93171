// The ARM half: a blend reached from Thumb, and the interrupt handler the BIOS calls.
#include "kvguest.h"


static uint32_t vblanks;

uint32_t arm_blend(uint32_t a, uint32_t b) { return (a * 3u) ^ (b << 2) ^ (a >> 5); }

void arm_irq_handler(void) {
    const uint16_t raised = REG16(IE) & REG16(IF);
    if (raised & 1) KV_RESULTS[48] = ++vblanks;
    REG16(IF) = raised;
    REG16(BIOS_IRQ_FLAGS) |= raised;
}
