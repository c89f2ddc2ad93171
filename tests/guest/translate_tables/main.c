// A program whose hot work runs through a jump table and through routines it runs from RAM: the
// kit's start-up copies an ARM routine to IWRAM, main copies a Thumb routine to EWRAM, and every
// eighth frame main rewrites the immediate of the IWRAM routine's loop count; from frame 48 on it
// also changes one of its shifts, so the copy no longer matches the routine as it was translated.
// Stops after a fixed number of frames with its results written.
#include "kvguest.h"

#define VRAM ((volatile uint16_t*)0x06000000)
#define FRAMES 64
#define EWRAM_ROUTINE ((volatile uint16_t*)0x02010000)

void tables_init(void);
uint32_t run_table(uint32_t acc, uint32_t steps);
uint32_t iwram_mix(uint32_t a, uint32_t b) __attribute__((long_call));
extern uint32_t iwram_mix_count[];
extern uint32_t iwram_mix_step[];
extern const uint16_t ewram_blob_start[];
extern const uint16_t ewram_blob_end[];

static uint32_t vblanks;

void irq_handler(void) {
    const uint16_t raised = REG16(IE) & REG16(IF);
    if (raised & 1) KV_RESULTS[48] = ++vblanks;
    REG16(IF) = raised;
    REG16(BIOS_IRQ_FLAGS) |= raised;
}

static void copy_ewram_routine(void) {
    for (const uint16_t* p = ewram_blob_start; p < ewram_blob_end; ++p) EWRAM_ROUTINE[p - ewram_blob_start] = *p;
}

// MOV R2, #count and EOR R1, R1, R0, LSL #shift, the two words main rewrites.
static void patch_iwram_routine(int frame) {
    *(volatile uint32_t*)iwram_mix_count = 0xE3A02000u | (uint32_t)(((frame >> 3) & 7) + 1);
    if (frame >= 48) *(volatile uint32_t*)iwram_mix_step = 0xE0211100u;
}

int main(void) {
    REG32(BIOS_IRQ_HANDLER) = (uint32_t)irq_handler;
    REG16(DISPSTAT) = 1 << 3;
    REG16(IE) = 1;
    REG16(IME) = 1;
    REG16(DISPCNT) = 3 | (1 << 10);
    tables_init();
    copy_ewram_routine();
    uint32_t (*ewram_fn)(uint32_t) = (uint32_t (*)(uint32_t))((uint32_t)EWRAM_ROUTINE | 1u);
    uint32_t acc = 0x01234567u;
    for (int frame = 0; frame < FRAMES; ++frame) {
        acc = run_table(acc, 48 + (uint32_t)frame);
        acc = iwram_mix(acc, (uint32_t)frame);
        acc = ewram_fn(acc);
        if ((frame & 7) == 7) patch_iwram_routine(frame);
        for (int x = 0; x < 240; ++x) VRAM[(frame % 160) * 240 + x] = (uint16_t)(acc + (uint32_t)x * 33u);
        KV_RESULTS[frame % 32] = acc;
        kv_vblank_intr_wait();
    }
    return (int)(acc & 0xFFFF);
}
