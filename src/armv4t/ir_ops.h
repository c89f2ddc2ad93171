#pragma once
#include <cstdint>

#include "armv4t/arm_ir.h"

namespace armv4t {

// How the disassembly prints the operands of an operation.
enum class OperandForm : uint8_t {
    Raw,        // only the instruction bits
    DpBinary,   // rd, rn, shifter operand
    DpCompare,  // rn, shifter operand
    DpMove,     // rd, shifter operand
    Target,
    Register,   // rm
    Transfer,
    Block,
    Mul,
    Mla,
    Swi,
    Mrs,
    Msr,
};

struct OpInfo {
    const char* name;
    int8_t cycle_base;
    bool nonsequential_after;  // the next code fetch is non-sequential
    OperandForm form;
};

// Indexed by IrOp. Base cycles count the fetch and the pipeline refill of branches (3) or
// the internal cycle of loads (2); the bus adds wait states on top.
inline constexpr OpInfo kOpInfo[] = {
    {"UND", 1, false, OperandForm::Raw},
    {"and", 1, false, OperandForm::DpBinary},
    {"eor", 1, false, OperandForm::DpBinary},
    {"sub", 1, false, OperandForm::DpBinary},
    {"rsb", 1, false, OperandForm::DpBinary},
    {"add", 1, false, OperandForm::DpBinary},
    {"adc", 1, false, OperandForm::DpBinary},
    {"sbc", 1, false, OperandForm::DpBinary},
    {"rsc", 1, false, OperandForm::DpBinary},
    {"tst", 1, false, OperandForm::DpCompare},
    {"teq", 1, false, OperandForm::DpCompare},
    {"cmp", 1, false, OperandForm::DpCompare},
    {"cmn", 1, false, OperandForm::DpCompare},
    {"orr", 1, false, OperandForm::DpBinary},
    {"mov", 1, false, OperandForm::DpMove},
    {"bic", 1, false, OperandForm::DpBinary},
    {"mvn", 1, false, OperandForm::DpMove},
    {"b", 3, false, OperandForm::Target},
    {"bl", 3, false, OperandForm::Target},
    {"bx", 3, false, OperandForm::Register},
    {"blx", 3, false, OperandForm::Register},
    {"bl.hi", 1, false, OperandForm::Target},
    {"bl.lo", 3, false, OperandForm::Target},
    {"ldr", 2, true, OperandForm::Transfer},
    {"str", 1, true, OperandForm::Transfer},
    {"ldrb", 2, true, OperandForm::Transfer},
    {"strb", 1, true, OperandForm::Transfer},
    {"ldrh", 2, true, OperandForm::Transfer},
    {"strh", 1, true, OperandForm::Transfer},
    {"ldrsb", 2, true, OperandForm::Transfer},
    {"ldrsh", 2, true, OperandForm::Transfer},
    {"ldm", 2, true, OperandForm::Block},
    {"stm", 1, true, OperandForm::Block},
    {"swp", 2, false, OperandForm::Raw},
    {"swpb", 2, false, OperandForm::Raw},
    {"mul", 1, true, OperandForm::Mul},
    {"mla", 1, true, OperandForm::Mla},
    {"umull", 1, true, OperandForm::Raw},
    {"umlal", 1, true, OperandForm::Raw},
    {"smull", 1, true, OperandForm::Raw},
    {"smlal", 1, true, OperandForm::Raw},
    {"swi", 3, false, OperandForm::Swi},
    {"mrs", 1, false, OperandForm::Mrs},
    {"msr", 1, false, OperandForm::Msr},
};

inline constexpr uint16_t kOpCount = sizeof(kOpInfo) / sizeof(kOpInfo[0]);
static_assert(kOpCount == static_cast<uint16_t>(IrOp::Msr) + 1, "one row per IrOp");

// Null for values outside the enumeration.
inline const OpInfo* op_info(uint16_t op) { return op < kOpCount ? &kOpInfo[op] : nullptr; }

}  // namespace armv4t
