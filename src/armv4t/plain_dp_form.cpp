/*
 * Sorts a decoded instruction into the handler number that step_decoded looks up, where 0 sends it
 * down the general path.
 */
#include "armv4t/plain_dp_form.h"

#include "armv4t/instr_shapes.h"

namespace armv4t {

namespace {

bool operand_of(const Op2& o, PlainOperand* out) {
    if (!o.is_reg) {
        *out = PlainOperand::Imm;
        return true;
    }
    if (o.shift_by_reg || o.rm == 15 || o.shift > static_cast<uint8_t>(ShiftType::Rrx)) return false;
    *out = static_cast<PlainOperand>(o.shift + 1);
    return true;
}

}  // namespace

uint8_t plain_dp_form(const Instr& ins) {
    PlainOperand operand{};
    if (ins.is_undefined || !shapes::is_alu(ins.op) || ins.rd == 15 || ins.rn == 15 ||
        !operand_of(ins.op2, &operand))
        return 0;
    const int op_index = ins.op - static_cast<uint16_t>(IrOp::And);
    // The largest code is 1 + (15 * 2 + 1) * 6 + 5 = 192, so it fits the byte.
    return static_cast<uint8_t>(plain_dp_code(op_index, ins.set_flags != 0, operand));
}

}  // namespace armv4t
