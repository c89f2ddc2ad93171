@ Cartridge header and start-up of the project's guest test programs.
    .section .header, "ax"
    .arm
    .global _start
_start:
    b       reset
    .fill   156, 1, 0           @ logo area, left blank
    .ascii  "KVGUEST     "      @ title (12)
    .ascii  "KVGT"              @ game code
    .ascii  "01"                @ maker
    .byte   0x96, 0x00          @ fixed value, unit code
    .byte   0x00                @ device type
    .fill   7, 1, 0
    .byte   0x00                @ version
    .byte   0x00                @ complement, set by gbafix
    .fill   2, 1, 0

    .text
    .arm
reset:
    mov     r0, #0x12           @ IRQ mode
    msr     cpsr_c, r0
    ldr     sp, =0x03007FA0
    mov     r0, #0x13           @ SVC mode
    msr     cpsr_c, r0
    ldr     sp, =0x03007FE0
    mov     r0, #0x1F           @ System mode
    msr     cpsr_c, r0
    ldr     sp, =0x03007F00

    ldr     r0, =__data_load
    ldr     r1, =__data_start
    ldr     r2, =__data_end
1:  cmp     r1, r2
    ldrlo   r3, [r0], #4
    strlo   r3, [r1], #4
    blo     1b

    ldr     r0, =__iwram_load
    ldr     r1, =__iwram_start
    ldr     r2, =__iwram_end
1:  cmp     r1, r2
    ldrlo   r3, [r0], #4
    strlo   r3, [r1], #4
    blo     1b

    ldr     r1, =__bss_start
    ldr     r2, =__bss_end
    mov     r3, #0
1:  cmp     r1, r2
    strlo   r3, [r1], #4
    blo     1b

.ifdef KV_VENEER_STARTUP
    @ As the common toolchains' start-up does it: from Thumb, main's address from the literal
    @ pool and a call through the compiler's shared BX veneer.
    ldr     r0, =veneer_startup + 1
    bx      r0
    .thumb
veneer_startup:
    ldr     r3, =main
    bl      _call_via_r3
    ldr     r1, =veneer_halt
    bx      r1
    .balign 4
    .pool
    .arm
veneer_halt:
.else
    ldr     r0, =main
    mov     lr, pc
    bx      r0
.endif
    ldr     r1, =0x0203FFFC
    str     r0, [r1]
    .global kv_halt
kv_halt:
    b       kv_halt
    .pool
