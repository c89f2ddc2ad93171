@ Where a halt takes its interrupt: SWI 2 (Halt) from ARM and from Thumb code, with IME on, the
@ VBlank interrupt alone enabled and CPSR.I clear. The handler keeps the return address that the
@ BIOS's IRQ entry stacked; the CPU halts at the BIOS's HALTCNT store, so that address lies in
@ the BIOS, not after the caller's SWI.
@ KV_RESULTS[0] and [1] hold the address the ARM and the Thumb call's interrupt stacked; r7
@ counts the halts made (2); then the program waits for VBlanks for ever.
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
    ldr     r4, =irq_return
    mov     r0, #0
    str     r0, [r4]
    swi     0x020000                    @ Halt, from ARM
    add     r7, r7, #1
    ldr     r0, [r4]
    str     r0, [r6]
    ldr     r0, =thumb_halt + 1
    mov     lr, pc
    bx      r0
    add     r7, r7, #1
    str     r0, [r6, #4]
    b       wait_frames_forever
    .pool

@ Answers the address the interrupt stacked.
    .thumb
    .thumb_func
thumb_halt:
    ldr     r2, =irq_return
    movs    r0, #0
    str     r0, [r2]
    swi     2                           @ Halt, from Thumb
    ldr     r0, [r2]
    bx      lr
    .pool
