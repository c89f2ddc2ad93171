@ Console rules that outside test programs rely on. Each case stores into its slot of
@ KV_RESULTS; the host compares with what the console gives (tests/app/test_console_rules.cpp).
@ 0-2  open bus read by ARM code in ROM, IWRAM and EWRAM: the word 8 bytes past the load
@ 3-4  open bus read by Thumb code in ROM and IWRAM
@ 5    a VRAM word after a DMA from OAM
@ 6    1 once an IRQ handler that waits for a timer with IRQs masked has returned
@ 7    1 once the BX round trip through ARM and Thumb code sharing words has finished
    .arm
    .syntax unified
    .equ    KV_RESULTS, 0x0203FF00
    .equ    EWRAM_CODE, 0x02001000

    .include "copy_words.inc"
    .include "timer_irq.inc"
    .include "first_vblank.inc"
    .text
    .global main
main:
    push    {r4-r11, lr}
    wait_first_vblank
    ldr     r11, =KV_RESULTS
    bl      ob_rom_arm
    str     r0, [r11, #0]
    ldr     r0, =ob_iwram_arm
    mov     lr, pc
    bx      r0
    str     r0, [r11, #4]
    bl      copy_to_ewram
    ldr     r0, =EWRAM_CODE
    mov     lr, pc
    bx      r0
    str     r0, [r11, #8]
    ldr     r0, =ob_rom_thumb + 1
    mov     lr, pc
    bx      r0
    str     r0, [r11, #12]
    ldr     r0, =ob_iwram_thumb + 1
    mov     lr, pc
    bx      r0
    str     r0, [r11, #16]
    bl      dma_from_oam
    str     r0, [r11, #20]
    bl      waiting_irq
    str     r0, [r11, #24]
    ldr     r0, =irq_spins
    ldr     r0, [r0]
    str     r0, [r11, #32]
    bl      bx_round_trip
    str     r0, [r11, #28]
    mov     r0, #0
    pop     {r4-r11, lr}
    bx      lr

    .align  2
ob_rom_arm:
    mov     r1, #0x10000000
    ldr     r0, [r1]
    bx      lr
    .word   0xE1A0A00A          @ mov r10, r10: the prefetched word

@ The EWRAM copy reads below the cartridge window, in the unused space after the BIOS.
    .align  2
ob_ewram_image:
    mov     r1, #0x4000
    ldr     r0, [r1]
    bx      lr
    .word   0xE1A0B00B          @ mov r11, r11
ob_ewram_end:

copy_to_ewram:
    copy_words_to ob_ewram_image, ob_ewram_end, EWRAM_CODE
    bx      lr

    .thumb
    .align  2
    .thumb_func
ob_rom_thumb:
    ldr     r1, =0x10000000
    ldr     r0, [r1]            @ 4-byte aligned
    bx      lr
    .hword  0x46D2              @ mov r10, r10: the prefetched halfword
    .hword  0x46DB
    .pool
    .arm

@ VRAM word 0 after DMA 3 copied four words from OAM.
dma_from_oam:
    ldr     r0, =0x07000000
    ldr     r1, =0x1234ABCD
    str     r1, [r0]
    ldr     r2, =0x040000D4
    ldr     r3, =0x06000000
    str     r0, [r2]
    str     r3, [r2, #4]
    ldr     r1, =0x84000004
    str     r1, [r2, #8]
    ldr     r0, [r3]
    bx      lr

@ Timer 0 overflows after 256 cycles; its handler starts timer 1 at 1/1024 and, with IRQs
@ still masked, waits until it reaches 0xC000 (about 180 frames) before it returns.
waiting_irq:
    timer0_irq_wait irq_done, irq_handler, 0x08
    mov     r0, r1
    bx      lr

irq_handler:
    ldr     r0, =0x04000100
    mov     r1, #0
    str     r1, [r0]            @ timer 0 off
    ldr     r1, =0x00830000     @ timer 1: reload 0, prescaler 1024, enabled
    str     r1, [r0, #4]
    ldr     r2, =0xC000
    ldr     r3, =irq_spins
1:  ldr     r12, [r3]           @ a count in memory keeps the wait from looking idle
    add     r12, r12, #1
    str     r12, [r3]
    ldrh    r1, [r0, #4]
    cmp     r1, r2
    blo     1b
    ldr     r0, =0x04000202
    mov     r1, #0x08
    strh    r1, [r0]            @ acknowledge timer 0
    ldr     r0, =irq_done
    mov     r1, #1
    str     r1, [r0]
    bx      lr

@ ARM code whose BX word, seen as two halfwords, holds a Thumb B: the upper halfword of
@ bx r0 (0xE12FFF10) is 0xE12F, a branch 0x264 bytes ahead of it. Thumb enters at the upper
@ halfword, lands on bxt_thumb and returns to ARM at an address with bit 1 set, which the
@ console fetches from the word below it.
    .align  2
bx_round_trip:
    push    {lr}
    ldr     r0, =bxt_shared + 3  @ the upper halfword, Thumb
    bx      r0
bxt_shared:
    bx      r0                  @ 0xE12FFF10, never executed in ARM state
    .space  0x260
    .thumb
bxt_thumb:
    movs    r0, #1
    ldr     r1, =bxt_back + 2   @ ARM with bit 1 set: the fetches ignore it
    bx      r1
    .pool
    .arm
    .align  2
bxt_back:
    pop     {lr}
    bx      lr

    .section .iwram, "ax"
    .arm
    .align  2
ob_iwram_arm:
    mov     r1, #0x10000000
    ldr     r0, [r1]
    bx      lr
    .word   0xE1A09009          @ mov r9, r9

    .thumb
    .align  2
    .thumb_func
ob_iwram_thumb:
    ldr     r1, =0x10000000
    ldr     r0, [r1]            @ 4-byte aligned
    bx      lr
    .hword  0x46C9              @ mov r9, r9
    .pool

    .bss
    .align  2
irq_done:
    .word   0
irq_spins:
    .word   0
