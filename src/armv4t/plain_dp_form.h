#pragma once
// Data processing that reads and writes no R15 and shifts by no register is plain: the
// interpreter runs it through a handler made for its operation, its flag setting and its operand
// form (plain_dp.h), with none of those left to choose from the instruction's fields.
#include <cstdint>

#include "armv4t/arm_ir.h"

namespace armv4t {

// The second operand: the rotated immediate or a register shifted by an immediate amount.
enum class PlainOperand : uint8_t { Imm, Lsl, Lsr, Asr, Ror, Rrx };

inline constexpr int kPlainOperands = 6;
inline constexpr int kDataProcessingOps = static_cast<int>(IrOp::Mvn) - static_cast<int>(IrOp::And) + 1;
inline constexpr int kPlainDpForms = 1 + kDataProcessingOps * 2 * kPlainOperands;

// Forms count from 1; 0 is every instruction that is not plain.
constexpr int plain_dp_code(int op_index, bool set_flags, PlainOperand operand) {
    return 1 + (op_index * 2 + (set_flags ? 1 : 0)) * kPlainOperands + static_cast<int>(operand);
}

uint8_t plain_dp_form(const Instr& ins);

}  // namespace armv4t
