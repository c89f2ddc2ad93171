@ The loop that main runs from its copy in IWRAM, and the ROM function it calls each turn: a
@ straight run of ALU work with no branch back, so that nothing in it but its entry and its
@ return is a transfer. Only PC-relative loads in the copied part.
    .syntax unified
    .arm
    .equ    KV_RESULTS, 0x0203FF00

    .section .text.ram_loop, "ax"
    .align  2
    .global ram_loop_start, ram_loop_end
ram_loop_start:
    ldr     r4, work
1:  mov     lr, pc
    bx      r4
    b       1b
work:
    .word   ram_calls_work
ram_loop_end:

    .text
    .align  2
    .global ram_calls_work
ram_calls_work:
    ldr     r12, =KV_RESULTS
    ldr     r0, [r12]
    add     r0, r0, #1
    str     r0, [r12]
    ldr     r1, [r12, #4]
    .rept   8
    eor     r1, r1, r0, lsl #3
    add     r1, r1, r1, ror #7
    sub     r2, r1, r0
    orr     r1, r2, r1, lsr #11
    .endr
    str     r1, [r12, #4]
    bx      lr
    .pool

    .bss
    .align  2
    .global ram_loop_ram
ram_loop_ram:
    .space  ram_loop_end - ram_loop_start
