@ The interrupt handler, entered from the BIOS in IRQ mode. It acknowledges what is pending and
@ reports it in the BIOS's flags word; a timer interrupt is counted, with how deep it nests. For
@ VBlank it switches to System mode with interrupts enabled and calls vblank_work, as games do
@ that keep long work out of the interrupt's own mode, so timer interrupts nest inside it.
    .syntax unified
    .arm
    .equ    R_TIMER_IRQS, 16            @ byte offsets of KV_RESULTS words, as in main.thumb.c
    .equ    R_NESTED_IRQS, 20
    .equ    R_MAX_DEPTH, 24
    .equ    R_DEPTH, 28                 @ VBlank handlers now running

    .text
    .global irq_handler
irq_handler:
    mov     r3, #0x04000000
    ldr     r2, [r3, #0x200]            @ IE, and IF in the high half
    and     r1, r2, r2, lsr #16
    add     r0, r3, #0x200
    strh    r1, [r0, #2]
    ldr     r0, =0x03007FF8
    ldrh    r2, [r0]
    orr     r2, r2, r1
    strh    r2, [r0]
    ldr     r12, =0x0203FF00
    tst     r1, #0x8
    beq     1f
    ldr     r2, [r12, #R_TIMER_IRQS]
    add     r2, r2, #1
    str     r2, [r12, #R_TIMER_IRQS]
    ldr     r2, [r12, #R_DEPTH]
    cmp     r2, #0
    ldrne   r0, [r12, #R_NESTED_IRQS]
    addne   r0, r0, #1
    strne   r0, [r12, #R_NESTED_IRQS]
1:  tst     r1, #0x1
    bxeq    lr
    mrs     r2, spsr
    push    {r2, lr}
    ldr     r0, [r12, #R_DEPTH]
    add     r0, r0, #1
    str     r0, [r12, #R_DEPTH]
    ldr     r1, [r12, #R_MAX_DEPTH]
    cmp     r0, r1
    strhi   r0, [r12, #R_MAX_DEPTH]
    msr     cpsr_c, #0x1F               @ System mode, interrupts on
    push    {lr}
    ldr     r2, =vblank_work
    mov     lr, pc
    bx      r2
    pop     {lr}
    msr     cpsr_c, #0x92               @ back to IRQ mode, interrupts off
    ldr     r12, =0x0203FF00
    ldr     r0, [r12, #R_DEPTH]
    sub     r0, r0, #1
    str     r0, [r12, #R_DEPTH]
    pop     {r2, lr}
    msr     spsr_cxsf, r2
    bx      lr
    .pool
