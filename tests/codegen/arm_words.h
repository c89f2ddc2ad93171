/*
 * Each function ORs register numbers, flag bits and immediates into one 32-bit ARM instruction
 * word; there is no state, and the results can be compile-time constants. Fields are mostly not
 * masked, so a caller must pass values that fit: a register number above 15 would spill into the
 * field next to it. Condition arguments come already shifted to bits 28 to 31, like kAl, while
 * other fields are passed unshifted. A function with no condition argument always builds an
 * unconditional instruction.
 */
#pragma once
// ARM and Thumb instruction words built from their fields, for the code generator's tables.
#include <cstdint>

namespace kvtest::words {

constexpr uint32_t kAl = 14u << 28;

// Data processing with a register operand shifted by an immediate amount.
constexpr uint32_t dp_shift_imm(uint32_t op, bool s, uint32_t rd, uint32_t rn, uint32_t rm, uint32_t type,
                                uint32_t amount, uint32_t cond = kAl) {
    // Only five bits of the amount are kept, so 32 encodes as 0, which the CPU reads as 32 for LSR
    // and ASR and as RRX for ROR. Op 13, rd 15, rm 14 and the rest 0 give 0xE1A0F00E, mov pc, lr.
    return cond | op << 21 | (s ? 1u << 20 : 0u) | rn << 16 | rd << 12 | (amount & 31) << 7 | type << 5 | rm;
}

// ... shifted by a register.
constexpr uint32_t dp_shift_reg(uint32_t op, bool s, uint32_t rd, uint32_t rn, uint32_t rm, uint32_t type,
                                uint32_t rs, uint32_t cond = kAl) {
    // Bit 4 selects the shift by register; bit 7 must stay clear, or the word would fall among the
    // multiplies and halfword transfers.
    return cond | op << 21 | (s ? 1u << 20 : 0u) | rn << 16 | rd << 12 | rs << 8 | type << 5 | 1u << 4 | rm;
}

// ... with a rotated 8-bit immediate.
constexpr uint32_t dp_imm(uint32_t op, bool s, uint32_t rd, uint32_t rn, uint32_t imm8, uint32_t rot,
                          uint32_t cond = kAl) {
    // The CPU rotates right by twice rot: 0x81 with rot 1 means 0x40000020.
    return cond | 1u << 25 | op << 21 | (s ? 1u << 20 : 0u) | rn << 16 | rd << 12 | rot << 8 | imm8;
}

// MUL/MLA (accumulate) and the long forms (u = unsigned).
constexpr uint32_t mul(bool accumulate, bool s, uint32_t rd, uint32_t rn, uint32_t rs, uint32_t rm) {
    // The destination sits in bits 16 to 19 here, the reverse of data processing.
    return kAl | (accumulate ? 1u << 21 : 0u) | (s ? 1u << 20 : 0u) | rd << 16 | rn << 12 | rs << 8 | 0x90u | rm;
}
constexpr uint32_t mull(bool is_signed, bool accumulate, bool s, uint32_t hi, uint32_t lo, uint32_t rs, uint32_t rm) {
    return kAl | 1u << 23 | (is_signed ? 1u << 22 : 0u) | (accumulate ? 1u << 21 : 0u) | (s ? 1u << 20 : 0u) |
           hi << 16 | lo << 12 | rs << 8 | 0x90u | rm;
}

constexpr uint32_t mrs(bool spsr, uint32_t rd) { return kAl | 0x010F0000u | (spsr ? 1u << 22 : 0u) | rd << 12; }
constexpr uint32_t msr_reg(bool spsr, uint32_t fields, uint32_t rm) {
    return kAl | 0x0120F000u | (spsr ? 1u << 22 : 0u) | fields << 16 | rm;
}
constexpr uint32_t msr_imm(bool spsr, uint32_t fields, uint32_t imm8, uint32_t rot) {
    return kAl | 0x0320F000u | (spsr ? 1u << 22 : 0u) | fields << 16 | rot << 8 | imm8;
}

// Single transfers: immediate or shifted-register offset.
constexpr uint32_t ldr_str(bool load, bool byte, bool pre, bool up, bool wb, uint32_t rd, uint32_t rn, uint32_t offset12,
                           uint32_t cond = kAl) {
    return cond | 1u << 26 | (pre ? 1u << 24 : 0u) | (up ? 1u << 23 : 0u) | (byte ? 1u << 22 : 0u) |
           (wb ? 1u << 21 : 0u) | (load ? 1u << 20 : 0u) | rn << 16 | rd << 12 | offset12;
}
constexpr uint32_t ldr_str_reg(bool load, bool byte, bool pre, bool up, bool wb, uint32_t rd, uint32_t rn, uint32_t rm,
                               uint32_t type, uint32_t amount) {
    // Bit 25 set means a register offset in a single transfer, but an immediate in data
    // processing.
    return ldr_str(load, byte, pre, up, wb, rd, rn, (amount & 31) << 7 | type << 5 | rm) | 1u << 25;
}
// Halfword and signed transfers; sh: 1 unsigned halfword, 2 signed byte, 3 signed halfword.
constexpr uint32_t half(bool load, uint32_t sh, bool pre, bool up, bool wb, uint32_t rd, uint32_t rn, bool imm,
                        uint32_t offset) {
    // An immediate offset is split into two nibbles: 0x24 becomes 0x204. Without imm, offset is
    // the number of the offset register.
    return kAl | (pre ? 1u << 24 : 0u) | (up ? 1u << 23 : 0u) | (imm ? 1u << 22 : 0u) | (wb ? 1u << 21 : 0u) |
           (load ? 1u << 20 : 0u) | rn << 16 | rd << 12 | (imm ? (offset & 0xF0u) << 4 : 0u) | 0x90u | sh << 5 |
           (offset & 0xFu);
}
constexpr uint32_t block(bool load, bool pre, bool up, bool psr, bool wb, uint32_t rn, uint32_t list) {
    return kAl | 1u << 27 | (pre ? 1u << 24 : 0u) | (up ? 1u << 23 : 0u) | (psr ? 1u << 22 : 0u) |
           (wb ? 1u << 21 : 0u) | (load ? 1u << 20 : 0u) | rn << 16 | list;
}
constexpr uint32_t swp(bool byte, uint32_t rd, uint32_t rn, uint32_t rm) {
    return kAl | 0x01000090u | (byte ? 1u << 22 : 0u) | rn << 16 | rd << 12 | rm;
}
constexpr uint32_t branch(bool link, uint32_t from, uint32_t to, uint32_t cond = kAl) {
    // The PC reads 8 ahead and the offset counts words: a branch back by 8 bytes gives -16, stored
    // as 0xFFFFFC. A target out of range wraps silently.
    return cond | 0x0A000000u | (link ? 1u << 24 : 0u) | (((to - from - 8) >> 2) & 0x00FFFFFFu);
}
constexpr uint32_t bx(uint32_t rm, uint32_t cond = kAl) { return cond | 0x012FFF10u | rm; }

}  // namespace kvtest::words
