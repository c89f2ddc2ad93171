/*
 * Classifies decoded instructions by their operation and operand fields, without looking at
 * register contents or at neighbouring instructions. The group tests compare operation numbers, so
 * they depend on the order of the IrOp enumerators. Apart from is_always, no test looks at the
 * condition field, so a conditional instruction matches as well.
 */
#pragma once
#include <cstdint>

#include "armv4t/arm_ir.h"

// Small predicates over decoded instructions that the finder's parts share.
namespace kelvarune::shapes {

using armv4t::Instr;
using armv4t::IrOp;

inline IrOp op_of(const Instr& in) { return static_cast<IrOp>(in.op); }
inline bool is_op(const Instr& in, IrOp op) { return in.op == static_cast<uint16_t>(op); }
inline bool is_always(const Instr& in) { return in.cond == static_cast<uint8_t>(armv4t::Cond::Al); }

// Both ends are inclusive. An enumerator inserted between them joins the group without any change
// here.
inline bool in_op_range(const Instr& in, IrOp first, IrOp last) {
    return in.op >= static_cast<uint16_t>(first) && in.op <= static_cast<uint16_t>(last);
}
inline bool is_alu(const Instr& in) { return in_op_range(in, IrOp::And, IrOp::Mvn); }
inline bool is_single_transfer(const Instr& in) { return in_op_range(in, IrOp::Ldr, IrOp::Ldrsh); }
inline bool is_long_multiply(const Instr& in) { return in_op_range(in, IrOp::Umull, IrOp::Smlal); }
inline bool is_compare(const Instr& in) { return in_op_range(in, IrOp::Tst, IrOp::Cmn); }

inline bool is_load(const Instr& in) {
    switch (op_of(in)) {
    case IrOp::Ldr: case IrOp::Ldrb: case IrOp::Ldrh: case IrOp::Ldrsb: case IrOp::Ldrsh: return true;
    default: return false;
    }
}
inline bool is_store(const Instr& in) {
    return is_op(in, IrOp::Str) || is_op(in, IrOp::Strb) || is_op(in, IrOp::Strh);
}

// STMDB SP!, {...}: the prologue shape, with or without LR.
inline bool is_full_descending_push(const Instr& in) {
    const auto& b = in.block;
    return is_op(in, IrOp::Stm) && !b.load && b.writeback && b.rn == 13 && b.pre && !b.up;
}

// A register operand used as is: no shift amount and not shifted by a register.
inline bool is_plain_register(const armv4t::Op2& op2) {
    // The shift type is not tested, so a caller that depends on it must check op2.shift as well.
    return op2.is_reg && !op2.shift_by_reg && op2.shift_amount == 0;
}
// A shift amount of 0 also matches, so a plain ADD r0, r1, r2 passes when its shift type is LSL.
inline bool is_lsl_by(const armv4t::Op2& op2) {
    return op2.is_reg && !op2.shift_by_reg && op2.shift == static_cast<uint8_t>(armv4t::ShiftType::Lsl);
}

inline bool is_bx_to(const Instr& in, uint8_t rm) { return is_op(in, IrOp::Bx) && in.rm == rm; }

}  // namespace kelvarune::shapes
