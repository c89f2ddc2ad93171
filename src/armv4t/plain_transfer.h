#pragma once
// Single transfers that write no R15 and offset by an immediate or a register shifted left: the
// quiet loop runs them through a handler made for their operation and address form, with none of
// those left to choose from the instruction's fields. The access goes through an `Access` that
// may refuse it (its `missed` set, nothing done), which leaves the instruction to the general
// path; what it does and counts otherwise is what exec_single_transfer does and counts.
#include <array>
#include <cstddef>
#include <utility>

#include "armv4t/interpreter_core.h"

namespace armv4t::core {

inline constexpr int kPlainTransferOps = static_cast<int>(IrOp::Ldrsh) - static_cast<int>(IrOp::Ldr) + 1;
inline constexpr int kPlainTransferForms = 1 + kPlainTransferOps * 16;

// The handler of `ins`, or 0 for the general path.
constexpr uint8_t plain_transfer_form(const Instr& ins) {
    const MemOperand& m = ins.mem;
    if (ins.is_undefined || !shapes::is_single_transfer(ins.op) || ins.rd == 15) return 0;
    if (m.rn == 15 && m.writeback) return 0;
    if (m.reg_offset && (m.rm == 15 || m.shift != static_cast<uint8_t>(ShiftType::Lsl))) return 0;
    const int op_index = ins.op - static_cast<uint16_t>(IrOp::Ldr);
    const int address_form = (m.reg_offset ? 8 : 0) | (m.pre ? 4 : 0) | (m.up ? 2 : 0) | (m.writeback ? 1 : 0);
    return static_cast<uint8_t>(1 + op_index * 16 + address_form);
}

template <class State, class Access, int Form> bool plain_transfer(State& s, Access& access, const Instr& ins,
                                                                   uint32_t* cycles) {
    constexpr int code = Form - 1;
    constexpr auto op = static_cast<IrOp>(static_cast<int>(IrOp::Ldr) + code / 16);
    constexpr bool reg = (code & 8) != 0, pre = (code & 4) != 0, up = (code & 2) != 0, writeback = (code & 1) != 0;
    constexpr bool load = shapes::is_load(shapes::op_code(op));
    const MemOperand& m = ins.mem;
    const uint32_t base = transfer_base(s, ins);
    const uint32_t offset = reg ? s.r[m.rm] << m.shift_amount : m.imm;
    const uint32_t moved = up ? base + offset : base - offset;
    const uint32_t address = pre ? moved : base;
    if constexpr (load) {
        const uint32_t value = load_value(access, op, address);
        if (access.missed) return false;
        if (writeback && m.rn != ins.rd) s.r[m.rn] = moved;
        s.r[ins.rd] = value;
    } else {
        store_value(access, op, address, s.r[ins.rd]);
        if (access.missed) return false;
        if (writeback) s.r[m.rn] = moved;
    }
    const TransferTiming t = transfer_timing(access, ins, address, load);
    *cycles = static_cast<uint32_t>(straight_cycles(ins, t.mem + t.stall, fetch_wait(access, ins)));
    return true;
}

template <class State, class Access> using PlainTransfer = bool (*)(State&, Access&, const Instr&, uint32_t*);

template <class State, class Access, size_t... I>
constexpr std::array<PlainTransfer<State, Access>, kPlainTransferForms> plain_transfer_table(std::index_sequence<I...>) {
    return {nullptr, &plain_transfer<State, Access, static_cast<int>(I) + 1>...};
}

template <class State, class Access>
inline constexpr std::array<PlainTransfer<State, Access>, kPlainTransferForms> kPlainTransfer =
    plain_transfer_table<State, Access>(std::make_index_sequence<kPlainTransferForms - 1>{});

}  // namespace armv4t::core
