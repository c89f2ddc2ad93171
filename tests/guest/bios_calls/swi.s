@ One stub per BIOS call: void swi_x(r0, r1, r2, r3, uint32_t out[4]) makes the call with the
@ four registers and stores R0-R3 as the call left them.
    .syntax unified
    .text

    .macro thumb_swi name, number
    .thumb
    .global \name
    .thumb_func
\name:
    push    {r4, lr}
    ldr     r4, [sp, #8]
    swi     \number
    stmia   r4!, {r0-r3}
    pop     {r4}
    pop     {r0}
    bx      r0
    .endm

    thumb_swi swi_div, 0x06
    thumb_swi swi_div_arm, 0x07
    thumb_swi swi_sqrt, 0x08
    thumb_swi swi_arctan, 0x09
    thumb_swi swi_arctan2, 0x0A
    thumb_swi swi_cpu_set, 0x0B
    thumb_swi swi_cpu_fast_set, 0x0C
    thumb_swi swi_bg_affine_set, 0x0E
    thumb_swi swi_obj_affine_set, 0x0F
    thumb_swi swi_bit_unpack, 0x10
    thumb_swi swi_lz77_wram, 0x11
    thumb_swi swi_lz77_vram, 0x12
    thumb_swi swi_huffman, 0x13
    thumb_swi swi_rl_wram, 0x14
    thumb_swi swi_rl_vram, 0x15
    thumb_swi swi_diff8_wram, 0x16
    thumb_swi swi_diff8_vram, 0x17
    thumb_swi swi_diff16, 0x18

@ The same call from ARM state, where the number sits in bits 16-23 of the comment field.
    .arm
    .global swi_div_from_arm
    .type   swi_div_from_arm, %function
swi_div_from_arm:
    push    {r4, lr}
    ldr     r4, [sp, #8]
    swi     0x060000
    stmia   r4, {r0-r3}
    pop     {r4, lr}
    bx      lr
