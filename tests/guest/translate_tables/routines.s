@ The jump table, its handlers in both instruction sets, and the routines that run from RAM.
    .syntax unified

    .bss
    .align 2
table_ptr:
    .space 4

    .text
    .arm
    .global tables_init
tables_init:
    ldr     r0, =op_table
    ldr     r1, =table_ptr
    str     r0, [r1]
    bx      lr

@ r0 = acc, r1 = steps; each step calls the handler that the table holds for a hash of acc. The
@ table's address is read from RAM, so only a listing tells the translator where it is.
    .global run_table
run_table:
    push    {r4-r6, lr}
    mov     r4, r0
    mov     r5, r1
    ldr     r6, =table_ptr
    ldr     r6, [r6]
1:  eor     r0, r4, r4, lsr #13
    and     r0, r0, #7
    ldr     r0, [r6, r0, lsl #2]
    mov     lr, pc
    bx      r0
    subs    r5, r5, #1
    bne     1b
    mov     r0, r4
    pop     {r4-r6, lr}
    bx      lr
    .pool

case_a0:
    add     r4, r4, r4, lsl #3
    eor     r4, r4, #0x5A000000
    bx      lr
case_a1:
    rsb     r4, r4, r4, ror #11
    bx      lr
case_a2:
    adds    r4, r4, #0x71
    eorcs   r4, r4, #0x3C
    bx      lr

    .thumb
    .thumb_func
case_t0:
    lsls    r1, r4, #5
    eors    r4, r1
    adds    r4, #0x3B
    bx      lr
    .thumb_func
case_t1:
    lsrs    r1, r4, #9
    adds    r4, r4, r1
    bx      lr
    .thumb_func
case_t2:
    movs    r1, #0xC5
    muls    r4, r1
    bx      lr
    .thumb_func
case_t3:
    mvns    r4, r4
    rors    r4, r4
    subs    r4, #0x11
    bx      lr
    .thumb_func
case_t4:
    movs    r1, #3
    rors    r4, r1
    bx      lr

    .section .rodata
    .align 2
    .global op_table
op_table:
    .word   case_t0, case_a0, case_t1, case_a1, case_t2, case_a2, case_t3, case_t4

@ A Thumb routine that main copies to EWRAM before it calls it there.
    .text
    .thumb
    .align 2
    .global ewram_blob_start, ewram_blob_end
ewram_blob_start:
    lsrs    r1, r0, #7
    eors    r0, r1
    movs    r1, #0x9D
    muls    r0, r1
    bx      lr
    .align 2
ewram_blob_end:

@ An ARM routine that the kit's start-up copies to IWRAM; main rewrites the two labelled words.
    .section .iwram, "ax"
    .arm
    .align 2
    .global iwram_mix, iwram_mix_count, iwram_mix_step
iwram_mix:
iwram_mix_count:
    mov     r2, #5
1:  add     r0, r0, r1, ror #3
iwram_mix_step:
    eor     r1, r1, r0, lsl #1
    subs    r2, r2, #1
    bne     1b
    add     r0, r0, #0x100
    bx      lr
