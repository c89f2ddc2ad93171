@ Guest side of the hand-translated dispatch fixtures (tests/runtime/core/fixtures/fixture_game.c). Those
@ translations name every instruction by its address, so the layout of this file is part of
@ them; the tests check the opcode at the first and last instruction of every function.
@
@ main is entered directly (not through crt0) in System mode with LR = the caller's stop
@ address, and returns there when every fixture has run.
    .syntax unified
    .text
    .balign 256

@ ---- Thumb: a loop, calls, SWIs and the way out ---------------------------------------
    .thumb
    .global main
    .thumb_func
main:
    push    {r4-r6, lr}
    movs    r4, #10
    movs    r5, #0
fx_loop:
    adds    r5, r5, r4
    subs    r4, #1
    bne     fx_loop                 @ backward branch inside the function
    bl      fx_leaf                 @ Thumb BL pair; the callee returns with POP {PC}
    ldr     r1, =fx_arm
    bl      fx_call_r1              @ BX r1 into ARM code, which returns with BX LR
    movs    r0, #100
    movs    r1, #7
    svc     6                       @ Div through the BIOS
    movs    r1, #0
    svc     6                       @ Div by zero: the BIOS routine's other path
    bl      fx_tail                 @ tail calls and falling off the end
    bl      fx_ram                  @ a native-RAM template, patched between two calls
    pop     {r4-r6}
    pop     {r0}
    mov     lr, r0
    bx      lr
    .pool

    .thumb_func
fx_leaf:
    push    {lr}
    movs    r0, #3
    lsls    r0, r0, #4
    ldr     r1, =0x03001000
    str     r0, [r1]
    ldrh    r2, [r1]
    adds    r2, r2, r5
    strh    r2, [r1, #4]
    pop     {pc}
    .pool

    .thumb_func
fx_call_r1:
    bx      r1

@ fx_tail branches forward into fx_next, which falls off its end into fx_end (itself the
@ target of a conditional branch, so the start of a function of its own).
    .thumb_func
fx_tail:
    adds    r0, #5
    cmp     r0, #0
    beq     fx_end
    b       fx_next
    .thumb_func
fx_next:
    lsls    r0, r0, #1
    .thumb_func
fx_end:
    subs    r0, #1
    bx      lr

@ Copies fx_template to IWRAM and calls the copy twice. Its first instruction stores r2 over
@ its third: the same halfword the first time, "adds r0, #8" the second.
    .thumb_func
fx_ram:
    push    {lr}
    ldr     r0, =fx_template
    ldr     r1, =0x03002000
    movs    r2, #4
fx_copy:
    ldrh    r3, [r0]
    strh    r3, [r1]
    adds    r0, #2
    adds    r1, #2
    subs    r2, #1
    bne     fx_copy
    ldr     r3, =0x03002001
    movs    r0, #0
    ldr     r1, =0x03002004
    ldr     r2, =0x3004             @ adds r0, #4
    bl      fx_call_r3
    ldr     r2, =0x3008             @ adds r0, #8
    bl      fx_call_r3
    pop     {pc}
    .pool

    .thumb_func
fx_call_r3:
    bx      r3

    .balign 4
fx_template:
    strh    r2, [r1]
    adds    r0, #1
    adds    r0, #4
    bx      lr

@ ---- ARM: conditions, a multiply, and the user IRQ handler -----------------------------
    .arm
    .balign 4
fx_arm:
    cmp     r5, #55
    addne   r5, r5, #1              @ fails
    moveq   r6, #0x1F0              @ passes
    mul     r2, r6, r5
    ldr     r3, =0x03001000
    str     r2, [r3, #8]
    bx      lr
    .pool

@ Installed at 0x03FFFFFC by the tests: acknowledges every pending interrupt and counts.
    .global fx_irq_handler
fx_irq_handler:
    mov     r3, #0x04000000
    add     r3, r3, #0x200
    ldrh    r2, [r3, #2]
    strh    r2, [r3, #2]
    ldr     r1, =0x03001010
    ldr     r0, [r1]
    add     r0, r0, #1
    str     r0, [r1]
    bx      lr
    .pool
