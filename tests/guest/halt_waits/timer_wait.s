@ IntrWait for a single timer 0 interrupt, the only one enabled, timed by a stopwatch of two
@ cascaded timers. Timer 0 counts 2 ticks of 1,024 cycles, so on the console each wait comes
@ back after about 2,100 cycles. The wait is made 8 times, with 0 to 7 extra instructions
@ between the timer's start and the SWI, so that the interrupt lands at every point of the
@ BIOS's wait loop; an interrupt taken between its flag test and its branch sends it to halt
@ once more, and that halt must end with the interrupt already reported.
@ KV_RESULTS[0..7] hold the cycles of each wait and r7 the number of waits that came back (8);
@ then the program waits for VBlanks for ever.
    .syntax unified
    .arm
    .equ    WAITS, 8

    .text
    .global main
main:
    mov     r0, #0x08                   @ IE: timer 0 alone
    bl      enable_irqs
    bl      start_stopwatch
    ldr     r6, =0x0203FF00             @ KV_RESULTS
    mov     r5, #0
1:  bl      timed_intr_wait
    str     r0, [r6, r5, lsl #2]
    add     r5, r5, #1
    cmp     r5, #WAITS
    blo     1b
    mov     r7, r5
    b       wait_frames_forever

@ One IntrWait for timer 0, started r5 instructions before the SWI; answers its cycles.
timed_intr_wait:
    push    {r4, lr}
    bl      read_stopwatch
    mov     r4, r0
    ldr     r0, =0x04000100
    ldr     r1, =0x00C3FFFE             @ timer 0: reload 0xFFFE, prescaler 1,024, interrupt
    str     r1, [r0]
    rsb     r0, r5, #WAITS - 1
    add     pc, pc, r0, lsl #2          @ skips 7 - r5 of the sled, so r5 of it run
    nop
    .rept   WAITS - 1
    nop
    .endr
    mov     r0, #1                      @ discard the flags reported before
    mov     r1, #0x08
    swi     0x040000                    @ IntrWait: timer 0
    bl      read_stopwatch
    sub     r0, r0, r4
    pop     {r4, lr}
    bx      lr
    .pool
