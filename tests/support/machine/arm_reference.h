#pragma once
#include <cstdint>

// A second, deliberately plain model of ARM arithmetic for expected values in CPU tests:
// wide sums for the flags and 64-bit windows for the shifter, not the interpreter's bit tricks.
namespace kvtest::ref {

inline constexpr uint32_t kN = 1u << 31;
inline constexpr uint32_t kZ = 1u << 30;
inline constexpr uint32_t kC = 1u << 29;
inline constexpr uint32_t kV = 1u << 28;

struct Alu {
    uint32_t value;
    uint32_t flags;  // NZCV in bits 31-28
};

// a + b + carry with the flags an arithmetic instruction sets.
Alu add(uint32_t a, uint32_t b, uint32_t carry);
// a - b - borrow (SUB, CMP with borrow 0; SBC with borrow = !C; RSB/RSC swap a and b).
Alu sub(uint32_t a, uint32_t b, uint32_t borrow);
// A logical result: N and Z from value, C from the shifter, V kept.
Alu logical(uint32_t value, bool carry, bool overflow);

struct Shift {
    uint32_t value;
    bool carry;
};

// Shifts by an amount from a register (0 leaves value and carry alone).
Shift lsl(uint32_t value, uint32_t amount, bool carry);
Shift lsr(uint32_t value, uint32_t amount, bool carry);
Shift asr(uint32_t value, uint32_t amount, bool carry);
Shift ror(uint32_t value, uint32_t amount, bool carry);
Shift rrx(uint32_t value, bool carry);

}  // namespace kvtest::ref
