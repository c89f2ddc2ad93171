#pragma once
// The handlers of plain data processing (plain_dp_form.h) and the step that runs them. A plain
// instruction's handler does what exec_data_processing does for it, with the operation, the flag
// setting and the operand form fixed when it was built, and its cycles are straight_cycles'.
#include <array>
#include <cstddef>
#include <utility>

#include "armv4t/interpreter_core.h"
#include "armv4t/plain_dp_form.h"

namespace armv4t::core {

template <PlainOperand F, class State> ShiftOut plain_operand(const State& s, const Instr& ins) {
    const Op2& o = ins.op2;
    const bool c = Ops<State>::c(s);
    if constexpr (F == PlainOperand::Imm) {
        return immediate_operand(o, c);
    } else {
        constexpr auto type = static_cast<ShiftType>(static_cast<int>(F) - 1);
        return rules::shift_as_immediate<type>(s.r[o.rm], o.shift_amount, c);
    }
}

template <class State, int Form> void plain_dp(State& s, const Instr& ins) {
    constexpr int code = Form - 1;
    constexpr auto operand = static_cast<PlainOperand>(code % kPlainOperands);
    constexpr bool set = (code / kPlainOperands) % 2 != 0;
    constexpr auto op = static_cast<IrOp>(static_cast<int>(IrOp::And) + code / (2 * kPlainOperands));
    using O = Ops<State>;
    const AluOut out = rules::data_processing(op, s.r[ins.rn], plain_operand<operand>(s, ins), O::c(s), O::v(s));
    if constexpr (shapes::is_compare(shapes::op_code(op))) {
        set_flags(s, out);
    } else {
        if constexpr (set) set_flags(s, out);
        s.r[ins.rd] = out.value;
    }
}

template <class State> using PlainDp = void (*)(State&, const Instr&);

template <class State, size_t... I>
constexpr std::array<PlainDp<State>, kPlainDpForms> plain_dp_table(std::index_sequence<I...>) {
    return {nullptr, &plain_dp<State, static_cast<int>(I) + 1>...};
}

template <class State>
inline constexpr std::array<PlainDp<State>, kPlainDpForms> kPlainDp =
    plain_dp_table<State>(std::make_index_sequence<kPlainDpForms - 1>{});

// What straight_cycles makes of every plain instruction: one cycle and a sequential next fetch.
constexpr bool plain_cycles_hold() {
    for (int op = static_cast<int>(IrOp::And); op <= static_cast<int>(IrOp::Mvn); ++op)
        if (kOpInfo[op].cycle_base != 1 || kOpInfo[op].nonsequential_after) return false;
    return true;
}
static_assert(plain_cycles_hold(), "plain data processing counts one cycle and fetches sequentially");

// step for an instruction whose plain_dp_form is `form`: a plain one whose condition holds runs
// its handler, everything else takes step. Either way the outcome is step's.
template <class State, class BusT>
[[gnu::always_inline]] inline int step_decoded(State& s, BusT& bus, const Instr& ins, uint8_t form, uint32_t* cycles) {
    if (form == 0 || !holds(s, ins.cond)) return step(s, bus, ins, cycles);
    kPlainDp<State>[form](s, ins);
    if (cycles) *cycles = 1 + static_cast<uint32_t>(bus.code_wait(ins.addr, ins.thumb != 0, true));
    s.r[15] += ins.thumb ? 2 : 4;
    return Interpreter::kExecuted;
}

}  // namespace armv4t::core
