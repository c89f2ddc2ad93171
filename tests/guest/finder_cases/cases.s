@ Single-function cases for the function finder's trace. Each case is traced on its own from its
@ label; the labels ending in _end mark where the trace must stop. main only keeps the program
@ runnable: it is never a case.
    .syntax unified
    .text

    .arm
    .global main
main:
    bx      lr

@ An unconditional B first: a tail call, the entry run ends after it.
    .arm
tail_call:
    b       arm_leaf
tail_call_end:

@ The pool behind BX LR is never decoded, though its word is an undefined instruction.
pool_after_return:
    ldr     r0, =0x12345678
    bx      lr
pool_after_return_end:
    .word   0xE7F000F0
    .pool

@ A pool reached by fall-through is decoded: the undefined word ends the run in front of it.
pool_fall_through:
    mov     r0, #1
pool_fall_through_end:
    .word   0xE7F000F0

@ A conditional return hands on the fall-through, which stays outside the function.
cond_return:
    cmp     r0, #0
    bxeq    lr
cond_return_end:
cond_return_rest:
    add     r0, r0, #1
    bx      lr

@ ARM BL: the callee is a target, the return address is not.
arm_call:
    push    {r4, lr}
    bl      arm_leaf
    pop     {r4, pc}
arm_call_end:

arm_leaf:
    add     r0, r0, #1
    bx      lr

@ The return address comes from a literal and goes through the stack to PC.
push_pop_constant:
    ldr     lr, =arm_leaf
    push    {r4, lr}
    pop     {r4, pc}
push_pop_constant_end:
    .pool

@ The same through an empty register list: LDMDB SP, {} moves R15 from SP - 64.
empty_list_ldm:
    ldr     r1, =arm_leaf
    str     r1, [sp, #-64]
    .word   0xE91D0000              @ ldmdb sp, {}
empty_list_ldm_end:
    .pool

@ A literal with bit 0 set loaded into PC names Thumb code.
ldr_pc_thumb:
    ldr     pc, =thumb_leaf + 1
ldr_pc_thumb_end:
    .pool

@ SWI hands on the address after it and the trace goes on.
swi_call:
    swi     0x60000
swi_call_next:
    bx      lr
swi_call_end:

@ A return address set by hand ahead of a jump through a load is where the callee comes back.
link_then_load:
    mov     r0, #0x04000000
    add     lr, pc, #0
    ldr     pc, [r0, #-4]
link_then_load_end:
link_then_load_ret:
    bx      lr

@ A code address stored where the BIOS finds the interrupt handler is taken for ARM code,
@ prologue or not.
irq_install:
    ldr     r0, =0x03007FFC
    ldr     r1, =arm_leaf
    str     r1, [r0]
    bx      lr
    .pool

@ A call through a shared BX veneer goes where the register points at the call.
arm_veneer_call:
    push    {r4, lr}
    ldr     r3, =arm_leaf
    bl      arm_via_r3
    pop     {r4, pc}
arm_veneer_call_end:
    .pool
arm_via_r3:
    bx      r3

@ A computed target of 1 is ignored; the conditional BX still hands on its fall-through.
computed_one:
    mov     r3, #1
    cmp     r0, #0
    bxeq    r3
computed_one_end:
@ A BX to a register loaded from a literal with bit 0 set.
bx_register:
    ldr     r2, =thumb_leaf + 1
    bx      r2
bx_register_end:
    .pool

    .thumb
@ A Thumb BL pair hands on both the callee and the return address.
thumb_call:
    push    {lr}
    bl      thumb_leaf
thumb_call_ret:
    pop     {pc}
thumb_call_end:

@ The same from Thumb code, with the callee's address from a literal pool as start-up code has it.
thumb_veneer_call:
    push    {lr}
    ldr     r3, =thumb_leaf + 1
    bl      thumb_via_r3
thumb_veneer_call_ret:
    pop     {pc}
thumb_veneer_call_end:
    .balign 4
    .pool
thumb_via_r3:
    bx      r3

@ A switch through the compiler's byte-table helper: the cases are targets, and the table after
@ the call is neither traced nor handed on.
case_call:
    cmp     r0, #2
    bhi     case_default
    bl      __gnu_thumb1_case_uqi
case_call_table:
    .byte   (case_a - case_call_table) / 2
    .byte   (case_b - case_call_table) / 2
    .byte   (case_c - case_call_table) / 2
    .balign 2
case_a:
    movs    r0, #1
    bx      lr
case_b:
    movs    r0, #2
    bx      lr
case_c:
    movs    r0, #3
    bx      lr
case_default:
    movs    r0, #0
    bx      lr

thumb_leaf:
    adds    r0, r0, #1
    bx      lr
thumb_leaf_end:

@ BX PC switches to ARM at the next word.
    .balign 4
bx_pc:
    bx      pc
    nop
    .arm
bx_pc_arm:
    bx      lr

@ A trace that runs into data: kept when it is a seed, dropped when it is a guess.
    .thumb
    .balign 4
into_data:
    movs    r0, #0
    movs    r1, #1
into_data_table:
    .hword  0x0000
    .hword  0x0000
into_data_table_end:
    bx      lr
    .pool
