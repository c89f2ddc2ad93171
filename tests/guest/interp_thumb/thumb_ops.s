@ Thumb-state operations and ARM/Thumb interworking. Results go to consecutive words from
@ the pointer given in r0; put_flags (ARM, reached through the linker's interworking veneer)
@ appends the NZCV bits, which Thumb code cannot read itself.
    .syntax unified

    .data
    .align  2
scratch:
    .word   0x44332211, 0x66778899
    .space  40

    .text
    .thumb
    .global thumb_ops
    .thumb_func
thumb_ops:
    push    {r4-r7, lr}
    movs    r6, r0

    movs    r0, #0
    mvns    r0, r0
    adds    r1, r0, #1
    stmia   r6!, {r1}
    bl      put_flags

    movs    r0, #0
    movs    r2, #1
    subs    r1, r0, r2
    stmia   r6!, {r1}
    bl      put_flags

    movs    r1, #1
    mvns    r1, r1
    movs    r2, #1
    cmp     r1, r1              @ C set
    adcs    r1, r2
    stmia   r6!, {r1}
    bl      put_flags

    movs    r1, #5
    movs    r2, #3
    movs    r0, #0
    cmp     r0, #1              @ C clear
    sbcs    r1, r2
    stmia   r6!, {r1}
    bl      put_flags

    movs    r0, #1
    lsls    r0, r0, #31
    negs    r1, r0
    stmia   r6!, {r1}
    bl      put_flags

    movs    r0, #100
    cmp     r0, #200
    stmia   r6!, {r0}
    bl      put_flags

    ldr     r0, =0x7FFFFFFF
    movs    r2, #1
    cmn     r0, r2
    stmia   r6!, {r0}
    bl      put_flags

    movs    r0, #1
    lsls    r0, r0, #31
    lsrs    r1, r0, #32
    stmia   r6!, {r1}
    bl      put_flags

    asrs    r1, r0, #32
    stmia   r6!, {r1}
    bl      put_flags

    cmp     r0, r0              @ C set, kept by LSL #0
    lsls    r1, r0, #0
    stmia   r6!, {r1}
    bl      put_flags

    ldr     r1, =0x80000001
    movs    r2, #32
    lsls    r1, r2
    stmia   r6!, {r1}
    bl      put_flags

    ldr     r1, =0x12345678
    movs    r2, #36
    rors    r1, r2
    stmia   r6!, {r1}
    bl      put_flags

    movs    r1, #1
    lsls    r1, r1, #16
    movs    r2, r1
    muls    r1, r2
    stmia   r6!, {r1}
    bl      put_flags

    @ loads: signed, halfword, misaligned word (register offset), byte
    ldr     r5, =scratch
    movs    r2, #4
    ldrsb   r1, [r5, r2]
    stmia   r6!, {r1}
    ldrsh   r1, [r5, r2]
    stmia   r6!, {r1}
    ldrh    r1, [r5, #2]
    stmia   r6!, {r1}
    movs    r2, #1
    ldr     r1, [r5, r2]
    stmia   r6!, {r1}
    ldrb    r1, [r5, #7]
    stmia   r6!, {r1}

    @ byte and halfword stores into a cleared word
    movs    r0, #0
    str     r0, [r5, #8]
    ldr     r3, =0xAABBCCDD
    strb    r3, [r5, #8]
    strh    r3, [r5, #10]
    ldr     r1, [r5, #8]
    stmia   r6!, {r1}

    @ push/pop across registers
    ldr     r1, =0x01010101
    ldr     r2, =0x02020202
    push    {r1, r2}
    pop     {r3, r4}
    stmia   r6!, {r3, r4}

    @ multiple store/load with write-back
    movs    r0, r5
    adds    r0, #16
    movs    r1, #0x11
    movs    r2, #0x22
    movs    r3, #0x33
    stmia   r0!, {r1, r2, r3}
    subs    r4, r0, r5
    subs    r0, #12
    ldmia   r0!, {r1, r2, r3}
    adds    r1, r2
    adds    r1, r3
    lsls    r1, r1, #8
    orrs    r1, r4
    stmia   r6!, {r1}

    @ ADD Rd, PC, #imm reads the word-aligned PC, from either halfword of a word
    .align  2
    adr     r0, aligned_words
    adr     r2, aligned_words
    ldr     r1, =aligned_words
    subs    r0, r0, r1
    subs    r2, r2, r1
    stmia   r6!, {r0, r2}

    @ high-register operations leave the flags alone
    movs    r1, #40
    movs    r2, #2
    mov     r8, r1
    add     r8, r2
    mov     r0, r8
    stmia   r6!, {r0}

    @ a call into ARM code through BX, and back through BX LR
    movs    r0, #14
    ldr     r2, =arm_triple
    bl      via_r2
    stmia   r6!, {r0, r1}

    @ BIOS Div from Thumb: r0 = -100 / 7
    ldr     r0, =-100
    movs    r1, #7
    swi     6
    stmia   r6!, {r0, r1, r3}

    @ BIOS Div from ARM: 1000 / -7
    ldr     r0, =1000
    ldr     r1, =-7
    bl      arm_div
    stmia   r6!, {r0, r1}

    pop     {r4-r7}
    pop     {r0}
    bx      r0

    .thumb_func
via_r2:
    bx      r2

    .align  2
aligned_words:
    .word   0
    .pool

    .arm
    .type   put_flags, %function
put_flags:
    mrs     r3, cpsr
    and     r3, r3, #0xF0000000
    stmia   r6!, {r3}
    bx      lr

    @ r0 = 3 * r0; r1 = the T bit as seen in ARM state (0)
    .type   arm_triple, %function
arm_triple:
    add     r0, r0, r0, lsl #1
    mrs     r1, cpsr
    and     r1, r1, #0x20
    bx      lr

    .type   arm_div, %function
arm_div:
    swi     0x060000
    bx      lr
    .pool
