@ Bus and interrupt cases run with the intro skipped; each stores into its slot of KV_RESULTS
@ and the host compares with what the console gives (tests/app/test_bus_faults.cpp).
@ 0-6   open bus from ARM code in ROM (unused space, above the cartridge, the top page) and
@       the BIOS read from outside it before the BIOS ran any code
@ 7     the BIOS word read from outside after an SWI
@ 8     1 once an IRQ handler that halts with IRQs masked has been woken and returned
@ 9     the BIOS word read from outside after that IRQ
@ 10-21 the last of four words that a DMA copied from OAM to VRAM, for channels 0-3 (rows)
@       started at once, at VBlank and at HBlank (columns)
    .arm
    .syntax unified
    .equ    KV_RESULTS, 0x0203FF00
    .equ    MARK, 0xE1A06006            @ mov r6, r6: the word the reads below prefetch

    .include "timer_irq.inc"
    .include "first_vblank.inc"
    .text
    .global main
main:
    push    {r4-r11, lr}
    wait_first_vblank
    ldr     r11, =KV_RESULTS
    bl      open_bus_cases
    swi     0x060000                    @ Div, whose result is not looked at
    mov     r1, #0
    bl      read_word
    str     r0, [r11, #28]
    bl      halting_irq
    str     r0, [r11, #32]
    mov     r1, #0
    bl      read_word
    str     r0, [r11, #36]
    bl      dma_cases
    mov     r0, #0
    pop     {r4-r11, lr}
    bx      lr

@ Rows of (address, reader) for slots 0-6.
open_bus_cases:
    push    {r4, r5, lr}
    ldr     r4, =open_bus_rows
    mov     r5, r11
1:  ldr     r1, [r4], #4
    ldr     r2, [r4], #4
    cmp     r2, #0
    beq     2f
    mov     lr, pc
    bx      r2
    str     r0, [r5], #4
    b       1b
2:  pop     {r4, r5, lr}
    bx      lr

    .align  2
open_bus_rows:
    .word   0x00004000, read_word
    .word   0x01FFFFFC, read_word
    .word   0x10000002, read_half
    .word   0xFFFFFFFD, read_byte
    .word   0x00000000, read_word       @ the BIOS from outside it
    .word   0x00000002, read_half
    .word   0x00000001, read_byte
    .word   0, 0

@ Each reader's load sits two words before MARK, which is what the prefetcher holds.
    .align  2
read_word:
    ldr     r0, [r1]
    bx      lr
    .word   MARK
read_half:
    ldrh    r0, [r1]
    bx      lr
    .word   MARK
read_byte:
    ldrb    r0, [r1]
    bx      lr
    .word   MARK

@ Timer 0 raises the IRQ; its handler starts timer 1 and halts with IRQs still masked. Timer 1's
@ flag ends the halt without an IRQ being taken, and the handler returns.
halting_irq:
    timer0_irq_wait irq_done, halting_handler, 0x0018
    mov     r0, r1
    bx      lr

halting_handler:
    ldr     r0, =0x04000100
    mov     r1, #0
    str     r1, [r0]                    @ timer 0 off
    ldr     r2, =0x04000202
    mov     r1, #0x08
    strh    r1, [r2]                    @ acknowledge timer 0
    ldr     r1, =0x00C1F000             @ timer 1: reload 0xF000, prescaler 64, IRQ, enabled
    str     r1, [r0, #4]
    ldr     r3, =0x04000301
    mov     r1, #0
    strb    r1, [r3]                    @ HALTCNT: halt
    ldrh    r1, [r2]
    tst     r1, #0x10
    moveq   r1, #2                      @ woken without timer 1's flag
    beq     1f
    mov     r1, #0x10
    strh    r1, [r2]                    @ acknowledge timer 1
    mov     r1, #0
    str     r1, [r0, #4]                @ timer 1 off
    mov     r1, #1
1:  ldr     r0, =irq_done
    str     r1, [r0]
    bx      lr

@ Case i = 3 x channel + timing fills OAM words 4i..4i+3 with 0xA0000000 + 0x100 i + k and has
@ the channel copy them to VRAM 0x06000100 + 16 i; the slot takes the last VRAM word.
dma_cases:
    push    {r4-r8, lr}
    mov     r4, #0                      @ case
1:  ldr     r5, =0x07000000
    add     r5, r5, r4, lsl #4          @ source
    ldr     r6, =0x06000100
    add     r6, r6, r4, lsl #4          @ destination
    ldr     r0, =0xA0000000
    add     r0, r0, r4, lsl #8
    str     r0, [r5]
    add     r1, r0, #1
    str     r1, [r5, #4]
    add     r1, r0, #2
    str     r1, [r5, #8]
    add     r1, r0, #3
    str     r1, [r5, #12]
    mov     r0, #0
    str     r0, [r6, #12]
    @ channel = case / 3, timing = case % 3
    mov     r7, #0
    mov     r8, r4
2:  cmp     r8, #3
    subhs   r8, r8, #3
    addhs   r7, r7, #1
    bhs     2b
    mov     r0, #12
    mul     r1, r7, r0
    ldr     r2, =0x040000B0
    add     r2, r2, r1                  @ channel registers
    str     r5, [r2]
    str     r6, [r2, #4]
    ldr     r0, =0x84000004             @ 4 words, 32-bit, enabled
    orr     r0, r0, r8, lsl #28         @ start timing
    str     r0, [r2, #8]
    ldr     r3, =0x400000               @ about 10 frames of polling
3:  ldrh    r0, [r2, #10]
    tst     r0, #0x8000
    beq     4f
    subs    r3, r3, #1
    bne     3b
4:  ldr     r0, [r6, #12]
    add     r1, r11, #40
    str     r0, [r1, r4, lsl #2]
    add     r4, r4, #1
    cmp     r4, #12
    blo     1b
    pop     {r4-r8, lr}
    bx      lr

    .bss
    .align  2
irq_done:
    .word   0
