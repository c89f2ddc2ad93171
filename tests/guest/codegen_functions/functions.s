@ Guest functions for the function body emitter: loops, calls, a jump table, interworking and
@ memory traffic, in ARM and Thumb. The tests enter each cg_ routine directly with its argument
@ in r0 and find the labels in the program's symbol table.
    .syntax unified
    .text

    .thumb
    .global main
    .thumb_func
main:
    movs    r0, #0
    bx      lr

@ 1 + 2 + ... + r0, counted down.
    .global cg_thumb_sum_to
    .thumb_func
cg_thumb_sum_to:
    movs    r1, #0
1:  adds    r1, r1, r0
    subs    r0, #1
    bne     1b
    movs    r0, r1
    bx      lr

    .global cg_thumb_double
    .thumb_func
cg_thumb_double:
    lsls    r0, r0, #1
    bx      lr

@ 2 * r0 + (1 + ... + r0), through two calls.
    .global cg_thumb_main
    .thumb_func
cg_thumb_main:
    push    {r4, r5, lr}
    movs    r4, r0
    bl      cg_thumb_double
    movs    r5, r0
    movs    r0, r4
    bl      cg_thumb_sum_to
    adds    r0, r0, r5
    pop     {r4, r5, pc}

@ Stores r0 in a few forms, reads them back, and leaves their sum.
    .global cg_thumb_memory
    .thumb_func
cg_thumb_memory:
    push    {r4, lr}
    ldr     r1, =0x03001000
    str     r0, [r1]
    strh    r0, [r1, #6]
    strb    r0, [r1, #9]
    ldmia   r1!, {r2, r3}
    ldrb    r4, [r1, #1]
    adds    r0, r2, r3
    adds    r0, r0, r4
    stmia   r1!, {r0, r2}
    pop     {r4}
    pop     {r1}
    bx      r1

@ r0 * r0, reached from ARM through BX.
    .global cg_thumb_square
    .thumb_func
cg_thumb_square:
    muls    r0, r0, r0
    bx      lr
    .ltorg

    .arm
    .align 2
@ 1 + 2 + ... + r0 in ARM, with a frame.
    .global cg_arm_sum
cg_arm_sum:
    stmfd   sp!, {r4, lr}
    mov     r4, #0
1:  add     r4, r4, r0
    subs    r0, r0, #1
    bne     1b
    mov     r0, r4
    ldmfd   sp!, {r4, pc}

@ Flags set again before anything reads them, in one run: r0 + its two low bits + its top bit,
@ + 4 when r0 > 5 signed, and the flags of the last compare left behind. The push before it
@ ticks, so that the run can fit.
    .global cg_arm_flags
cg_arm_flags:
    stmfd   sp!, {r4, lr}
    mov     r1, #0
    movs    r2, r0, lsr #1
    orrcs   r1, r1, #1
    movs    r2, r2, lsr #1
    orrcs   r1, r1, #2
    adds    r3, r0, r0
    adc     r1, r1, #0
    rsbs    r3, r0, #5
    addlt   r1, r1, #4
    cmp     r0, #2
    add     r0, r1, r0
    ldmfd   sp!, {r4, pc}

@ Stores in the middle of one counted loop: timer 0's reload (I/O, where the loop's counted form
@ is left with its cycles counted so far, to go on one by one from the store) after a store to
@ work RAM with write-back (which stays in it). r0 = 3 r0 + r0 (r0 + 1) / 2 for r0 >= 1.
    .global cg_arm_io_stores
cg_arm_io_stores:
    ldr     r1, =0x04000100
    sub     r2, sp, #0x100
    mov     r3, #0
1:  add     r3, r3, #3
    str     r3, [r2], #4
    strh    r3, [r1]
    add     r3, r3, r0
    subs    r0, r0, #1
    bne     1b
    mov     r0, r3
    bx      lr
    .ltorg

@ A word jump table: 10, 20, 30 or 40 for r0 = 0 to 3, else 0.
    .global cg_arm_switch
cg_arm_switch:
    cmp     r0, #3
    movhi   r0, #0
    bxhi    lr
    ldr     pc, [pc, r0, lsl #2]
    nop
    .word   2f, 3f, 4f, 5f
2:  mov     r0, #10
    bx      lr
3:  mov     r0, #20
    bx      lr
4:  mov     r0, #30
    bx      lr
5:  mov     r0, #40
    bx      lr

@ r0 * r0 + r0 through the Thumb square, then the ARM sum of r0 called with BL.
    .global cg_arm_interwork
cg_arm_interwork:
    stmfd   sp!, {r4, r5, lr}
    mov     r4, r0
    ldr     r1, =cg_thumb_square
    mov     lr, pc
    bx      r1
    add     r5, r0, r4
    mov     r0, r4
    bl      cg_arm_sum
    add     r0, r0, r5
    ldmfd   sp!, {r4, r5, lr}
    bx      lr
    .ltorg
