// Memory layout shared by the bios_calls guest program and its host test.
#pragma once

// The host appends the inputs to the cartridge image at this offset, one 8 KiB slot each:
// raw bytes and the payloads its encoders made from the same data.
#define BC_INPUT_OFFSET 0x10000u
#define BC_INPUT_SLOT 0x2000u
#define BC_IN(slot) (0x08000000u + BC_INPUT_OFFSET + (slot) * BC_INPUT_SLOT)
enum { IN_RAW, IN_LZ77, IN_LZ77_VRAM, IN_RL, IN_HUFF4, IN_HUFF8, IN_DIFF8, IN_DIFF16, IN_COUNT };

// Unpacked size of every payload; odd on purpose.
#define BC_DATA_SIZE 1001u

// Results: 4 KiB slots at the start of EWRAM and of VRAM, all filled with BC_FILL first. The
// REGS slots hold R0-R3 after each call of a group, four words per call in the program's order;
// groups are split by which registers the BIOS and the high-level calls must agree on.
#define BC_FILL 0xA5u
#define BC_OUT_SLOT 0x1000u
#define BC_OUT(slot) (0x02000000u + (slot) * BC_OUT_SLOT)
enum {
    OUT_DIV_REGS,       // Div, DivArm and Div from ARM state
    OUT_DIV_NEG_REGS,   // the same with negative denominators
    OUT_SQRT_REGS,
    OUT_ARCTAN_REGS,
    OUT_ARCTAN2_REGS,
    OUT_ARCTAN2_Y_REGS,  // ArcTan2 on the y axis
    OUT_COPY_REGS,       // CpuSet, CpuFastSet
    OUT_UNPACK_REGS,     // BitUnPack
    OUT_AFFINE_REGS,
    OUT_LZ77_REGS,
    OUT_DECOMP_REGS,  // RL, Huffman, Diff
    OUT_CPUSET,
    OUT_CPUFASTSET,
    OUT_BITUNPACK,
    OUT_BG_AFFINE,        // exact angles
    OUT_OBJ_AFFINE,       // exact angles, strides 2 and 8
    OUT_BG_AFFINE_ROUND,  // angles between the axes
    OUT_OBJ_AFFINE_ROUND,
    OUT_LZ77,
    OUT_RL,
    OUT_HUFF4,
    OUT_HUFF8,
    OUT_DIFF8,
    OUT_DIFF16,
    OUT_COUNT
};
#define BC_VRAM_OUT(slot) (0x06000000u + (slot) * BC_OUT_SLOT)
enum { VOUT_LZ77, VOUT_RL, VOUT_DIFF8, VOUT_COUNT };

// main's return value when every call came back.
#define BC_DONE 0x600Du
