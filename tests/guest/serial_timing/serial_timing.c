// Times normal-mode serial transfers with timer 0, once per frame: each frame starts a transfer
// (8 or 32 bits, 256 KHz or 2 MHz internal clock, by the frame count), polls SIOCNT's busy bit
// until it clears, and records the timer's count and the number of polls. The polling loops are
// ARM here and Thumb in polls.thumb.c, so both instruction sets meet the serial event. A third
// transfer ends with its interrupt, taken while the CPU waits in IntrWait; the handler reads the
// timer.
#include "kvguest.h"

#define SIOCNT 0x04000128
#define RCNT 0x04000134
#define TM0CNT_L 0x04000100
#define TM0CNT_H 0x04000102
#define SIO_START 0x0080

#define IRQ_SERIAL 0x0080
#define SIO_IRQ 0x4000

enum { R_FRAMES, R_TICKS, R_POLLS, R_THUMB_TICKS, R_THUMB_POLLS, R_SUM, R_IRQ_TICKS, R_IRQS };

uint32_t thumb_polls(void);

static uint32_t arm_polls(void) {
    uint32_t polls = 0;
    while (REG16(SIOCNT) & SIO_START) ++polls;
    return polls;
}

// The transfer's control word: 32-bit mode on odd frames, the 2 MHz clock every other pair.
static uint16_t control(uint32_t frame) {
    const uint16_t mode = (frame & 1) ? 0x1000 : 0x0000;
    const uint16_t fast = (frame & 2) ? 0x0002 : 0x0000;
    return (uint16_t)(mode | fast | 0x0001);
}

static uint32_t timed_transfer(uint32_t frame, uint32_t (*poll)(void), uint32_t* polls) {
    REG16(SIOCNT) = control(frame);
    REG16(TM0CNT_H) = 0;
    REG16(TM0CNT_L) = 0;
    REG16(TM0CNT_H) = 0x0080;
    REG16(SIOCNT) = (uint16_t)(control(frame) | SIO_START);
    *polls = poll();
    const uint32_t ticks = REG16(TM0CNT_L);
    REG16(TM0CNT_H) = 0;
    return ticks;
}

// Entered from the BIOS's interrupt code, in ARM state.
void serial_irq(void) {
    const uint16_t pending = REG16(IE) & REG16(IF);
    REG16(IF) = pending;
    REG16(BIOS_IRQ_FLAGS) |= pending;
    if (pending & IRQ_SERIAL) {
        KV_RESULTS[R_IRQ_TICKS] = REG16(TM0CNT_L);
        ++KV_RESULTS[R_IRQS];
    }
}

// IntrWait: r0 = 0 keeps a flag the handler already raised, r1 = the interrupts to wait for.
static void intr_wait(uint32_t flags) {
    register uint32_t r0 __asm__("r0") = 0;
    register uint32_t r1 __asm__("r1") = flags;
    __asm__ volatile("swi 0x40000" : "+r"(r0), "+r"(r1) : : "r2", "r3", "r12", "lr", "memory");
}

// The transfer waits in the BIOS's IntrWait for its interrupt.
static void interrupted_transfer(uint32_t frame) {
    REG16(BIOS_IRQ_FLAGS) &= (uint16_t)~IRQ_SERIAL;
    REG16(SIOCNT) = (uint16_t)(control(frame) | SIO_IRQ);
    REG16(TM0CNT_H) = 0;
    REG16(TM0CNT_L) = 0;
    REG16(TM0CNT_H) = 0x0080;
    REG16(SIOCNT) = (uint16_t)(control(frame) | SIO_IRQ | SIO_START);
    intr_wait(IRQ_SERIAL);
    REG16(TM0CNT_H) = 0;
    REG16(SIOCNT) = control(frame);
}

static void wait_vblank(void) {
    while (REG16(0x04000006) >= 160) {
    }
    while (REG16(0x04000006) < 160) {
    }
}

int main(void) {
    REG16(RCNT) = 0;
    REG16(DISPCNT) = 0x0100;
    REG32(BIOS_IRQ_HANDLER) = (uint32_t)serial_irq;
    REG16(IE) = IRQ_SERIAL;
    REG16(IME) = 1;
    uint32_t sum = 0;
    for (uint32_t frame = 1;; ++frame) {
        wait_vblank();
        uint32_t polls = 0;
        const uint32_t ticks = timed_transfer(frame, arm_polls, &polls);
        uint32_t thumb_count = 0;
        const uint32_t thumb_ticks = timed_transfer(frame, thumb_polls, &thumb_count);
        interrupted_transfer(frame);
        sum += ticks * 3 + polls + thumb_ticks * 5 + thumb_count + KV_RESULTS[R_IRQ_TICKS] * 7;
        KV_RESULTS[R_TICKS] = ticks;
        KV_RESULTS[R_POLLS] = polls;
        KV_RESULTS[R_THUMB_TICKS] = thumb_ticks;
        KV_RESULTS[R_THUMB_POLLS] = thumb_count;
        KV_RESULTS[R_SUM] = sum;
        KV_RESULTS[R_FRAMES] = frame;
    }
}
