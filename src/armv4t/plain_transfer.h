#pragma once
// Single transfers that write no R15 and offset by an immediate or a register shifted left: the
// quiet loop runs them through a handler made for their operation and address form, with none of
// those left to choose from the instruction's fields. A handler does and counts what
// exec_single_transfer and step_supported do and count, in their order: the fetch wait and the
// access timing first, then the access through the bus.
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

template <class State, class BusT, int Form> uint32_t plain_transfer(State& s, BusT& bus, const Instr& ins) {
    constexpr int code = Form - 1;
    constexpr auto op = static_cast<IrOp>(static_cast<int>(IrOp::Ldr) + code / 16);
    constexpr bool reg = (code & 8) != 0, pre = (code & 4) != 0, up = (code & 2) != 0, writeback = (code & 1) != 0;
    constexpr bool load = shapes::is_load(shapes::op_code(op));
    const MemOperand& m = ins.mem;
    const uint32_t base = transfer_base(s, ins);
    const uint32_t offset = reg ? s.r[m.rm] << m.shift_amount : m.imm;
    const uint32_t moved = up ? base + offset : base - offset;
    const uint32_t address = pre ? moved : base;
    const int wait = fetch_wait(bus, ins);
    const TransferTiming t = transfer_timing(bus, ins, address, load);
    if constexpr (load) {
        const uint32_t value = load_value(bus, op, address);
        if (writeback && m.rn != ins.rd) s.r[m.rn] = moved;
        s.r[ins.rd] = value;
    } else {
        store_value(bus, op, address, s.r[ins.rd]);
        if (writeback) s.r[m.rn] = moved;
    }
    return static_cast<uint32_t>(straight_cycles(ins, t.mem + t.stall, wait));
}

// A handler answers the cycles of its instruction, which it leaves for the caller to advance past.
template <class State, class BusT> using PlainTransfer = uint32_t (*)(State&, BusT&, const Instr&);

template <class State, class BusT, size_t... I>
constexpr std::array<PlainTransfer<State, BusT>, kPlainTransferForms> plain_transfer_table(std::index_sequence<I...>) {
    return {nullptr, &plain_transfer<State, BusT, static_cast<int>(I) + 1>...};
}

template <class State, class BusT>
inline constexpr std::array<PlainTransfer<State, BusT>, kPlainTransferForms> kPlainTransfer =
    plain_transfer_table<State, BusT>(std::make_index_sequence<kPlainTransferForms - 1>{});

}  // namespace armv4t::core
