@ Small routines for the stop rules of the interpreter bridge. The tests enter each one directly
@ with the registers and call-return stack of the situation they stand for, and find the labels
@ in the program's symbol table.
    .syntax unified
    .text
    .thumb

    .global main
    .thumb_func
main:
    movs    r0, #0
    bx      lr

@ Returns to its caller: the pending return of the innermost call.
    .global bs_leaf
    .thumb_func
bs_leaf:
    movs    r0, #1
    adds    r0, #2
    bx      lr

@ Returns straight to its caller's caller, whose return address it was handed in r1.
    .global bs_skip_frame
    .thumb_func
bs_skip_frame:
    movs    r0, #7
    bx      r1

@ Calls itself r0 - 1 times from one call site, so the return address of the calls that the
@ bridge follows is also the pending return of an outer frame.
    .global bs_recurse
    .thumb_func
bs_recurse:
    push    {lr}
    subs    r0, #1
    beq     bs_recurse_out
    bl      bs_recurse
    .global bs_recurse_ret
bs_recurse_ret:
    adds    r1, #1
bs_recurse_out:
    pop     {pc}

@ Calls a helper and returns: the helper's return is a followed call, not a frame exit.
    .global bs_calls_helper
    .thumb_func
bs_calls_helper:
    push    {lr}
    bl      bs_leaf
    adds    r0, #10
    pop     {pc}

@ Jumps through a register into code that the tests register as translated, forward, as RAM
@ code reaches ROM code.
    .global bs_jump_via_reg
    .thumb_func
bs_jump_via_reg:
    movs    r0, #5
    ldr     r3, =bs_translated
    bx      r3
    .pool

@ Branches into code that the tests register as translated.
    .global bs_to_translated
    .thumb_func
bs_to_translated:
    movs    r0, #5
    b       bs_translated
    .global bs_translated
    .thumb_func
bs_translated:
    adds    r0, #1
    bx      lr

@ Loops back to its own start three times before returning.
    .global bs_loop
    .thumb_func
bs_loop:
    adds    r0, #1
    cmp     r0, #3
    bne     bs_loop
    bx      lr

@ What an interrupt handler's bridged callee returns into: untranslated, then translated code.
    .global bs_irq_tail
    .thumb_func
bs_irq_tail:
    movs    r2, #9
    b       bs_translated

    .global bs_spin
    .thumb_func
bs_spin:
    b       bs_spin

    .global bs_swi
    .thumb_func
bs_swi:
    movs    r0, #100
    svc     6
    adds    r0, #1
    bx      lr

    .global bs_undefined
    .thumb_func
bs_undefined:
    movs    r0, #1
    .hword  0xE800              @ a BLX suffix: undefined on this CPU

@ Reads VCOUNT: through the bus bridge in a forced step, straight from the bus when bridged.
    .global bs_read_vcount
    .thumb_func
bs_read_vcount:
    ldr     r1, =0x04000006
    ldrh    r0, [r1]
    bx      lr
    .pool

@ Straight-line code that stores to work RAM and falls into a label the tests may register as
@ translated: the bridge runs it as one stretch and must still stop where it would one by one.
    .global bs_straight
    .thumb_func
bs_straight:
    movs    r0, #1
    adds    r0, #1
    adds    r0, #1
    adds    r0, #1
    ldr     r1, =0x03000100
    str     r0, [r1]
    adds    r0, #1
    .global bs_straight_tail
    .thumb_func
bs_straight_tail:
    adds    r0, #1
    adds    r0, #1
    bx      lr
    .pool

    .arm
    .balign 4
    .global bs_arm
bs_arm:
    mov     r0, #3
    add     r0, r0, #4
    bx      lr

@ The end of an interrupt handler.
    .global bs_irq_return
bs_irq_return:
    subs    pc, lr, #4
