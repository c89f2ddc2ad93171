@ Wait loops with the polling load at the loop head, as compilers and hand-written games lay
@ them out.
    .text
    .arm

@ r0: address of a word; returns once it is non-zero.
    .global wait_flag
wait_flag:
1:  ldr     r1, [r0]
    cmp     r1, #0
    beq     1b
    bx      lr

@ r0: a line; returns it once VCOUNT shows it.
    .global wait_vcount
wait_vcount:
    mov     r2, #0x04000000
1:  ldrh    r1, [r2, #6]
    cmp     r1, r0
    bne     1b
    mov     r0, r1
    bx      lr

@ Until the VBlank flag of DISPSTAT is set.
    .global wait_vblank_dispstat
wait_vblank_dispstat:
    mov     r2, #0x04000000
1:  ldrh    r1, [r2, #4]
    tst     r1, #1
    beq     1b
    bx      lr

    .thumb
    .thumb_func
    .global wait_vcount_thumb
wait_vcount_thumb:
    ldr     r2, =0x04000006
1:  ldrh    r1, [r2]
    cmp     r1, r0
    bne     1b
    mov     r0, r1
    bx      lr
    .pool
