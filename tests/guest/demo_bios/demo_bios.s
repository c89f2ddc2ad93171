@ A minimal BIOS for the demo and the session tests, built from our own sources: reset into the
@ cartridge, the interrupt vector that calls the handler stored at 0x03FFFFFC, and the calls
@ Halt (2), IntrWait (4) and VBlankIntrWait (5). Every other call returns at once.
    .arm
    .section .text.vectors, "ax"
    .global _start
_start:
    b       reset
    b       hang                @ undefined instruction
    b       swi_entry
    b       hang                @ prefetch abort
    b       hang                @ data abort
    b       hang                @ reserved
    b       irq_entry
    b       hang                @ FIQ

    .text
reset:
    mov     r0, #0xD2           @ IRQ mode, interrupts masked
    msr     cpsr_c, r0
    ldr     sp, =0x03007FA0
    mov     r0, #0xD3           @ Supervisor mode
    msr     cpsr_c, r0
    ldr     sp, =0x03007FE0
    mov     r0, #0x1F           @ System mode, interrupts enabled
    msr     cpsr_c, r0
    ldr     sp, =0x03007F00
    @ Backgrounds 2 and 3 start unscaled, as the console's own BIOS leaves them.
    mov     r0, #0x04000000
    mov     r1, #0x100
    strh    r1, [r0, #0x20]     @ BG2PA
    strh    r1, [r0, #0x26]     @ BG2PD
    strh    r1, [r0, #0x30]     @ BG3PA
    strh    r1, [r0, #0x36]     @ BG3PD
    mov     lr, #0x08000000
    bx      lr

hang:
    b       hang

@ The game's handler runs in IRQ mode with the interrupted R0-R3, R12 and LR saved here.
irq_entry:
    stmfd   sp!, {r0-r3, r12, lr}
    mov     r0, #0x04000000
    add     lr, pc, #0          @ returns to the ldmfd below
    ldr     pc, [r0, #-4]       @ [0x03FFFFFC], mirror of 0x03007FFC
    ldmfd   sp!, {r0-r3, r12, lr}
    subs    pc, lr, #4

@ The call number is the SWI's comment field: bits 0-7 in Thumb, bits 16-23 in ARM.
swi_entry:
    stmfd   sp!, {r11, r12, lr}
    mrs     r11, spsr
    stmfd   sp!, {r11}
    tst     r11, #0x20
    ldrneb  r12, [lr, #-2]
    ldreq   r12, [lr, #-4]
    moveq   r12, r12, lsr #16
    andeq   r12, r12, #0xFF
    cmp     r12, #2
    beq     swi_halt
    cmp     r12, #4
    beq     swi_intr_wait
    cmp     r12, #5
    beq     swi_vblank_intr_wait
swi_return:
    ldmfd   sp!, {r11}
    msr     spsr_fsxc, r11
    ldmfd   sp!, {r11, r12, lr}
    movs    pc, lr

swi_halt:
    mov     r12, #0x04000000
    mov     r11, #0
    strb    r11, [r12, #0x301]  @ HALTCNT: halt until an enabled interrupt is raised
    b       swi_return

swi_vblank_intr_wait:
    mov     r0, #1
    mov     r1, #1
@ R0 non-zero discards flags raised before the call; R1 holds the interrupts to wait for. The
@ wait runs in System mode with interrupts enabled, so the game's handler can set the flags
@ word at 0x03007FF8 that this loop watches.
swi_intr_wait:
    mov     r12, #0x1F
    msr     cpsr_c, r12
    ldr     r12, =0x04000200    @ IE, IF and IME; HALTCNT at +0x101
    mov     r2, #1
    strh    r2, [r12, #8]       @ IME on
    ldr     r3, =0x03007FF8
    cmp     r0, #0
    ldrneh  r2, [r3]
    bicne   r2, r2, r1
    strneh  r2, [r3]
intr_wait_loop:
    ldrh    r2, [r3]
    ands    r0, r2, r1
    bne     intr_wait_done
    mov     r2, #0
    strb    r2, [r12, #0x101]   @ HALTCNT
    b       intr_wait_loop
intr_wait_done:
    bic     r2, r2, r1
    strh    r2, [r3]
    mov     r12, #0xD3
    msr     cpsr_c, r12
    b       swi_return
    .pool
