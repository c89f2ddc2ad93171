// Calls the BIOS's arithmetic, copy, affine and decompression services with fixed arguments
// and inputs the host placed in the cartridge, and leaves every result in EWRAM and VRAM.
#include "bios_calls.h"
#include "kvguest.h"

// Each group of calls walks its argument tables and hands the wrapper four register values plus a
// 16-byte block from record(), so a result is found by its slot and its position in the call
// order. Data that a service writes itself goes to a separate slot passed among the arguments.
// Adding or reordering table rows therefore moves the results that follow. main fills both output
// areas before the first group, and the groups share nothing but those areas and the cartridge
// inputs.
typedef void SwiCall(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3, volatile uint32_t* out);
extern SwiCall swi_div, swi_div_arm, swi_sqrt, swi_arctan, swi_arctan2, swi_cpu_set, swi_cpu_fast_set,
    swi_bg_affine_set, swi_obj_affine_set, swi_bit_unpack, swi_lz77_wram, swi_lz77_vram, swi_huffman, swi_rl_wram,
    swi_rl_vram, swi_diff8_wram, swi_diff8_vram, swi_diff16, swi_div_from_arm;

// BgAffineSet reads entries of 20 bytes in this order. A full turn of angle is 0x10000, so 0x4000
// is a quarter turn.
typedef struct {
    int32_t ox, oy;
    int16_t cx, cy, sx, sy;
    uint16_t angle, pad;
} BgAffineSource;

// ObjAffineSet steps 8 bytes per entry; without pad the struct would shrink to 6 and every entry
// after the first would be misread.
typedef struct {
    int16_t sx, sy;
    uint16_t angle, pad;
} ObjAffineSource;

// The 8-byte block BitUnPack reads through R2: source length in bytes, unit widths in bits, then
// the offset added to nonzero units. Bit 31 of offset extends the addition to zero units.
typedef struct {
    uint16_t length;
    uint8_t source_width, dest_width;
    uint32_t offset;
} UnpackInfo;

// Works on true arrays only; on a pointer parameter it would give a wrong count, which is why
// divide takes n.
#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

// Division by zero is left to the host's own tests: the replacement BIOS answers it otherwise.
static const int32_t kDivCases[][2] = {
    {7, 2},      {-7, 2},  {1000000, 3}, {-123456789, 1000}, {(int32_t)0x80000000, 1}, {(int32_t)0x80000000, -1},
    {0, 5},      {12345, 12345}, {1, 0x7FFFFFFF}, {-1, 0x10000},
};
static const int32_t kDivNegativeCases[][2] = {{7, -2}, {-7, -2}, {0x7FFFFFFF, -1}, {99, -100}};

// Sqrt(0) is left out too: the replacement BIOS answers 1.
static const uint32_t kSqrtCases[] = {1,          2,          3,          4,          15,         16,
                                      17,         100,        65535,      65536,      0x10000000, 0x7FFFFFFF,
                                      0x80000000, 0xFFFFFFFF, 123456789, 0xFFFE0001, 0xFFFE0000};

// Tangents with 14 fraction bits, so 0x4000 is 1.0.
static const int32_t kArcTanCases[] = {0, 15, 0x100, 0x1000, 0x2000, 0x3000, 0x4000, -0x1000, -0x4000};

// Pairs of x and y: the x axis, the origin, the diagonals, and a point on each side of the
// diagonal in every quadrant.
static const int32_t kArcTan2Cases[][2] = {
    {5, 0},      {-5, 0},      {0, 0},       {5, 5},       {-5, 5},     {-5, -5},   {5, -5},
    {300, 200},  {200, 300},   {-200, 300},  {-300, 200},  {-300, -200}, {-200, -300}, {200, -300},
    {300, -200}, {4000, 1},    {1, 4000},    {-4000, -1},  {0x7FFF, 0x4000},
};
static const int32_t kArcTan2YAxisCases[][2] = {{0, 3}, {0, -3}};

// Quarter turns only, where sine and cosine are 0 or plus or minus 1 and the products need no
// rounding.
static const BgAffineSource kBgExact[] = {
    {0x6480, 0x3240, 120, 80, 0x100, 0x100, 0x0000, 0},
    {0x6480, 0x3240, 120, 80, 0x200, 0x080, 0x4000, 0},
    {-0x1080, 0x7FC0, 8, -16, -0x100, 0x180, 0x8000, 0},
    {0x12340, -0x2340, 240, 160, 0x040, 0x300, 0xC000, 0},
};
static const BgAffineSource kBgRound[] = {
    {0x6480, 0x3240, 120, 80, 0x100, 0x100, 0x1000, 0},
    {0x6480, 0x3240, 120, 80, 0x155, 0x0AB, 0x2A00, 0},
    {-0x1080, 0x7FC0, 8, -16, -0x100, 0x180, 0x9100, 0},
    {0x12340, -0x2340, 240, 160, 0x040, 0x300, 0xE300, 0},
};

// The BIOS uses only the high byte of the angle, so 0xC0FF still counts as the exact 0xC000.
static const ObjAffineSource kObjExact[] = {
    {0x100, 0x100, 0x0000, 0},
    {-0x180, 0x080, 0x4000, 0},
    {0x200, -0x200, 0x8000, 0},
    {0x0C0, 0x140, 0xC0FF, 0},
};
static const ObjAffineSource kObjRound[] = {
    {0x100, 0x100, 0x2000, 0},
    {-0x180, 0x080, 0x5500, 0},
    {0x200, -0x200, 0xA1FF, 0},
    {0x0C0, 0x140, 0xF000, 0},
};

// No row unpacks to more than 64 bytes: 16 bytes of 1-bit units make 128 units, which at 4 bits
// each fill 64.
static const UnpackInfo kUnpack[] = {
    {16, 1, 4, 1},           {16, 1, 4, 0x80000001}, {16, 2, 8, 0}, {16, 4, 16, 0x10},
    {16, 8, 32, 0x80000002}, {16, 1, 2, 0},          {16, 4, 4, 3}, {16, 8, 8, 0},
};

// The sum is done on integers, so 16 * index counts bytes: index 3 of slot 0 is 0x02000030. A slot
// holds 256 records.
static volatile uint32_t* record(uint32_t slot, uint32_t index) {
    return (volatile uint32_t*)(BC_OUT(slot) + 16 * index);
}

// Halfword stores, which video memory takes as they are.
static void fill(uint32_t address, uint32_t bytes) {
    // A byte store to video memory would not change a single byte, so the pattern goes out in
    // pairs as 0xA5A5. An odd size would write one byte past the end.
    for (uint32_t i = 0; i < bytes; i += 2) REG16(address + i) = BC_FILL | BC_FILL << 8;
}

// Keeps the three entry points in consecutive runs of n records: with 10 cases, case 0 lands in
// records 0, 10 and 20.
static void divide(const int32_t (*cases)[2], uint32_t n, uint32_t slot) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t num = (uint32_t)cases[i][0], den = (uint32_t)cases[i][1];
        swi_div(num, den, 0, 0, record(slot, i));
        // DivArm takes the denominator in R0, hence the swapped arguments.
        swi_div_arm(den, num, 0, 0, record(slot, n + i));
        swi_div_from_arm(num, den, 0, 0, record(slot, 2 * n + i));
    }
}

static void run_math(void) {
    divide(kDivCases, COUNT(kDivCases), OUT_DIV_REGS);
    divide(kDivNegativeCases, COUNT(kDivNegativeCases), OUT_DIV_NEG_REGS);
    for (uint32_t i = 0; i < COUNT(kSqrtCases); ++i)
        swi_sqrt(kSqrtCases[i], 0x1111, 0x2222, 0x3333, record(OUT_SQRT_REGS, i));
    for (uint32_t i = 0; i < COUNT(kArcTanCases); ++i)
        swi_arctan((uint32_t)kArcTanCases[i], 0, 0, 0, record(OUT_ARCTAN_REGS, i));
    for (uint32_t i = 0; i < COUNT(kArcTan2Cases); ++i)
        swi_arctan2((uint32_t)kArcTan2Cases[i][0], (uint32_t)kArcTan2Cases[i][1], 0, 0, record(OUT_ARCTAN2_REGS, i));
    for (uint32_t i = 0; i < COUNT(kArcTan2YAxisCases); ++i)
        swi_arctan2((uint32_t)kArcTan2YAxisCases[i][0], (uint32_t)kArcTan2YAxisCases[i][1], 0, 0,
                    record(OUT_ARCTAN2_Y_REGS, i));
}

static void run_copies(void) {
    const uint32_t raw = BC_IN(IN_RAW);
    const uint32_t set = BC_OUT(OUT_CPUSET);
    const uint32_t fast = BC_OUT(OUT_CPUFASTSET);
    swi_cpu_set(raw, set, 37, 0, record(OUT_COPY_REGS, 0));
    // Bit 26 selects words and bit 24 a fill from one source unit; the low bits count units, so
    // this is 19 words, or 76 bytes, from an address that is not word-aligned.
    swi_cpu_set(raw + 2, set + 0x100, (1u << 26) | 19, 0, record(OUT_COPY_REGS, 1));
    swi_cpu_set(raw + 8, set + 0x200, (1u << 26) | (1u << 24) | 9, 0, record(OUT_COPY_REGS, 2));
    swi_cpu_set(raw + 6, set + 0x300, (1u << 24) | 11, 0, record(OUT_COPY_REGS, 3));
    // CpuFastSet moves blocks of eight words, and both counts here are multiples of eight.
    swi_cpu_fast_set(raw, fast, 32, 0, record(OUT_COPY_REGS, 4));
    swi_cpu_fast_set(raw + 12, fast + 0x100, (1u << 24) | 16, 0, record(OUT_COPY_REGS, 5));
    for (uint32_t i = 0; i < COUNT(kUnpack); ++i)
        swi_bit_unpack(raw + 64, BC_OUT(OUT_BITUNPACK) + 0x100 * i, (uint32_t)&kUnpack[i], 0,
                       record(OUT_UNPACK_REGS, i));
}

static void run_affine(void) {
    swi_bg_affine_set((uint32_t)kBgExact, BC_OUT(OUT_BG_AFFINE), COUNT(kBgExact), 0, record(OUT_AFFINE_REGS, 0));
    // The last argument is the byte distance between matrix elements: 2 packs them, while 8 spaces
    // them as in OAM, so four matrices take 128 bytes.
    swi_obj_affine_set((uint32_t)kObjExact, BC_OUT(OUT_OBJ_AFFINE), COUNT(kObjExact), 2, record(OUT_AFFINE_REGS, 1));
    swi_obj_affine_set((uint32_t)kObjExact, BC_OUT(OUT_OBJ_AFFINE) + 0x100, COUNT(kObjExact), 8,
                       record(OUT_AFFINE_REGS, 2));
    swi_bg_affine_set((uint32_t)kBgRound, BC_OUT(OUT_BG_AFFINE_ROUND), COUNT(kBgRound), 0, record(OUT_AFFINE_REGS, 3));
    swi_obj_affine_set((uint32_t)kObjRound, BC_OUT(OUT_OBJ_AFFINE_ROUND), COUNT(kObjRound), 2,
                       record(OUT_AFFINE_REGS, 4));
}

static void run_decompression(void) {
    uint32_t r = 0;
    swi_lz77_wram(BC_IN(IN_LZ77), BC_OUT(OUT_LZ77), 0, 0, record(OUT_LZ77_REGS, 0));
    swi_lz77_vram(BC_IN(IN_LZ77_VRAM), BC_VRAM_OUT(VOUT_LZ77), 0, 0, record(OUT_LZ77_REGS, 1));
    // From here r numbers the records in call order, so a call inserted midway shifts the later
    // ones.
    swi_rl_wram(BC_IN(IN_RL), BC_OUT(OUT_RL), 0, 0, record(OUT_DECOMP_REGS, r++));
    swi_rl_vram(BC_IN(IN_RL), BC_VRAM_OUT(VOUT_RL), 0, 0, record(OUT_DECOMP_REGS, r++));
    swi_huffman(BC_IN(IN_HUFF4), BC_OUT(OUT_HUFF4), 0, 0, record(OUT_DECOMP_REGS, r++));
    swi_huffman(BC_IN(IN_HUFF8), BC_OUT(OUT_HUFF8), 0, 0, record(OUT_DECOMP_REGS, r++));
    swi_diff8_wram(BC_IN(IN_DIFF8), BC_OUT(OUT_DIFF8), 0, 0, record(OUT_DECOMP_REGS, r++));
    swi_diff8_vram(BC_IN(IN_DIFF8), BC_VRAM_OUT(VOUT_DIFF8), 0, 0, record(OUT_DECOMP_REGS, r++));
    swi_diff16(BC_IN(IN_DIFF16), BC_OUT(OUT_DIFF16), 0, 0, record(OUT_DECOMP_REGS, r++));
}

int main(void) {
    // Slots are contiguous, so one fill from slot 0 covers them all. It must come before the
    // calls, or it would erase their results.
    fill(BC_OUT(0), OUT_COUNT * BC_OUT_SLOT);
    fill(BC_VRAM_OUT(0), VOUT_COUNT * BC_OUT_SLOT);
    run_math();
    run_copies();
    run_affine();
    run_decompression();
    return BC_DONE;
}
