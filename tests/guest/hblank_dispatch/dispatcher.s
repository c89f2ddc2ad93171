@ The interrupt dispatcher: kept in ROM and run from a copy in IWRAM, as games keep theirs close
@ to the CPU. Every interrupt is acknowledged in IF and reported in the BIOS's flags word; an
@ HBlank also sets BG2's parameters and reference point for the line drawn next, a zoom and a
@ shear that follow two triangle waves of the line and the frame. Only PC-relative loads and
@ relative branches, so the copy runs wherever it lies; one return, so the translator sees one
@ routine.
    .syntax unified
    .arm
    .equ    IRQ_HBLANK, 0x2
    .equ    VISIBLE_LINES, 160
    .equ    R_HBLANK_IRQS, 0            @ KV_RESULTS words, as in hblank_dispatch.c
    .equ    R_FRAMES, 4

    .section .text.dispatcher, "ax"
    .align  2
    .global dispatcher_start, dispatcher_end
dispatcher_start:
    mov     r3, #0x04000000
    ldr     r0, [r3, #0x200]            @ IE, and IF in the high half
    and     r0, r0, r0, lsr #16
    add     r12, r3, #0x200
    strh    r0, [r12, #2]
    ldr     r12, irq_flags
    ldrh    r1, [r12]
    orr     r1, r1, r0
    strh    r1, [r12]
    tst     r0, #IRQ_HBLANK
    beq     1f
    ldr     r12, results
    ldr     r1, [r12, #R_HBLANK_IRQS]
    add     r1, r1, #1
    str     r1, [r12, #R_HBLANK_IRQS]
    ldrh    r0, [r3, #6]                @ VCOUNT, the line whose HBlank this is
    add     r0, r0, #1
    cmp     r0, #VISIBLE_LINES          @ line 0 is set by the main loop in VBlank
    bhs     1f
    ldr     r1, [r12, #R_FRAMES]
    add     r2, r0, r1                  @ shear = wave(line + frame)
    and     r2, r2, #63
    cmp     r2, #32
    rsbge   r2, r2, #64
    add     r1, r1, r0, lsl #1          @ zoom = wave(2 line + frame)
    and     r1, r1, #63
    cmp     r1, #32
    rsbge   r1, r1, #64
    add     r12, r3, #0x20
    lsl     r3, r1, #6                  @ Y = line + zoom / 4
    add     r3, r3, r0, lsl #8
    lsl     r0, r2, #18                 @ PA = 1 + zoom / 64, PB = shear / 64
    add     r0, r0, r1, lsl #2
    add     r0, r0, #0x100
    lsl     r1, r0, #16                 @ PC = 0, PD = PA
    lsl     r2, r2, #8                  @ X = shear
    stm     r12, {r0-r3}                @ BG2PA to BG2PD, BG2X, BG2Y
1:  bx      lr
results:
    .word   0x0203FF00                  @ KV_RESULTS
irq_flags:
    .word   0x03007FF8
dispatcher_end:

    .bss
    .align  2
    .global dispatcher_ram
dispatcher_ram:
    .space  dispatcher_end - dispatcher_start
