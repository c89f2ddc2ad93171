@ VBlankIntrWait, with the VBlank interrupt alone enabled, 16 times in a row, while the handler
@ counts VBlanks: on the console each wait ends at the next VBlank, one frame per wait. A wait
@ whose interrupt is taken between the BIOS's flag test and its branch halts once more, and
@ that halt must end at once with the VBlank already reported, not a frame later.
@ KV_RESULTS[0] and r7 hold the VBlanks the waits took (16); then the program waits for
@ VBlanks for ever.
    .syntax unified
    .arm
    .equ    WAITS, 16

    .text
    .global main
main:
    bl      enable_vblank_irq
    swi     0x050000                    @ in step with the frames first
    bl      vblank_count
    mov     r5, r0
    mov     r4, #WAITS
1:  swi     0x050000                    @ VBlankIntrWait
    subs    r4, r4, #1
    bne     1b
    bl      vblank_count
    sub     r7, r0, r5
    ldr     r0, =0x0203FF00             @ KV_RESULTS
    str     r7, [r0]
    b       wait_frames_forever
    .pool
