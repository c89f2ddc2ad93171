@ Routines that wait in the BIOS while interrupts come in, for the self-heal runs: each enters
@ the BIOS through the SWI vector and is interrupted through the IRQ vector, so the BIOS's own
@ code is missed, built and adopted like the cartridge's. The tests enter each hw_ routine
@ directly with its argument in r0 and find the labels in the program's symbol table.
    .syntax unified
    .text

    .arm
    .global main
main:
    mov     r0, #0
    bx      lr

@ Counts VBlank and timer 0 interrupts in vblanks/timers and reports them to the BIOS's flags
@ word, as a game's handler does.
irq_handler:
    ldr     r0, =0x04000200                @ IE, IF at +2, IME at +8
    ldrh    r1, [r0]
    ldrh    r2, [r0, #2]
    and     r1, r1, r2
    strh    r1, [r0, #2]                @ acknowledge
    ldr     r0, =0x03007FF8                @ the BIOS's interrupt flags
    ldrh    r2, [r0]
    orr     r2, r2, r1
    strh    r2, [r0]
    ldr     r0, =vblanks
    tst     r1, #1
    ldrne   r2, [r0]
    addne   r2, r2, #1
    strne   r2, [r0]
    tst     r1, #8
    ldrne   r2, [r0, #4]
    addne   r2, r2, #1
    strne   r2, [r0, #4]
    bx      lr

@ VBlank and timer 0 interrupts on, with the handler installed; the counters cleared.
start_interrupts:
    ldr     r0, =vblanks
    mov     r1, #0
    str     r1, [r0]
    str     r1, [r0, #4]
    ldr     r0, =0x03007FFC                @ the BIOS calls the handler stored here
    ldr     r1, =irq_handler
    str     r1, [r0]
    ldr     r0, =0x04000004                @ DISPSTAT
    mov     r1, #0x08                   @ VBlank interrupt
    strh    r1, [r0]
    ldr     r0, =0x04000100
    ldr     r1, =0x00C00000             @ timer 0: reload 0, prescaler 1, interrupt
    str     r1, [r0]
    ldr     r0, =0x04000200
    mov     r1, #0x09                   @ VBlank and timer 0
    strh    r1, [r0]
    mov     r1, #1
    strh    r1, [r0, #8]                @ IME
    bx      lr

@ r0 VBlankIntrWaits, then one IntrWait for VBlank; answers vblanks * 256 + timers. The timer
@ interrupts wake the BIOS's halts in between, which go back to sleep.
    .global hw_arm_waits
hw_arm_waits:
    push    {r4, lr}
    mov     r4, r0
    bl      start_interrupts
1:  swi     0x050000                    @ VBlankIntrWait
    subs    r4, r4, #1
    bne     1b
    mov     r0, #1
    mov     r1, #0x01
    swi     0x040000                    @ IntrWait: VBlank
    bl      stop_interrupts
    pop     {r4, lr}
    bx      lr

@ The interrupts off again; answers vblanks * 256 + timers.
stop_interrupts:
    ldr     r0, =0x04000200
    mov     r1, #0
    strh    r1, [r0]
    ldr     r0, =0x04000100
    str     r1, [r0]
    ldr     r0, =vblanks
    ldr     r1, [r0]
    ldr     r2, [r0, #4]
    add     r0, r2, r1, lsl #8
    bx      lr
    .pool

@ The same from Thumb code, whose SWIs carry the call number in their low byte.
    .thumb
    .global hw_thumb_waits
    .thumb_func
hw_thumb_waits:
    push    {r4, lr}
    movs    r4, r0
    ldr     r0, =start_interrupts
    bl      call_via_r0
1:  swi     5                           @ VBlankIntrWait
    subs    r4, #1
    bne     1b
    ldr     r0, =stop_interrupts
    bl      call_via_r0
    pop     {r4}
    pop     {r1}
    bx      r1

    .thumb_func
call_via_r0:
    bx      r0
    .pool

    .bss
    .align  2
vblanks:
    .word   0
timers:
    .word   0
