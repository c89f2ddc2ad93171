@ What the halt programs share: the handler that reports to the BIOS's wait loop, a stopwatch
@ of two cascaded timers and the endless VBlankIntrWait loop that they end in, which presents
@ one frame per wait for as long as the host lets the run go on.
    .syntax unified
    .arm
    .text

@ Acknowledges IE & IF and reports it in the BIOS's flags word, as the BIOS's waits expect.
@ Timer 0 is stopped when it is among them, so that it fires once; VBlanks are counted.
    .global wait_handler
wait_handler:
    ldr     r0, =0x04000200             @ IE, IF at +2
    ldrh    r1, [r0]
    ldrh    r2, [r0, #2]
    and     r1, r1, r2
    strh    r1, [r0, #2]
    ldr     r0, =0x03007FF8
    ldrh    r2, [r0]
    orr     r2, r2, r1
    strh    r2, [r0]
    tst     r1, #0x08
    ldrne   r0, =0x04000100
    movne   r2, #0
    strne   r2, [r0]                    @ timer 0 off
    tst     r1, #0x01
    ldrne   r0, =vblanks
    ldrne   r2, [r0]
    addne   r2, r2, #1
    strne   r2, [r0]
    bx      lr

@ The handler installed and IME on, with IE = r0.
    .global enable_irqs
enable_irqs:
    ldr     r1, =0x03007FFC
    ldr     r2, =wait_handler
    str     r2, [r1]
    ldr     r1, =0x04000200
    strh    r0, [r1]
    mov     r2, #1
    strh    r2, [r1, #8]
    bx      lr

@ The VBlank interrupt alone, raised by DISPSTAT.
    .global enable_vblank_irq
enable_vblank_irq:
    ldr     r1, =0x04000004
    mov     r0, #0x08
    strh    r0, [r1]
    mov     r0, #0x01
    b       enable_irqs

@ Timer 2 counts cycles and timer 3 its overflows: 32 bits at prescaler 1. Timer 3 goes first
@ so that it sees timer 2's first overflow.
    .global start_stopwatch
start_stopwatch:
    ldr     r0, =0x04000108
    ldr     r1, =0x00840000             @ timer 3: count-up, on
    str     r1, [r0, #4]
    ldr     r1, =0x00800000             @ timer 2: reload 0, prescaler 1, on
    str     r1, [r0]
    bx      lr

@ Answers the stopwatch's count; only the ~2,000-cycle waits read it, so the two halves cannot
@ tear in a way that matters.
    .global read_stopwatch
read_stopwatch:
    ldr     r1, =0x04000108
    ldrh    r0, [r1]
    ldrh    r1, [r1, #4]
    orr     r0, r0, r1, lsl #16
    bx      lr

@ The VBlank counter as the handler keeps it.
    .global vblank_count
vblank_count:
    ldr     r0, =vblanks
    ldr     r0, [r0]
    bx      lr

@ Never returns: one VBlankIntrWait per frame, the frame count also shown as the backdrop
@ colour so that each frame has a picture of its own. Keeps r7, which the BIOS keeps too.
    .global wait_frames_forever
wait_frames_forever:
    bl      enable_vblank_irq
    mov     r0, #0x04000000
    mov     r1, #0
    strh    r1, [r0]                    @ DISPCNT: mode 0, no layers, the backdrop alone
    ldr     r6, =0x05000000
1:  swi     0x050000                    @ VBlankIntrWait
    bl      vblank_count
    strh    r0, [r6]
    b       1b
    .pool

    .bss
    .align  2
    .global vblanks
vblanks:
    .word   0
