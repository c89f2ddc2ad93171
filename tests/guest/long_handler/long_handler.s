@ An interrupt handler that calls the BIOS and then works, IRQs masked, for about 400,000
@ instructions: more than the interpreter bridge's budget that the host sets for the run.
@ SRAM byte 0 holds 0x5A from the start and byte 1 is 1 once the handler has returned. Then main
@ waits in the BIOS for an interrupt that never comes, which only the bridge's budget ends; the
@ save that the stop writes shows both.
    .arm
    .syntax unified
    .equ    LOOPS, 200000

    .include "timer_irq.inc"
    .text
    .global main
main:
    push    {r4, lr}
    ldr     r0, =0x0E000000
    mov     r1, #0x5A
    strb    r1, [r0]
    timer0_irq_wait handler_done, long_handler, 0x08
    ldr     r0, =0x0E000001
    strb    r1, [r0]
    mov     r0, #1
    mov     r1, #0x1000                 @ serial, which nothing raises
    swi     0x040000                    @ IntrWait: the BIOS waits for ever
    mov     r0, #0
    pop     {r4, lr}
    bx      lr

long_handler:
    push    {r4, lr}
    ldr     r0, =0x04000100
    mov     r1, #0
    str     r1, [r0]                    @ timer 0 off
    ldr     r0, =0x04000202
    mov     r1, #0x08
    strh    r1, [r0]                    @ acknowledge timer 0
    mov     r0, #100
    mov     r1, #7
    swi     0x060000                    @ Div, whose result is not looked at
    ldr     r4, =LOOPS
1:  subs    r4, r4, #1
    bne     1b
    ldr     r0, =handler_done
    mov     r1, #1
    str     r1, [r0]
    pop     {r4, lr}
    bx      lr

    .pool
@ The library tag makes the cartridge's save chip SRAM; the scan wants 16 bytes after it.
    .align  2
    .ascii  "SRAM_V113"
    .fill   23, 1, 0

    .bss
    .align  2
handler_done:
    .word   0
