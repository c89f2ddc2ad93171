@ Jump-table cases for the function finder, one traced function each. main only keeps the
@ program runnable: it is never a case.
    .syntax unified
    .text

    .arm
    .global main
main:
    bx      lr

@ CMP + BHI bound a word table of five entries, dispatched by BX.
arm_bounded:
    cmp     r0, #4
    bhi     arm_default
    ldr     r1, =word_table
    ldr     r1, [r1, r0, lsl #2]
arm_bounded_site:
    bx      r1
    .pool

@ A second dispatch through the same table adds nothing and prints nothing.
arm_bounded_again:
    cmp     r0, #4
    bhi     arm_default
    ldr     r1, =word_table
    ldr     r1, [r1, r0, lsl #2]
    bx      r1
    .pool

@ No bound: the scan stops at the zero word after one entry and rejects the table.
arm_unbounded:
    ldr     r1, =short_table
    ldr     r1, [r1, r0]
arm_unbounded_site:
    mov     pc, r1
    .pool

@ The test marks the first word of this table as data.
arm_overlap:
    ldr     r1, =overlap_table
    ldr     r1, [r1, r0, lsl #2]
arm_overlap_site:
    mov     pc, r1
    .pool

@ A table load straight into PC is not a pending table.
arm_ldr_pc:
    cmp     r0, #2
    ldrls   pc, [pc, r0, lsl #2]
    b       arm_default
    .word   arm_case0, arm_case1, arm_case2

@ CMP #0 + BCC gives no bound; CMP #3 + BLS bounds the branch target.
arm_bcc_zero:
    cmp     r0, #0
    bcc     arm_case0
    cmp     r2, #3
    bls     arm_case1
    bx      lr

@ Records of eight bytes indexed by a loaded byte, called through the pointer at offset 4.
arm_records:
    ldr     r1, =records
    ldrb    r2, [r0]
    add     r3, r1, r2, lsl #3
    ldr     r3, [r3, #4]
    bx      r3
    .pool

arm_default:
    mov     r0, #0
    bx      lr
arm_case0:
    mov     r0, #10
    bx      lr
arm_case1:
    mov     r0, #11
    bx      lr
arm_case2:
    mov     r0, #12
    bx      lr
arm_prologue_a:
    push    {r4, lr}
    pop     {r4, pc}
arm_prologue_b:
    push    {r4, lr}
    pop     {r4, pc}
    .rept 4
    mov     r0, r0
    .endr

    .thumb
thumb_case:
    movs    r0, #20
    bx      lr

@ Byte offsets from the ADD PC: four entries, each becomes a block and a resume point.
    .balign 4
thumb_relative:
    ldr     r1, =rel_table
    cmp     r0, #3
    bhi     thumb_rel_default
    ldrb    r0, [r1, r0]
    lsls    r0, r0, #1
thumb_rel_add:
    add     pc, r0
    nop                             @ PC reads 4 ahead: entry 0 lands past this
thumb_rel_0:
    movs    r0, #1
    bx      lr
thumb_rel_1:
    movs    r0, #2
    bx      lr
thumb_rel_2:
    movs    r0, #3
    b       thumb_rel_join
thumb_rel_3:
    movs    r0, #4
thumb_rel_join:
    bx      lr
thumb_rel_default:
    movs    r0, #0
    bx      lr
    .pool

@ The same shape whose last entry points into its own table: the table is dropped whole.
    .balign 4
thumb_relative_bad:
    ldr     r1, =bad_table
    cmp     r0, #1
    bhi     thumb_bad_default
    ldrb    r0, [r1, r0]
    lsls    r0, r0, #1
thumb_bad_add:
    add     pc, r0
    nop
thumb_bad_0:
    movs    r0, #1
    bx      lr
thumb_bad_default:
    movs    r0, #0
    bx      lr
    .balign 4
bad_table:
    .byte   (thumb_bad_0 - thumb_bad_add - 4) / 2
    .byte   (bad_table - thumb_bad_add - 4) / 2
    .balign 4
    .pool

@ A Thumb word table dispatched through a BL to a BX veneer.
thumb_veneer:
    push    {lr}
    cmp     r0, #1
    bhi     thumb_veneer_out
    ldr     r1, =veneer_table
    lsls    r0, r0, #2
    adds    r1, r1, r0
    ldr     r1, [r1]
thumb_veneer_site:
    bl      via_r1
thumb_veneer_out:
    pop     {pc}
via_r1:
    bx      r1
    .balign 4
    .pool

    .balign 4
rel_table:
    .byte   (thumb_rel_0 - thumb_rel_add - 4) / 2
    .byte   (thumb_rel_1 - thumb_rel_add - 4) / 2
    .byte   (thumb_rel_2 - thumb_rel_add - 4) / 2
    .byte   (thumb_rel_3 - thumb_rel_add - 4) / 2

    .balign 4
word_table:
    .word   arm_case0, arm_case1, arm_case2, thumb_case + 1, arm_default
short_table:
    .word   arm_case0, 0
overlap_table:
    .word   arm_case0, arm_case1, arm_case2
veneer_table:
    .word   thumb_case + 1, arm_case0
records:
    .word   0, arm_prologue_a, 0, arm_prologue_b, 0, arm_case0
