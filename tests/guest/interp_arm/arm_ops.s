@ ARM-state operations; each result word has a fixed slot of KV_RESULTS that the host checks
@ against its own arithmetic (tests/armv4t/test_interpreter_guest.cpp).
    .arm
    .syntax unified
    .equ    KV_RESULTS, 0x0203FF00

    .macro put slot, reg
    str     \reg, [r11, #(\slot * 4)]
    .endm

    @ The NZCV bits of CPSR.
    .macro put_flags slot
    mrs     r10, cpsr
    and     r10, r10, #0xF0000000
    str     r10, [r11, #(\slot * 4)]
    .endm

    .data
    .align  2
scratch:
    .word   0x44332211, 0x66778899
    .space  56

    .text
    .global main
main:
    push    {r4-r11, lr}
    ldr     r11, =KV_RESULTS
    bl      alu_flags
    bl      shifts
    bl      multiplies
    bl      loads_stores
    bl      blocks
    bl      swaps
    bl      psr
    mov     r0, #0
    pop     {r4-r11, lr}
    bx      lr

@ slots 0-13
alu_flags:
    msr     cpsr_f, #0
    mvn     r0, #0
    adds    r1, r0, #1
    put     0, r1
    put_flags 1
    ldr     r0, =0x7FFFFFFF
    adds    r1, r0, #1
    put     2, r1
    put_flags 3
    mov     r0, #0
    subs    r1, r0, #1
    put     4, r1
    put_flags 5
    mov     r0, #0x80000000
    subs    r1, r0, #1
    put     6, r1
    put_flags 7
    msr     cpsr_f, #0x20000000
    mvn     r0, #1
    adcs    r1, r0, #1
    put     8, r1
    put_flags 9
    msr     cpsr_f, #0
    mov     r0, #5
    sbcs    r1, r0, #3
    put     10, r1
    put_flags 11
    msr     cpsr_f, #0x20000000
    mov     r0, #3
    rscs    r1, r0, #10
    put     12, r1
    put_flags 13
    bx      lr

@ slots 14-25: shifts by a register (amounts 32 and more) and RRX
shifts:
    msr     cpsr_f, #0
    ldr     r0, =0x80000001
    mov     r2, #32
    movs    r1, r0, lsl r2
    put     14, r1
    put_flags 15
    mvn     r0, #0
    mov     r2, #33
    movs    r1, r0, lsr r2
    put     16, r1
    put_flags 17
    mov     r0, #0x80000000
    mov     r2, #40
    movs    r1, r0, asr r2
    put     18, r1
    put_flags 19
    ldr     r0, =0x12345678
    mov     r2, #36
    movs    r1, r0, ror r2
    put     20, r1
    put_flags 21
    msr     cpsr_f, #0x20000000
    mov     r0, #3
    movs    r1, r0, rrx
    put     22, r1
    put_flags 23
    msr     cpsr_f, #0x20000000
    ldr     r0, =0x00F0000F
    mov     r2, #0x100
    movs    r1, r0, lsl r2
    put     24, r1
    put_flags 25
    bx      lr

@ slots 26-36
multiplies:
    ldr     r0, =0x12345678
    ldr     r1, =0x9ABCDEF0
    mul     r2, r0, r1
    put     26, r2
    ldr     r3, =0x11111111
    mla     r2, r0, r1, r3
    put     27, r2
    mvn     r0, #0
    umull   r2, r3, r0, r0
    put     28, r2
    put     29, r3
    mvn     r0, #1
    mov     r1, #0x40000000
    smull   r2, r3, r0, r1
    put     30, r2
    put     31, r3
    mvn     r2, #0
    mov     r3, #1
    mov     r0, #0x80000000
    mov     r1, #4
    umlal   r2, r3, r0, r1
    put     32, r2
    put     33, r3
    mov     r2, #5
    mov     r3, #0
    mvn     r0, #2
    mov     r1, #7
    smlal   r2, r3, r0, r1
    put     34, r2
    put     35, r3
    msr     cpsr_f, #0x30000000
    mov     r0, #0x10000
    muls    r2, r0, r0
    put_flags 36
    bx      lr

@ slots 37-47: every width, signed and misaligned, and write-back
loads_stores:
    ldr     r0, =scratch
    ldr     r1, [r0, #1]
    put     37, r1
    ldrh    r1, [r0, #1]
    put     38, r1
    ldrsh   r1, [r0, #5]
    put     39, r1
    ldrsh   r1, [r0, #4]
    put     40, r1
    ldrsb   r1, [r0, #4]
    put     41, r1
    ldrb    r1, [r0, #7]
    put     42, r1
    mov     r2, #0
    str     r2, [r0, #8]
    str     r2, [r0, #16]
    ldr     r3, =0xAABBCCDD
    strb    r3, [r0, #8]
    strh    r3, [r0, #10]
    ldr     r1, [r0, #8]
    put     43, r1
    str     r3, [r0, #13]
    ldr     r1, [r0, #12]
    put     44, r1
    strh    r3, [r0, #17]
    ldr     r1, [r0, #16]
    put     45, r1
    mov     r4, r0
    ldr     r1, [r4, #4]!
    sub     r1, r4, r0
    mov     r4, r0
    ldr     r2, [r4], #8
    sub     r2, r4, r0
    orr     r1, r1, r2, lsl #8
    put     46, r1
    mov     r4, r0
    .word   0xE4944004          @ ldr r4, [r4], #4: the loaded value wins over write-back
    put     47, r4
    bx      lr

@ slots 48-54: LDM/STM addressing, base in the list, User-bank transfers
blocks:
    ldr     r0, =scratch + 32
    mov     r1, #0x11
    mov     r2, #0x22
    mov     r3, #0x33
    mov     r5, r0
    stmia   r5!, {r1, r2, r3}
    sub     r6, r5, r0
    ldmdb   r5!, {r7, r8, r9}
    sub     r10, r5, r0
    add     r7, r7, r8
    add     r7, r7, r9
    orr     r6, r6, r10, lsl #8
    orr     r6, r6, r7, lsl #16
    put     48, r6
    mov     r5, r0
    .word   0xE8A50030          @ stmia r5!, {r4, r5}: r5 is not the lowest, stores the final base
    ldr     r1, [r0, #4]
    sub     r1, r1, r0
    put     49, r1
    mov     r4, r0
    .word   0xE8A40030          @ stmia r4!, {r4, r5}: r4 is the lowest, stores the old base
    ldr     r1, [r0]
    sub     r1, r1, r0
    put     50, r1
    ldr     r1, =0x51515151
    str     r1, [r0, #4]
    mov     r4, r0
    .word   0xE8B40018          @ ldmia r4!, {r3, r4}: a loaded base is not written back
    put     51, r4
    mov     r9, sp
    mov     r10, lr
    msr     cpsr_c, #0xD3
    stmia   r0, {r13, r14}^
    ldr     r1, =0xCAFEBABE
    str     r1, [r0, #8]
    add     r2, r0, #8
    ldmia   r2, {r14}^
    nop
    msr     cpsr_c, #0x1F
    ldr     r1, [r0]
    sub     r1, r1, r9
    put     52, r1
    ldr     r1, [r0, #4]
    sub     r1, r1, r10
    put     53, r1
    put     54, lr
    mov     lr, r10
    bx      lr

@ slots 55-58
swaps:
    ldr     r0, =scratch + 48
    ldr     r1, =0x44332211
    str     r1, [r0]
    ldr     r2, =0xAABBCCDD
    add     r3, r0, #1
    swp     r4, r2, [r3]
    put     55, r4
    ldr     r5, [r0]
    put     56, r5
    swpb    r4, r1, [r3]
    put     57, r4
    ldr     r5, [r0]
    put     58, r5
    bx      lr

@ slots 59-62
psr:
    mrs     r0, cpsr
    and     r0, r0, #0xFF
    put     59, r0
    msr     cpsr_f, #0xA0000000
    mrs     r1, cpsr
    and     r1, r1, #0xF0000000
    put     60, r1
    msr     cpsr_c, #0xD3
    ldr     r2, =0x6000001F
    msr     spsr_fc, r2
    mrs     r3, spsr
    msr     cpsr_c, #0x1F
    put     61, r3
    msr     cpsr_f, #0xF0000000
    mrs     r0, cpsr
    put     62, r0
    bx      lr
    .pool
