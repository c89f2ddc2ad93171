@ HALTCNT written by the program itself, a byte store from cartridge code in ARM and in Thumb,
@ with IME on and the VBlank interrupt alone enabled: the CPU halts at that store until the
@ VBlank, whose handler has run by the next instruction, and the interrupt returns to the
@ instruction after the store. A halfword write to 0x04000300 (POSTFLG and HALTCNT together) is
@ a plain store and does not halt.
@ KV_RESULTS[0] and [1]: the address the interrupt stacked minus that of the instruction after
@ the store, ARM and Thumb; [2] and [3]: the VBlanks counted between the store and the next
@ instruction; [4]: the same across the halfword write. r7 counts the stores made (3); then the
@ program waits for VBlanks for ever.
    .syntax unified
    .arm

    .text
    .global main
main:
    bl      enable_vblank_irq
    bl      install_return_handler
    swi     0x020000                    @ in step with the frames: the next VBlank is a frame away
    ldr     r6, =0x0203FF00             @ KV_RESULTS
    mov     r7, #0
    ldr     r2, =vblanks
    ldr     r3, =irq_return
    ldr     r4, [r2]
    ldr     r0, =0x04000301             @ HALTCNT
    mov     r1, #0
    strb    r1, [r0]
arm_after_store:
    ldr     r0, [r2]
    sub     r0, r0, r4
    str     r0, [r6, #8]
    ldr     r0, [r3]
    ldr     r1, =arm_after_store
    sub     r0, r0, r1
    str     r0, [r6]
    add     r7, r7, #1

    ldr     r0, =thumb_store + 1
    mov     lr, pc
    bx      r0
    str     r0, [r6, #4]
    str     r1, [r6, #12]
    add     r7, r7, #1

    ldr     r2, =vblanks                @ just after a VBlank: the next is a frame away
    ldr     r4, [r2]
    ldr     r0, =0x04000300             @ POSTFLG, HALTCNT
    mov     r1, #1                      @ POSTFLG kept
    strh    r1, [r0]
    ldr     r0, [r2]
    sub     r0, r0, r4
    str     r0, [r6, #16]
    add     r7, r7, #1
    b       wait_frames_forever
    .pool

@ Answers the stacked address minus the instruction after the store in r0, the VBlanks counted
@ across the store in r1.
    .thumb
    .thumb_func
thumb_store:
    push    {r4}
    ldr     r2, =vblanks
    ldr     r3, =irq_return
    ldr     r4, [r2]
    ldr     r0, =0x04000301             @ HALTCNT
    movs    r1, #0
    strb    r1, [r0]
thumb_after_store:
    ldr     r1, [r2]
    subs    r1, r1, r4
    ldr     r0, [r3]
    ldr     r4, =thumb_after_store
    subs    r0, r0, r4
    pop     {r4}
    bx      lr
    .pool
