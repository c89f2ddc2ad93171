@ The interrupt handler of the mode-7 floor: kept in ROM and run from a copy in IWRAM that main
@ makes at boot, as games keep their line handlers close to the CPU; the translation is given
@ no list of it. Every interrupt is acknowledged in IF and reported in the BIOS's flags word. An
@ HBlank sets BG2 for the line drawn next: the floor's distance at that line is a division of
@ the camera's height by the line's depth below the horizon, and it scales the line and places
@ its reference point ahead of the camera. Only PC-relative loads and relative branches.
    .syntax unified
    .arm
    .equ    IRQ_HBLANK, 0x2
    .equ    VISIBLE_LINES, 160
    .equ    HORIZON, 24                 @ lines between the horizon and line 0
    .equ    R_HBLANK_IRQS, 0            @ KV_RESULTS words, as in mode7_floor.c
    .equ    R_CAMERA_X, 4
    .equ    R_CAMERA_Z, 8

    .section .text.floor_irq, "ax"
    .align  2
    .global floor_irq_start, floor_irq_end
floor_irq_start:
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
    bxeq    lr
    ldrh    r0, [r3, #6]                @ VCOUNT, the line whose HBlank this is
    add     r0, r0, #1
    cmp     r0, #VISIBLE_LINES          @ line 0 is set by the main loop in VBlank
    bxhs    lr
    push    {r4-r6}
    ldr     r12, results
    ldr     r1, [r12, #R_HBLANK_IRQS]
    add     r1, r1, #1
    str     r1, [r12, #R_HBLANK_IRQS]
    add     r1, r0, #HORIZON            @ the divisor, the line's depth
    ldr     r2, height                  @ the dividend
    mov     r4, #0                      @ the quotient: distance, 8.8 texels a pixel
    mov     r5, r1
    mov     r6, #1
1:  cmp     r5, r2, lsr #1              @ align the divisor under the dividend
    lslls   r5, r5, #1
    lslls   r6, r6, #1
    bls     1b
2:  cmp     r2, r5                      @ one quotient bit a step
    subhs   r2, r2, r5
    orrhs   r4, r4, r6
    lsr     r5, r5, #1
    lsrs    r6, r6, #1
    bne     2b
    ldr     r2, [r12, #R_CAMERA_X]      @ X = camera x - 120 distance
    mov     r1, #120
    mul     r1, r4, r1
    sub     r2, r2, r1
    ldr     r3, [r12, #R_CAMERA_Z]      @ Y = camera z + 64 distance
    add     r3, r3, r4, lsl #6
    lsl     r1, r4, #16                 @ PC = 0, PD = distance
    mov     r0, r4                      @ PA = distance, PB = 0
    mov     r12, #0x04000000
    add     r12, r12, #0x20
    stm     r12, {r0-r3}                @ BG2PA to BG2PD, BG2X, BG2Y
    pop     {r4-r6}
    bx      lr
results:
    .word   0x0203FF00                  @ KV_RESULTS
irq_flags:
    .word   0x03007FF8
height:
    .word   0x00006000                  @ the camera's height over the floor, 8.8
floor_irq_end:

    .bss
    .align  2
    .global floor_irq_ram
floor_irq_ram:
    .space  floor_irq_end - floor_irq_start
