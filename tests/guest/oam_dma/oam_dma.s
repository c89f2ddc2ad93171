@ DMA started by code that runs from OAM. A routine copied to 0x07000000 and entered with BX
@ starts DMA 1 (32-bit units, immediate, repeat bit set) twice: 16 words from OAM to EWRAM, then
@ the same words to VRAM. Results in KV_RESULTS (tests/app/test_oam_dma.cpp):
@ 0-15   the words in VRAM at 0x06008000
@ 16-31  the words in EWRAM at 0x02002000
@ 32     1 once the routine has returned to ROM
    .arm
    .syntax unified
    .equ    KV_RESULTS, 0x0203FF00
    .equ    OAM_CODE, 0x07000000
    .equ    OAM_WORDS, 0x07000200
    .equ    VRAM_COPY, 0x06008000
    .equ    EWRAM_COPY, 0x02002000
    .equ    WORDS, 16

    .include "copy_words.inc"
    .include "first_vblank.inc"
    .text
    .global main
main:
    push    {r4-r11, lr}
    wait_first_vblank
    bl      fill_oam_words
    copy_words_to oam_routine, oam_routine_end, OAM_CODE
    ldr     r0, =OAM_CODE
    mov     lr, pc
    bx      r0
    ldr     r11, =KV_RESULTS
    ldr     r0, =VRAM_COPY
    mov     r1, r11
    bl      copy_words
    ldr     r0, =EWRAM_COPY
    add     r1, r11, #WORDS * 4
    bl      copy_words
    mov     r0, #1
    str     r0, [r11, #WORDS * 8]
    mov     r0, #0
    pop     {r4-r11, lr}
    bx      lr

@ Word i of the OAM data is 0xA5000000 + i * 0x00010101.
fill_oam_words:
    ldr     r0, =OAM_WORDS
    ldr     r1, =0xA5000000
    ldr     r2, =0x00010101
    mov     r3, #WORDS
1:  str     r1, [r0], #4
    add     r1, r1, r2
    subs    r3, r3, #1
    bne     1b
    bx      lr

@ r0 = from, r1 = to.
copy_words:
    mov     r2, #WORDS
1:  ldr     r3, [r0], #4
    str     r3, [r1], #4
    subs    r2, r2, #1
    bne     1b
    bx      lr

@ Runs from OAM: its literals are copied with it.
    .align  2
oam_routine:
    ldr     r2, =0x040000BC     @ DMA1SAD
    ldr     r0, =OAM_WORDS
    ldr     r1, =EWRAM_COPY
    ldr     r3, =0x86000000 + WORDS  @ enable, 32-bit, repeat, immediate
    str     r0, [r2]
    str     r1, [r2, #4]
    str     r3, [r2, #8]
    ldr     r1, =VRAM_COPY
    str     r0, [r2]
    str     r1, [r2, #4]
    str     r3, [r2, #8]
    bx      lr
    .ltorg
oam_routine_end:
