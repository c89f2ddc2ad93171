@ Stores inside one counted loop of cartridge code: stores to IWRAM and VRAM with write-back,
@ which stay in the loop's counted form, then timer 0 started again in the middle of the pass
@ (I/O, where the counted form is left with the cycles it has counted so far).
@ KV_RESULTS[0]: timer 0's count after the loop, which tells when its last start happened;
@ [1]: the loop's sum, 3 x 200 + 200 x 201 / 2. r7 = 1; then the program waits for VBlanks for
@ ever.
    .syntax unified
    .arm
    .equ    PASSES, 200

    .text
    .global main
main:
    bl      enable_vblank_irq
    swi     0x050000                    @ VBlankIntrWait: the loop runs early in a frame
    ldr     r6, =0x0203FF00             @ KV_RESULTS
    ldr     r1, =0x04000100             @ timer 0
    ldr     r4, =0x03000100
    ldr     r5, =0x06000000
    mov     r2, #0
    mov     r3, #0
    mov     r12, #0x80
    mov     r0, #PASSES
1:  strh    r2, [r1, #2]                @ timer 0 off, one by one: a store starts no run
    add     r3, r3, #3
    str     r3, [r4], #4
    strh    r3, [r5], #2
    strh    r12, [r1, #2]               @ timer 0 on, counting every cycle
    add     r3, r3, r0
    subs    r0, r0, #1
    bne     1b
    ldrh    r0, [r1]
    str     r0, [r6]
    str     r3, [r6, #4]
    mov     r7, #1
    b       wait_frames_forever
    .pool
