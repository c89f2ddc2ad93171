@ Interrupt handlers that never return the way they were called, one per build:
@   ESCAPE_VIA_BIOS   leaves through a jump to 0x138, where the retail BIOS returns from an
@                     interrupt. The replacement BIOS has its SWI dispatch there, which goes
@                     on in System mode at r12; the handler points r12 at the main loop.
@   ESCAPE_TO_SYSTEM  switches to System mode with MSR and runs the main loop from there.
@   ESCAPE_IRQ_LOOP   stays in IRQ mode for ever, counting VBlanks by polling DISPSTAT.
@ Every VBlank bumps a frame count, kept in r7, KV_RESULTS[0] and the backdrop colour, while
@ the main loop counts its rounds in r4 and KV_RESULTS[1]. The main loop starts again with
@ fresh stacks after every escape, so that nothing grows from frame to frame.
    .syntax unified
    .arm

    .text
    .global main
main:
    ldr     r0, =0x03007FFC
    ldr     r1, =escape_handler
    str     r1, [r0]
    mov     r0, #0x04000000
    mov     r1, #0
    strh    r1, [r0]                    @ DISPCNT: mode 0, no layers, the backdrop alone
    mov     r1, #0x08
    strh    r1, [r0, #4]                @ DISPSTAT: VBlank interrupt
    ldr     r0, =0x04000200
    mov     r1, #0x01
    strh    r1, [r0]                    @ IE: VBlank alone
    strh    r1, [r0, #8]                @ IME
    mov     r4, #0
    mov     r7, #0
    @ falls through

@ The main loop, in System mode with IRQs unmasked.
main_loop:
    mov     r0, #0x92                   @ IRQ mode, IRQs masked
    msr     cpsr_c, r0
    ldr     sp, =0x03007FA0
    mov     r0, #0x1F                   @ System mode, IRQs unmasked
    msr     cpsr_c, r0
    ldr     sp, =0x03007F00
    ldr     r5, =0x0203FF00             @ KV_RESULTS
1:  add     r4, r4, #1
    str     r4, [r5, #4]
    b       1b

@ Called by the BIOS in IRQ mode; r7 is not banked, so the count reaches the main loop.
escape_handler:
    ldr     r0, =0x04000200
    ldrh    r1, [r0]
    ldrh    r2, [r0, #2]
    and     r1, r1, r2
    strh    r1, [r0, #2]                @ acknowledge
#if defined(ESCAPE_IRQ_LOOP)
    mov     r3, #0x04000000
1:  bl      count_frame
2:  ldrh    r0, [r3, #4]                @ DISPSTAT
    tst     r0, #0x01
    bne     2b                          @ until the VBlank ends
3:  ldrh    r0, [r3, #4]
    tst     r0, #0x01
    beq     3b                          @ until the next one starts
    b       1b
#else
    bl      count_frame
#if defined(ESCAPE_VIA_BIOS)
    ldr     r12, =main_loop
    mov     r0, #0x138
    bx      r0
#elif defined(ESCAPE_TO_SYSTEM)
    mov     r0, #0x1F
    msr     cpsr_c, r0
    b       main_loop
#else
#error "build with one of ESCAPE_VIA_BIOS, ESCAPE_TO_SYSTEM, ESCAPE_IRQ_LOOP"
#endif
#endif

@ One more frame in r7, KV_RESULTS[0] and the backdrop. Keeps r3.
count_frame:
    add     r7, r7, #1
    ldr     r0, =0x0203FF00
    str     r7, [r0]
    mov     r0, #0x05000000
    strh    r7, [r0]
    bx      lr
    .pool
