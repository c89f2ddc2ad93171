// A CPU-bound program that never waits: ARM and Thumb work in turn (sorting, checksums, a switch
// compiled to a jump table, calls through function pointers), a VBlank interrupt counting
// frames, and a mode 3 picture that changes with the work. Results are refreshed every round.
#include "busy.h"
#include "kvguest.h"

#define VRAM ((volatile uint16_t*)0x06000000)

static volatile uint32_t frames;

void irq_handler(void) {
    const uint16_t raised = REG16(IE) & REG16(IF);
    if (raised & 1) ++frames;
    REG16(IF) = raised;
    REG16(BIOS_IRQ_FLAGS) |= raised;
}

// A switch dense enough for a jump table.
static uint32_t __attribute__((noinline)) step_op(uint32_t op, uint32_t x) {
    switch (op & 7) {
    case 0: return x + 0x9E3779B9u;
    case 1: return x ^ (x >> 7);
    case 2: return x * 5u + 1u;
    case 3: return (x << 3) | (x >> 29);
    case 4: return x - 0x7F4A7C15u;
    case 5: return ~x;
    case 6: return x ^ 0xA5A5A5A5u;
    default: return x + (x << 9);
    }
}

static uint32_t rotate_mix(uint32_t x) { return (x << 13 | x >> 19) + 0x1234567u; }
static uint32_t square_mix(uint32_t x) { return x * x + 3u; }
static uint32_t (*const kMixers[])(uint32_t) = {rotate_mix, square_mix, thumb_mix};

static uint32_t data[64];

static uint32_t arm_round(uint32_t seed) {
    for (int i = 0; i < 64; ++i) {
        seed = step_op(seed >> 3, seed);
        data[i] = kMixers[seed % 3](seed);
    }
    thumb_sort(data, 64);
    return thumb_checksum(data, 64) ^ seed;
}

int main(void) {
    *(volatile uint32_t*)BIOS_IRQ_HANDLER = (uint32_t)irq_handler;
    REG16(DISPSTAT) = 1 << 3;
    REG16(IE) = 1;
    REG16(IME) = 1;
    REG16(DISPCNT) = 3 | (1 << 10);  // mode 3, BG2
    uint32_t seed = 1;
    for (uint32_t round = 0;; ++round) {
        seed = arm_round(seed);
        VRAM[round % (240 * 160)] = (uint16_t)seed;
        KV_RESULTS[0] = round;
        KV_RESULTS[1] = seed;
        KV_RESULTS[2] = frames;
        KV_RESULTS[3] = data[0];
        KV_RESULTS[4] = data[63];
    }
}
