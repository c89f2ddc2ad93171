@ One round of halt_wake: a halt woken by the VCount match of the line set in DISPSTAT, with IME
@ off, then a busy wait for the next frame's match as the control.
    .syntax unified
    .arm
    .text

@ wake_round(sled, out): out[0], out[1] = timer 0 and VCOUNT read by the first two instructions
@ after SWI 2; out[2], out[3] = the same read right after the control's poll that saw the next
@ frame's match, the poll loop begun `sled` (0-6) cycles later.
    .global wake_round
wake_round:
    push    {r4-r6, lr}
    mov     r6, r1
    mov     r2, #0x04000000
    add     r2, r2, #0x200
    mov     r1, #0x04
    strh    r1, [r2, #2]                @ IF: the last match acknowledged, so the halt sleeps
    ldr     r3, =0x04000100             @ TM0CNT_L
    mov     r2, #0x04000000
    swi     0x020000                    @ Halt
    ldrh    r4, [r3]                    @ timer 0
    ldrh    r5, [r2, #6]                @ VCOUNT
    strh    r4, [r6]
    strh    r5, [r6, #2]
    ldr     r1, =control_wait
    mov     lr, pc
    bx      r1
    strh    r0, [r6, #4]
    strh    r1, [r6, #6]
    pop     {r4-r6, lr}
    bx      lr
    .pool

@ From work RAM, where every access takes one cycle: a pass of either poll loop takes 7 cycles
@ (LDRH 3, TST 1, taken B 3), so the 0-6 cycles of the sled put its polls at every offset from
@ the match. r0: the sled; r2: 0x04000000, r3: TM0CNT_L. Answers timer 0 in r0, VCOUNT in r1.
    .section .iwram, "ax"
    .arm
control_wait:
    rsb     r0, r0, #6
    add     pc, pc, r0, lsl #2          @ skips 6 - r0 of the sled, so r0 of it run
    nop
    .rept   6
    nop
    .endr
1:  ldrh    r1, [r2, #4]                @ DISPSTAT, until this frame's match is over
    tst     r1, #0x04
    bne     1b
2:  ldrh    r1, [r2, #4]                @ DISPSTAT, until the next frame's match
    tst     r1, #0x04
    beq     2b
    ldrh    r0, [r3]                    @ timer 0, 5 cycles after the poll that saw the match
    ldrh    r1, [r2, #6]                @ VCOUNT
    bx      lr
