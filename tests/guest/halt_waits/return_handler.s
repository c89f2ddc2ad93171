@ The handler of the programs that look at where an interrupt returns to: it keeps the return
@ address that the BIOS's IRQ entry stacked, then does all that wait_handler does.
    .syntax unified
    .arm
    .text

    .global install_return_handler
install_return_handler:
    ldr     r0, =0x03007FFC
    ldr     r1, =return_handler
    str     r1, [r0]
    bx      lr

@ Entered from the BIOS in IRQ mode, its stack at the six words {r0-r3, r12, lr} that the BIOS
@ pushed; the last of them is LR_irq, the interrupted instruction + 4.
return_handler:
    ldr     r0, [sp, #20]
    ldr     r1, =irq_return
    str     r0, [r1]
    b       wait_handler
    .pool

    .bss
    .align  2
    .global irq_return
irq_return:
    .word   0
