// A Thumb program built around BIOS calls and interrupts: Div, Sqrt and CpuSet, VBlankIntrWait
// between frames, an ARM helper reached through interworking calls, and a mode 3 bar that grows
// one row per frame. Stops after a fixed number of frames with its results written.
#include "kvguest.h"

#define VRAM ((volatile uint16_t*)0x06000000)
#define FRAMES 40

uint32_t arm_blend(uint32_t a, uint32_t b);
void arm_irq_handler(void);

static uint32_t swi_div(int32_t n, int32_t d) {
    register int32_t r0 __asm__("r0") = n;
    register int32_t r1 __asm__("r1") = d;
    __asm__ volatile("swi 0x06" : "+r"(r0), "+r"(r1) : : "r2", "r3", "memory");
    return (uint32_t)r0;
}

static uint32_t swi_sqrt(uint32_t v) {
    register uint32_t r0 __asm__("r0") = v;
    __asm__ volatile("swi 0x08" : "+r"(r0) : : "r1", "r2", "r3", "memory");
    return r0;
}

static void swi_cpu_set(const void* src, void* dst, uint32_t control) {
    register const void* r0 __asm__("r0") = src;
    register void* r1 __asm__("r1") = dst;
    register uint32_t r2 __asm__("r2") = control;
    __asm__ volatile("swi 0x0B" : "+r"(r0), "+r"(r1), "+r"(r2) : : "r3", "memory");
}

static void vblank_intr_wait(void) { __asm__ volatile("swi 0x05" ::: "r0", "r1", "r2", "r3", "memory"); }

static uint16_t row[240] __attribute__((aligned(4)));

int main(void) {
    *(volatile uint32_t*)BIOS_IRQ_HANDLER = (uint32_t)arm_irq_handler;
    REG16(DISPSTAT) = 1 << 3;
    REG16(IE) = 1;
    REG16(IME) = 1;
    REG16(DISPCNT) = 3 | (1 << 10);
    uint32_t acc = 7;
    for (int frame = 0; frame < FRAMES; ++frame) {
        acc = arm_blend(acc, swi_div((int32_t)(acc | 1) * 17, frame + 3)) + swi_sqrt(acc);
        for (int x = 0; x < 240; ++x) row[x] = (uint16_t)(acc + x * frame);
        swi_cpu_set(row, (void*)(VRAM + frame * 240), 120 | (1u << 26));
        KV_RESULTS[frame % 32] = acc;
        vblank_intr_wait();
    }
    KV_RESULTS[40] = swi_div(-1000, 7);
    KV_RESULTS[41] = swi_sqrt(1u << 30);
    return (int)(acc & 0xFFFF);
}
