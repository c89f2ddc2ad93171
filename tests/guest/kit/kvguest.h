// Shared conventions of the project's guest test programs.
#pragma once
#include <stdint.h>

// Results live at the top of EWRAM, away from program data; the host reads them after the run.
#define KV_RESULTS ((volatile uint32_t*)0x0203FF00)
#define KV_RESULT_COUNT 63
// crt0 stores main's return value here before it parks on a branch to itself.
#define KV_EXIT_CODE (*(volatile uint32_t*)0x0203FFFC)

// I/O registers and the BIOS's interrupt words in IWRAM, as addresses.
#define DISPCNT 0x04000000
#define DISPSTAT 0x04000004
#define KEYINPUT 0x04000130
#define IE 0x04000200
#define IF 0x04000202
#define IME 0x04000208
#define BIOS_IRQ_FLAGS 0x03007FF8
#define BIOS_IRQ_HANDLER 0x03007FFC

#define REG16(addr) (*(volatile uint16_t*)(addr))
#define REG32(addr) (*(volatile uint32_t*)(addr))

// The BIOS's VBlankIntrWait from ARM code: halts until the next VBlank interrupt the handler
// reports through BIOS_IRQ_FLAGS.
static inline void kv_vblank_intr_wait(void) {
    __asm__ volatile("swi 0x50000" ::: "r0", "r1", "r2", "r3", "r12", "lr", "memory");
}
