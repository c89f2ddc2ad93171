#pragma once
#include <cstdint>

#include "armv4t/arm_ir.h"

namespace armv4t {

// Pure decoder of 32-bit ARM words: never reads memory, never fails; encodings it does not
// accept come back with is_undefined set.
class ArmDecoder {
public:
    static Instr decode(uint32_t word, uint32_t addr);

    static Op2 decode_op2(uint32_t word);
    static Instr decode_data_processing(uint32_t word, uint32_t addr);
    static Instr decode_branch(uint32_t word, uint32_t addr);
    static Instr decode_branch_exchange(uint32_t word, uint32_t addr);
    static Instr decode_single_data_transfer(uint32_t word, uint32_t addr);
    static Instr decode_halfword_transfer(uint32_t word, uint32_t addr);
    static Instr decode_block_data_transfer(uint32_t word, uint32_t addr);
    static Instr decode_swap(uint32_t word, uint32_t addr);
    static Instr decode_multiply(uint32_t word, uint32_t addr);
    static Instr decode_multiply_long(uint32_t word, uint32_t addr);
    static Instr decode_psr_transfer(uint32_t word, uint32_t addr);
    static Instr decode_software_interrupt(uint32_t word, uint32_t addr);
    static Instr decode_undefined(uint32_t word, uint32_t addr);
};

// One encoding class: a word belongs to the first row whose masked bits equal `match`.
struct ArmEncoding {
    uint32_t mask;
    uint32_t match;
    const char* name;
    Instr (*decode)(uint32_t word, uint32_t addr);
};

// Order matters: later rows only see words that no earlier row took.
inline constexpr ArmEncoding kArmEncodings[] = {
    {0x0FFFFFF0u, 0x012FFF10u, "branch_exchange", &ArmDecoder::decode_branch_exchange},
    {0x0E000000u, 0x0A000000u, "branch", &ArmDecoder::decode_branch},
    {0x0F000000u, 0x0F000000u, "software_interrupt", &ArmDecoder::decode_software_interrupt},
    {0x0E000000u, 0x08000000u, "block_data_transfer", &ArmDecoder::decode_block_data_transfer},
    // A register offset with bit 4 set is the architecturally undefined space.
    {0x0E000010u, 0x06000010u, "undefined_media", &ArmDecoder::decode_undefined},
    {0x0C000000u, 0x04000000u, "single_data_transfer", &ArmDecoder::decode_single_data_transfer},
    {0x0C000000u, 0x0C000000u, "coprocessor", &ArmDecoder::decode_undefined},
    {0x0F8000F0u, 0x00000090u, "multiply", &ArmDecoder::decode_multiply},
    {0x0F8000F0u, 0x00800090u, "multiply_long", &ArmDecoder::decode_multiply_long},
    {0x0FB000F0u, 0x01000090u, "swap", &ArmDecoder::decode_swap},
    {0x0E000090u, 0x00000090u, "halfword_transfer", &ArmDecoder::decode_halfword_transfer},
    {0x0D900000u, 0x01000000u, "psr_transfer", &ArmDecoder::decode_psr_transfer},
    {0x0C000000u, 0x00000000u, "data_processing", &ArmDecoder::decode_data_processing},
};

}  // namespace armv4t
