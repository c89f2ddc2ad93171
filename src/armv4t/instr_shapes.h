#pragma once
// Small predicates over decoded instructions and their operation numbers, shared by the
// interpreter, the code generator, the function finder and the execution core. Each is declared
// here only; the forms over an operation number are constexpr for the interpreter's dispatch.
#include <cstdint>

#include "armv4t/arm_ir.h"

namespace armv4t::shapes {

constexpr uint16_t op_code(IrOp op) { return static_cast<uint16_t>(op); }

constexpr bool in_op_range(uint16_t op, IrOp first, IrOp last) { return op >= op_code(first) && op <= op_code(last); }

// Data processing, its compares (no result written) and the operations that add or subtract.
constexpr bool is_alu(uint16_t op) { return in_op_range(op, IrOp::And, IrOp::Mvn); }
constexpr bool is_compare(uint16_t op) { return in_op_range(op, IrOp::Tst, IrOp::Cmn); }
constexpr bool is_arithmetic(uint16_t op) {
    return in_op_range(op, IrOp::Sub, IrOp::Rsc) || op == op_code(IrOp::Cmp) || op == op_code(IrOp::Cmn);
}
// B, BL, BX, BLX and both halves of the Thumb BL.
constexpr bool is_branch_op(uint16_t op) { return in_op_range(op, IrOp::B, IrOp::BlLo); }
constexpr bool is_single_transfer(uint16_t op) { return in_op_range(op, IrOp::Ldr, IrOp::Ldrsh); }
constexpr bool is_load(uint16_t op) {
    switch (static_cast<IrOp>(op)) {
    case IrOp::Ldr: case IrOp::Ldrb: case IrOp::Ldrh: case IrOp::Ldrsb: case IrOp::Ldrsh: return true;
    default: return false;
    }
}
constexpr bool is_store(uint16_t op) {
    return op == op_code(IrOp::Str) || op == op_code(IrOp::Strb) || op == op_code(IrOp::Strh);
}
constexpr bool is_block_transfer(uint16_t op) { return in_op_range(op, IrOp::Ldm, IrOp::Stm); }
constexpr bool is_swap(uint16_t op) { return in_op_range(op, IrOp::Swp, IrOp::Swpb); }
constexpr bool is_multiply(uint16_t op) { return in_op_range(op, IrOp::Mul, IrOp::Smlal); }
constexpr bool is_long_multiply(uint16_t op) { return in_op_range(op, IrOp::Umull, IrOp::Smlal); }

// The operations that write a result into Rd; the long multiplies write RdHi and RdLo instead,
// which the decoder puts in rd and rn.
constexpr bool writes_rd(uint16_t op) {
    return (is_alu(op) && !is_compare(op)) || is_load(op) || op == op_code(IrOp::Mul) || op == op_code(IrOp::Mla) ||
           is_swap(op) || op == op_code(IrOp::Mrs);
}

// Bytes moved by a single transfer.
constexpr uint32_t access_width(uint16_t op) {
    switch (static_cast<IrOp>(op)) {
    case IrOp::Ldr: case IrOp::Str: return 4;
    case IrOp::Ldrh: case IrOp::Strh: case IrOp::Ldrsh: return 2;
    default: return 1;
    }
}

// How the multiplier's early termination is counted: signed operand test, and the cycles that
// accumulating and the long forms add.
struct MulTiming {
    bool is_signed;
    uint32_t extra;
};

constexpr MulTiming mul_timing(uint16_t op) {
    switch (static_cast<IrOp>(op)) {
    case IrOp::Mul: return {true, 0};
    case IrOp::Mla: return {true, 1};
    case IrOp::Umull: return {false, 1};
    case IrOp::Umlal: return {false, 2};
    case IrOp::Smull: return {true, 1};
    default: return {true, 2};  // smlal
    }
}

constexpr uint32_t count_registers(uint16_t rlist) {
    uint32_t n = 0;
    for (uint32_t b = rlist; b != 0; b &= b - 1) ++n;
    return n;
}

// The same over a decoded instruction.
inline IrOp op_of(const Instr& in) { return static_cast<IrOp>(in.op); }
inline bool is_op(const Instr& in, IrOp op) { return in.op == op_code(op); }
inline bool is_always(const Instr& in) { return in.cond == static_cast<uint8_t>(Cond::Al); }
inline bool in_op_range(const Instr& in, IrOp first, IrOp last) { return in_op_range(in.op, first, last); }
inline bool is_alu(const Instr& in) { return is_alu(in.op); }
inline bool is_compare(const Instr& in) { return is_compare(in.op); }
inline bool is_single_transfer(const Instr& in) { return is_single_transfer(in.op); }
inline bool is_load(const Instr& in) { return is_load(in.op); }
inline bool is_store(const Instr& in) { return is_store(in.op); }
inline bool is_long_multiply(const Instr& in) { return is_long_multiply(in.op); }
inline bool writes_rd(const Instr& in) { return writes_rd(in.op); }

// Operations that neither enter nor return from an exception, nor change the mode: branches
// (BLX aside), transfers and multiplies, but an LDM/STM of the User bank or of the SPSR. Their
// step, once the condition holds, ends with R15 advanced or written and nothing else to do.
constexpr bool is_unexceptional(const Instr& in) {
    if (in.is_undefined || in.op == op_code(IrOp::Blx)) return false;
    if (in_op_range(in.op, IrOp::Ldm, IrOp::Stm)) return !in.block.psr;
    return in_op_range(in.op, IrOp::B, IrOp::Smlal);
}

// The value that a block store writes for R15.
constexpr uint32_t stm_pc_value(const Instr& in) { return in.thumb ? ((in.addr + 4) & ~2u) + 4 : in.addr + 12; }

// STMDB SP!, {...}: the prologue shape, with or without LR.
inline bool is_full_descending_push(const Instr& in) {
    const auto& b = in.block;
    return is_op(in, IrOp::Stm) && !b.load && b.writeback && b.rn == 13 && b.pre && !b.up;
}

// A register operand shifted left by an immediate amount, and one used as is (LSL #0).
inline bool is_lsl_by(const Op2& op2) {
    return op2.is_reg && !op2.shift_by_reg && op2.shift == static_cast<uint8_t>(ShiftType::Lsl);
}
inline bool is_plain_register(const Op2& op2) { return is_lsl_by(op2) && op2.shift_amount == 0; }
// MOV Rd, Rm.
inline bool is_plain_move(const Instr& in) { return is_op(in, IrOp::Mov) && is_plain_register(in.op2); }

inline bool is_bx_to(const Instr& in, uint8_t rm) { return is_op(in, IrOp::Bx) && in.rm == rm; }

// The ARM forms whose immediate a native-RAM template reads from the live instruction, so that
// copies may differ in it: unconditional MOV or ADD with an immediate, no flags, no PC.
inline bool takes_live_immediate(const Instr& in) {
    const bool mov = is_op(in, IrOp::Mov);
    const bool add = is_op(in, IrOp::Add) && in.rn <= 14;
    return !in.thumb && !in.is_undefined && is_always(in) && !in.set_flags && in.rd <= 14 && !in.op2.is_reg &&
           (mov || add);
}

}  // namespace armv4t::shapes
