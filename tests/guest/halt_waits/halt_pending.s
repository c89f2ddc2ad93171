@ A halt entered while an enabled interrupt is already pending (IE & IF set) does not sleep:
@ SWI 2 comes back after the cycles of the call alone, not at the next device event. The VBlank
@ interrupt alone is enabled; a first halt with IME off wakes at the VBlank and leaves its IF bit
@ set, since nothing takes it. Timer 0 counts cycles at prescaler 1 around each call that
@ follows.
@ KV_RESULTS: [0] cycles of the ARM call with IME off, [1] of the ARM call with IME on and
@ CPSR.I set, [2] of the Thumb call with IME off (each from the timer read before the SWI to the
@ one after it); [3] cycles of the same ARM call made by the VBlank's handler before it
@ acknowledges the interrupt; [4] VCOUNT and [5] IF after the first three. r7 counts the calls
@ that came back (4); then the program waits for VBlanks for ever.
    .syntax unified
    .arm

    .text
    .global main
main:
    ldr     r5, =0x04000100             @ TM0CNT_L
    ldr     r0, =0x00800000             @ reload 0, prescaler 1, running
    str     r0, [r5]
    mov     r4, #0x04000000
    mov     r0, #0x08
    strh    r0, [r4, #4]                @ DISPSTAT: the VBlank interrupt
    add     r4, r4, #0x200
    mov     r0, #0x01
    strh    r0, [r4]                    @ IE: VBlank
    mov     r0, #0
    strh    r0, [r4, #8]                @ IME off
    strh    r0, [r4, #2]                @ IF as it is
    swi     0x020000                    @ wakes at the VBlank, its IF bit left set
    ldr     r6, =0x0203FF00             @ KV_RESULTS
    mov     r7, #0

    ldrh    r0, [r5]
    swi     0x020000                    @ IME off, VBlank pending
    ldrh    r1, [r5]
    bl      store_cycles

    msr     cpsr_c, #0x9F               @ System mode, IRQs masked
    mov     r0, #1
    strh    r0, [r4, #8]                @ IME on
    ldrh    r0, [r5]
    swi     0x020000                    @ IME on under CPSR.I, VBlank pending
    ldrh    r1, [r5]
    mov     r2, #0
    strh    r2, [r4, #8]                @ IME off again
    msr     cpsr_c, #0x1F
    bl      store_cycles

    ldr     r0, =thumb_call + 1
    mov     lr, pc
    bx      r0
    bl      store_cycles

    mov     r0, #0x04000000
    ldrh    r0, [r0, #6]
    str     r0, [r6, #16]
    ldrh    r0, [r4, #2]
    str     r0, [r6, #20]

    ldr     r0, =0x03007FFC
    ldr     r1, =pending_handler
    str     r1, [r0]
    mov     r0, #1
    strh    r0, [r4, #8]                @ IME on: the pending VBlank is taken at once
    b       wait_frames_forever
    .pool

@ Halts with its own interrupt still raised in IF; r4, r5 and r6 are main's.
pending_handler:
    ldrh    r0, [r5]
    swi     0x020000                    @ in IRQ mode, the VBlank not yet acknowledged
    ldrh    r1, [r5]
    push    {lr}
    bl      store_cycles
    pop     {lr}
    ldrh    r0, [r4, #2]
    strh    r0, [r4, #2]                @ acknowledged
    bx      lr

@ KV_RESULTS[r7] = the timer's count from r0 to r1; r7 += 1.
store_cycles:
    sub     r0, r1, r0
    lsl     r0, r0, #16
    lsr     r0, r0, #16
    str     r0, [r6, r7, lsl #2]
    add     r7, r7, #1
    bx      lr

@ Timer 0 before the SWI in r0, after it in r1.
    .thumb
    .thumb_func
thumb_call:
    ldrh    r0, [r5]
    swi     2                           @ IME off, VBlank pending
    ldrh    r1, [r5]
    bx      lr
