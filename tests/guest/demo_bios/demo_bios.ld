/* The BIOS occupies 0x00000000-0x00003FFF; the image is padded to its full 16 KiB. */
OUTPUT_ARCH(arm)
ENTRY(_start)

MEMORY {
    bios (rx) : ORIGIN = 0x00000000, LENGTH = 16K
}

SECTIONS {
    .text : {
        KEEP(*(.text.vectors))
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > bios
    /DISCARD/ : { *(.comment) *(.ARM.attributes) *(.data .data.* .bss .bss.*) }
}
