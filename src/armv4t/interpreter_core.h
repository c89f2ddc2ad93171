#pragma once
// The interpreter's instruction semantics over any register file. `Ops` says how a file keeps
// the CPSR: armv4t::CPUState decodes it into fields, the runtime's guest record keeps the
// architectural word, so the runtime steps its own record in place with no copy per
// instruction. The bus type is a template parameter too: a final bus class is called directly.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "armv4t/alu_rules.h"
#include "armv4t/decode_bits.h"
#include "armv4t/instr_shapes.h"
#include "armv4t/interpreter.h"
#include "armv4t/ir_ops.h"

namespace armv4t::core {

// Ops<State> provides, all static: c(s), v(s), nzcv(s) (the flags as N Z C V from bit 3 down),
// set_nz(s, n, z), set_nzcv(s, n, z, c, v), set_flags_word(s, word) (N Z C V from the CPSR bits
// of `word`), mode(s), thumb(s), set_thumb(s, t), psr(s) (the
// packed word) and set_psr(s, word).
template <class State> struct Ops;

template <class State> bool holds(const State& s, uint8_t cond) {
    return rules::condition_holds_nzcv(cond, Ops<State>::nzcv(s));
}

using rules::kPsrKept;

enum class Flow { Next, PcWritten, ExceptionReturn, Swi };

using rules::AluOut;
using rules::ShiftOut;

// One instruction in flight: the class executors add their memory cycles and prefetch
// adjustment here when the caller asked for timing.
template <class State, class BusT> struct Exec {
    State& s;
    BusT& bus;
    const Instr& ins;
    bool timed;
    int mem = 0;
    int stall = 0;
};

// R15 reads as the instruction address + 8 (ARM) or + 4 (Thumb).
template <class State> uint32_t read_reg(const State& s, uint8_t r, const Instr& ins) {
    return r == 15 ? ins.addr + (ins.thumb ? 4 : 8) : s.r[r];
}

// A register as an operand read one fetch later than usual (`extra` bytes past read_reg).
template <class State> uint32_t operand_reg(const State& s, uint8_t r, const Instr& ins, uint32_t extra) {
    return r == 15 ? read_reg(s, 15, ins) + extra : s.r[r];
}

// A rotated immediate carries out its bit 31; one with no rotation leaves C as it was.
inline ShiftOut immediate_operand(const Op2& o, bool c) { return {o.imm, o.imm_carry == 2 ? c : o.imm_carry != 0}; }

// In an ARM register-specified shift the PC reads 12 bytes ahead: the shift costs a cycle
// during which the pipeline has moved on.
template <class State> ShiftOut eval_op2(const State& s, const Instr& ins) {
    using O = Ops<State>;
    const Op2& o = ins.op2;
    if (!o.is_reg) return immediate_operand(o, O::c(s));
    const auto type = static_cast<ShiftType>(o.shift);
    if (!o.shift_by_reg) return rules::shift_by_immediate(type, operand_reg(s, o.rm, ins, 0), o.shift_amount, O::c(s));
    const uint32_t extra = ins.thumb ? 0 : 4;
    const uint32_t amount = operand_reg(s, o.shift_amount, ins, extra) & 0xFFu;
    return rules::shift_by_register(type, operand_reg(s, o.rm, ins, extra), amount, O::c(s));
}

// Thumb ADD Rd, PC, #imm works on the word-aligned PC.
template <class State> uint32_t operand1(const State& s, const Instr& ins) {
    if (ins.rn != 15) return s.r[ins.rn];
    if (!ins.thumb) return ins.addr + 8 + (ins.op2.is_reg && ins.op2.shift_by_reg ? 4u : 0u);
    if (shapes::is_arithmetic(ins.op) && !ins.op2.is_reg) return (ins.addr + 4) & ~3u;
    return ins.addr + 4;
}

template <class State> void set_flags(State& s, const AluOut& out) {
    Ops<State>::set_flags_word(s, out.flags);
}

template <class State> void swap_r8_12_banks(State& s, uint8_t old_mode, uint8_t new_mode) {
    uint32_t* out = old_mode == kModeFiq ? s.fiq_r8_r12 : s.user_r8_r12;
    for (int i = 0; i < 5; ++i) out[i] = s.r[8 + i];
    const uint32_t* in = new_mode == kModeFiq ? s.fiq_r8_r12 : s.user_r8_r12;
    for (int i = 0; i < 5; ++i) s.r[8 + i] = in[i];
}

// Moves R13/R14 and R8-R12 from the bank of the current mode to that of the mode in `next`.
template <class State> void switch_mode(State& s, uint32_t next) {
    const uint8_t old_mode = Ops<State>::mode(s);
    const auto new_mode = static_cast<uint8_t>(next & 0x1Fu);
    const uint32_t from = rules::mode_bank(old_mode);
    const uint32_t to = rules::mode_bank(new_mode);
    s.r13_bank[from] = s.r[13];
    s.r14_bank[from] = s.r[14];
    Ops<State>::set_psr(s, next);
    s.r[13] = s.r13_bank[to];
    s.r[14] = s.r14_bank[to];
    swap_r8_12_banks(s, old_mode, new_mode);
}

template <class State> void restore_cpsr_from_spsr(State& s) {
    switch_mode(s, s.spsr[rules::mode_bank(Ops<State>::mode(s))] & kPsrKept);
}

template <class State> void exception_return(State& s, uint32_t new_pc) {
    if (!rules::user_or_system(Ops<State>::mode(s))) restore_cpsr_from_spsr(s);
    s.r[15] = new_pc;
}

template <class State> void write_pc(State& s, uint32_t value) {
    s.r[15] = value & (Ops<State>::thumb(s) ? ~1u : ~3u);
}

// A result written to R15 is a branch: the step reports it instead of advancing past it.
template <class State> void write_reg(State& s, uint8_t r, uint32_t value, Flow& flow) {
    if (r != 15) {
        s.r[r] = value;
        return;
    }
    write_pc(s, value);
    flow = Flow::PcWritten;
}

template <class E> Flow exec_data_processing(E& e) {
    auto& s = e.s;
    using O = Ops<std::remove_reference_t<decltype(s)>>;
    const Instr& ins = e.ins;
    const auto op = static_cast<IrOp>(ins.op);
    const ShiftOut op2 = eval_op2(s, ins);
    const uint32_t a = (op == IrOp::Mov || op == IrOp::Mvn) ? 0 : operand1(s, ins);
    const AluOut out = rules::data_processing(op, a, op2, O::c(s), O::v(s));
    if (shapes::is_compare(ins.op)) {
        // The ARM TSTP/CMPP forms (Rd field 15) copy the SPSR into the CPSR in privileged
        // modes, mode and banks included; in User and System mode they only set the flags.
        if (ins.rd == 15 && !ins.thumb && !rules::user_or_system(O::mode(s)))
            restore_cpsr_from_spsr(s);
        else
            set_flags(s, out);
        return Flow::Next;
    }
    Flow flow = Flow::Next;
    if (ins.set_flags && ins.rd == 15 && !rules::user_or_system(O::mode(s))) {
        exception_return(s, out.value);
        return Flow::ExceptionReturn;
    }
    if (ins.set_flags) set_flags(s, out);
    write_reg(s, ins.rd, out.value, flow);
    return flow;
}

template <class E> [[gnu::always_inline]] inline Flow exec_branch(E& e) {
    auto& s = e.s;
    using O = Ops<std::remove_reference_t<decltype(s)>>;
    const Instr& ins = e.ins;
    switch (static_cast<IrOp>(ins.op)) {
    case IrOp::Bl: s.r[14] = ins.addr + (ins.thumb ? 2 : 4); break;
    case IrOp::BlHi: s.r[14] = ins.target; return Flow::Next;
    case IrOp::BlLo: {
        const uint32_t target = (s.r[14] + ins.imm) & ~1u;
        s.r[14] = (ins.addr + 2) | 1u;
        s.r[15] = target;
        return Flow::PcWritten;
    }
    case IrOp::Bx: {
        // No alignment to 4 when switching to ARM: bit 1 survives.
        const uint32_t value = read_reg(s, ins.rm, ins);
        O::set_thumb(s, (value & 1u) != 0);
        s.r[15] = value & ~1u;
        return Flow::PcWritten;
    }
    default: break;
    }
    s.r[15] = ins.target;
    return Flow::PcWritten;
}

// Misaligned loads follow the ARM7TDMI: words and halfwords rotate, a signed halfword at an
// odd address is the sign-extended byte.
template <class BusT> uint32_t load_value(BusT& bus, IrOp op, uint32_t address) {
    const bool odd = (address & 1u) != 0;
    switch (op) {
    case IrOp::Ldr: return rules::rotate_right(bus.read32(address & ~3u), 8 * (address & 3u));
    case IrOp::Ldrb: return bus.read8(address);
    case IrOp::Ldrh: return odd ? rules::rotate_right(bus.read16(address & ~1u), 8) : bus.read16(address);
    case IrOp::Ldrsb: return decode_bits::sign_extend(bus.read8(address), 8);
    default:  // ldrsh
        return odd ? decode_bits::sign_extend(bus.read8(address), 8)
                   : decode_bits::sign_extend(bus.read16(address), 16);
    }
}

template <class BusT> void store_value(BusT& bus, IrOp op, uint32_t address, uint32_t value) {
    switch (op) {
    case IrOp::Str: bus.write32(address & ~3u, value); break;
    case IrOp::Strh: bus.write16(address & ~1u, static_cast<uint16_t>(value)); break;
    default: bus.write8(address, static_cast<uint8_t>(value)); break;  // strb
    }
}

// Data accesses below the cartridge window stall the prefetch buffer by the bus's rule.
template <class BusT> int stall_of(BusT& bus, const Instr& ins, uint32_t data_address, int busy) {
    return data_address < 0x08000000u ? bus.prefetch_stall(busy, ins.addr, ins.thumb != 0) - busy : 0;
}

template <class E> void charge_stall(E& e, uint32_t data_address, int busy) {
    if (data_address < 0x08000000u) e.stall = stall_of(e.bus, e.ins, data_address, busy);
}

// A single transfer's memory cycles (one non-sequential access) and its prefetch stall, which
// counts one more busy cycle for a load.
struct TransferTiming {
    int mem;
    int stall;
};

template <class BusT> TransferTiming transfer_timing(BusT& bus, const Instr& ins, uint32_t address, bool load) {
    const int mem = bus.access_cycles(address, static_cast<uint8_t>(shapes::access_width(ins.op)), false);
    const int busy = load ? mem + 1 : mem;
    return {mem, stall_of(bus, ins, address, busy)};
}

template <class State> uint32_t transfer_base(const State& s, const Instr& ins) {
    if (ins.mem.rn != 15) return s.r[ins.mem.rn];
    return ins.thumb ? (ins.addr + 4) & ~3u : ins.addr + 8;
}

template <class E> Flow exec_single_transfer(E& e) {
    auto& s = e.s;
    using O = Ops<std::remove_reference_t<decltype(s)>>;
    const Instr& ins = e.ins;
    const MemOperand& m = ins.mem;
    const auto op = static_cast<IrOp>(ins.op);
    const uint32_t base = transfer_base(s, ins);
    const auto shift = static_cast<ShiftType>(m.shift);
    const uint32_t offset =
        m.reg_offset ? rules::shift_by_immediate(shift, s.r[m.rm], m.shift_amount, O::c(s)).value : m.imm;
    const uint32_t moved = m.up ? base + offset : base - offset;
    const uint32_t address = m.pre ? moved : base;
    const bool load = shapes::is_load(ins.op);
    if (e.timed) {
        const TransferTiming t = transfer_timing(e.bus, ins, address, load);
        e.mem = t.mem;
        e.stall = t.stall;
    }
    // Write-back into R15 (ARM7TDMI): a store branches to the written value; a load goes on
    // one instruction past it, so that is a plain register write before the step's advance.
    Flow flow = Flow::Next;
    if (!load) {
        store_value(e.bus, op, address, ins.rd == 15 ? ins.addr + 12 : s.r[ins.rd]);
        if (m.writeback) write_reg(s, m.rn, moved, flow);
        return flow;
    }
    const uint32_t value = load_value(e.bus, op, address);
    if (m.writeback && m.rn != ins.rd) s.r[m.rn] = moved;
    write_reg(s, ins.rd, value, flow);
    return flow;
}

// Registers of the User bank as seen from the current mode (LDM/STM with the S bit).
template <class State> uint32_t& user_reg(State& s, int r) {
    const uint8_t mode = Ops<State>::mode(s);
    if (r >= 8 && r <= 12 && mode == kModeFiq) return s.user_r8_r12[r - 8];
    if (r == 13 && !rules::user_or_system(mode)) return s.r13_bank[0];
    if (r == 14 && !rules::user_or_system(mode)) return s.r14_bank[0];
    return s.r[r];
}

template <class E> void charge_block_word(E& e, uint32_t address, bool first) {
    if (e.timed) e.mem += e.bus.access_cycles(address, 4, !first);
}

// R15 from LDM: with the S bit outside User/System it is an exception return.
template <class State> Flow finish_block_pc(State& s, uint32_t word, bool psr) {
    const uint32_t pc = word & ~1u;
    if (psr && !rules::user_or_system(Ops<State>::mode(s))) {
        exception_return(s, pc);
        return Flow::ExceptionReturn;
    }
    s.r[15] = pc;
    return Flow::PcWritten;
}

// An empty list transfers R15 alone and moves the base by 16 words.
template <class E> Flow exec_empty_block(E& e, uint32_t base) {
    auto& s = e.s;
    const BlockOperand& b = e.ins.block;
    const uint32_t final_base = b.up ? base + 0x40 : base - 0x40;
    const uint32_t address = b.up ? (b.pre ? base + 4 : base) : (b.pre ? final_base : final_base + 4);
    charge_block_word(e, address, true);
    if (e.timed) charge_stall(e, address, b.load ? e.mem + 1 : e.mem);
    if (!b.load) {
        e.bus.write32(address & ~3u, shapes::stm_pc_value(e.ins));
        if (b.writeback) s.r[b.rn] = final_base;
        return Flow::Next;
    }
    const uint32_t word = e.bus.read32(address & ~3u);
    if (b.writeback) s.r[b.rn] = final_base;
    return finish_block_pc(s, word, b.psr);
}

template <class State> uint32_t block_store_value(State& s, const Instr& ins, int r, uint32_t final_base) {
    const BlockOperand& b = ins.block;
    const uint32_t bit = 1u << r;
    const uint32_t lowest = b.rlist & (0u - b.rlist);
    if (r == 15) return shapes::stm_pc_value(ins);
    if (b.writeback && r == b.rn && bit != lowest) return final_base;
    return b.psr ? user_reg(s, r) : s.r[r];
}

// How a block transfer reaches its words: one by one through the bus, unless the bus offers a
// view of the whole block (BusT::block_words (first word, bytes, load)) whose reads and writes
// are what read32 and write32 would make of each word.
template <class BusT> struct WordsThroughBus {
    BusT& bus;
    uint32_t read(uint32_t address) { return bus.read32(address); }
    void write(uint32_t address, uint32_t value) { bus.write32(address, value); }
};

template <class BusT, class = void> inline constexpr bool kHasBlockWords = false;
template <class BusT>
inline constexpr bool
    kHasBlockWords<BusT, std::void_t<decltype(std::declval<BusT&>().block_words(0u, 0u, false))>> = true;

template <class BusT> auto block_words(BusT& bus, uint32_t first_word, uint32_t bytes, bool load) {
    if constexpr (kHasBlockWords<BusT>)
        return bus.block_words(first_word, bytes, load);
    else
        return WordsThroughBus<BusT>{bus};
}

// Whether BusT's access_cycles depends on the address only through its region (address >> 24),
// which BusT says with `static constexpr bool kTimedByRegion = true`.
template <class BusT, class = void> inline constexpr bool kTimedByRegion = false;
template <class BusT> inline constexpr bool kTimedByRegion<BusT, std::enable_if_t<BusT::kTimedByRegion>> = true;

// The memory cycles of a block of `count` words from `first` on, charged at once: a first
// access and sequential ones after it, all in one region. False, and nothing charged, where the
// words are charged one by one: the bus may time each address apart, or the block leaves its region.
template <class E> bool charge_block_at_once(E& e, uint32_t first, uint32_t count) {
    if constexpr (kTimedByRegion<std::remove_reference_t<decltype(e.bus)>>) {
        if (!e.timed) return true;
        if ((first >> 24) != ((first + 4 * (count - 1)) >> 24)) return false;
        e.mem += e.bus.access_cycles(first, 4, false) + static_cast<int>(count - 1) * e.bus.access_cycles(first, 4, true);
        return true;
    } else {
        return false;
    }
}

template <class E> Flow exec_block(E& e) {
    auto& s = e.s;
    const BlockOperand& b = e.ins.block;
    const uint32_t base = s.r[b.rn];
    if (b.rlist == 0) return exec_empty_block(e, base);
    const uint32_t count = shapes::count_registers(b.rlist);
    const uint32_t bytes = 4 * count;
    const uint32_t final_base = b.up ? base + bytes : base - bytes;
    const uint32_t first = b.up ? (b.pre ? base + 4 : base) : (b.pre ? final_base : final_base + 4);
    const bool pc_loaded = b.load && (b.rlist & 0x8000u) != 0;
    const bool user_bank = b.psr && !pc_loaded;
    auto words = block_words(e.bus, first & ~3u, bytes, b.load != 0);
    const bool charged = charge_block_at_once(e, first, count);
    uint32_t address = first;
    uint32_t pc_word = 0;
    for (uint32_t list = b.rlist; list != 0; list &= list - 1) {
        const int r = __builtin_ctz(list);
        if (!charged) charge_block_word(e, address, address == first);
        if (!b.load) {
            words.write(address & ~3u, block_store_value(s, e.ins, r, final_base));
        } else if (r == 15) {
            pc_word = words.read(address & ~3u);
        } else {
            const uint32_t word = words.read(address & ~3u);
            (user_bank ? user_reg(s, r) : s.r[r]) = word;
        }
        address += 4;
    }
    if (e.timed) charge_stall(e, first, b.load ? e.mem + 1 : e.mem);
    const bool base_loaded = b.load && (b.rlist & (1u << b.rn)) != 0;
    if (b.writeback && !base_loaded) s.r[b.rn] = final_base;
    return pc_loaded ? finish_block_pc(s, pc_word, b.psr) : Flow::Next;
}

template <class E> Flow exec_swap(E& e) {
    auto& s = e.s;
    const Instr& ins = e.ins;
    const uint32_t address = s.r[ins.rn];
    const bool byte = static_cast<IrOp>(ins.op) == IrOp::Swpb;
    if (e.timed) {
        const int a = byte ? e.bus.access_cycles(address, 1, false) : e.bus.access_cycles(address & ~3u, 4, false);
        e.mem = 2 * a;
        if (address < 0x08000000u) {
            const uint32_t pc = ins.addr;
            const bool thumb = ins.thumb != 0;
            e.stall = (e.bus.prefetch_stall(a + 1, pc, thumb) - (a + 1)) + (e.bus.prefetch_stall(a, pc, thumb) - a);
        }
    }
    uint32_t value;
    if (byte) {
        value = e.bus.read8(address);
        e.bus.write8(address, static_cast<uint8_t>(s.r[ins.rm]));
    } else {
        const uint32_t word = e.bus.read32(address & ~3u);
        e.bus.write32(address & ~3u, s.r[ins.rm]);
        value = rules::rotate_right(word, 8 * (address & 3u));
    }
    Flow flow = Flow::Next;
    write_reg(s, ins.rd, value, flow);
    return flow;
}

template <class E> void charge_multiply(E& e) {
    const auto op = static_cast<IrOp>(e.ins.op);
    const shapes::MulTiming t = shapes::mul_timing(e.ins.op);
    // Thumb MUL multiplies by its destination register, which the decoder puts in rm.
    const uint32_t operand = (op == IrOp::Mul && e.ins.thumb) ? e.s.r[e.ins.rm] : e.s.r[e.ins.rs];
    e.mem = mul_wait_cycles(operand, t.is_signed, t.extra);
    e.stall = e.bus.prefetch_stall(e.mem, e.ins.addr, e.ins.thumb != 0) - e.mem;
}

inline uint64_t long_product(IrOp op, uint32_t a, uint32_t b) {
    if (op == IrOp::Umull || op == IrOp::Umlal) return uint64_t{a} * b;
    const int64_t product = int64_t{static_cast<int32_t>(a)} * static_cast<int32_t>(b);
    return static_cast<uint64_t>(product);
}

// The multiplier's result never reaches R15 on the ARM7TDMI: the write is dropped.
template <class State> void write_product(State& s, uint8_t r, uint32_t value) {
    if (r != 15) s.r[r] = value;
}

template <class E> Flow exec_multiply(E& e) {
    auto& s = e.s;
    using O = Ops<std::remove_reference_t<decltype(s)>>;
    const Instr& ins = e.ins;
    const auto op = static_cast<IrOp>(ins.op);
    if (e.timed) charge_multiply(e);
    if (op == IrOp::Mul || op == IrOp::Mla) {
        uint32_t value = s.r[ins.rm] * s.r[ins.rs];
        if (op == IrOp::Mla) value += s.r[ins.rn];
        if (ins.set_flags) O::set_nz(s, rules::negative(value), value == 0);
        write_product(s, ins.rd, value);
        return Flow::Next;
    }
    uint64_t value = long_product(op, s.r[ins.rm], s.r[ins.rs]);
    if (op == IrOp::Umlal || op == IrOp::Smlal) value += (uint64_t{s.r[ins.rd]} << 32) | s.r[ins.rn];
    if (ins.set_flags) O::set_nz(s, rules::negative64(value), value == 0);
    write_product(s, ins.rn, static_cast<uint32_t>(value));
    write_product(s, ins.rd, static_cast<uint32_t>(value >> 32));
    return Flow::Next;
}

template <class E> Flow exec_mrs(E& e) {
    auto& s = e.s;
    using O = Ops<std::remove_reference_t<decltype(s)>>;
    const uint32_t value = e.ins.use_spsr ? s.spsr[rules::mode_bank(O::mode(s))] : O::psr(s);
    Flow flow = Flow::Next;
    write_reg(s, e.ins.rd, value, flow);
    return flow;
}

template <class E> Flow exec_msr(E& e) {
    auto& s = e.s;
    using O = Ops<std::remove_reference_t<decltype(s)>>;
    const Instr& ins = e.ins;
    const uint32_t value = ins.op2.is_reg ? s.r[ins.op2.rm] : ins.op2.imm;
    uint32_t mask = rules::psr_field_mask(ins.psr_mask);
    const uint8_t mode = O::mode(s);
    if (ins.use_spsr) {
        // Slot 0 belongs to no exception mode: User, System and unlisted modes leave it as it is.
        const uint32_t bank = rules::mode_bank(mode);
        if (bank != 0) s.spsr[bank] = (value & mask) | (s.spsr[bank] & ~mask);
        return Flow::Next;
    }
    if (mode == kModeUser) mask &= 0xFF000000u;
    const uint32_t next = ((O::psr(s) & ~mask) | (value & mask)) & kPsrKept;
    const auto next_mode = static_cast<uint8_t>(next & 0x1Fu);
    if (next_mode != mode && rules::mode_bank(next_mode) != rules::mode_bank(mode))
        switch_mode(s, next);
    else
        O::set_psr(s, next);
    return Flow::Next;
}

constexpr uint64_t op_bit(IrOp op) { return uint64_t{1} << static_cast<uint16_t>(op); }

// Every operation up to MSR except UND and BLX (ARMv5).
inline constexpr uint64_t kSupportedOps =
    ((op_bit(IrOp::Msr) << 1) - 1) & ~op_bit(IrOp::Und) & ~op_bit(IrOp::Blx);
static_assert(static_cast<uint16_t>(IrOp::Msr) < 63, "the operations fit one mask");

constexpr bool is_supported(uint16_t op) { return op < 64 && ((kSupportedOps >> op) & 1u) != 0; }

template <class E> Flow execute(E& e) {
    const uint16_t op = e.ins.op;
    if (shapes::is_alu(op)) return exec_data_processing(e);
    if (shapes::is_branch_op(op)) return exec_branch(e);
    if (shapes::is_single_transfer(op)) return exec_single_transfer(e);
    if (shapes::is_block_transfer(op)) return exec_block(e);
    if (shapes::is_swap(op)) return exec_swap(e);
    if (shapes::is_multiply(op)) return exec_multiply(e);
    if (op == static_cast<uint16_t>(IrOp::Mrs)) return exec_mrs(e);
    if (op == static_cast<uint16_t>(IrOp::Msr)) return exec_msr(e);
    return Flow::Swi;
}

// The wait of the fetch an instruction is charged, taken before it runs: a write to WAITCNT
// changes the waits from the next fetch on. Only supported operations get here, so the op
// indexes the table directly (the row that next_fetch_nonsequential reads).
template <class BusT> [[gnu::always_inline]] inline int fetch_wait(BusT& bus, const Instr& ins) {
    return bus.code_wait(ins.addr, ins.thumb != 0, !kOpInfo[ins.op].nonsequential_after);
}

// The cycles of an instruction that leaves R15 to advance, with `in_flight` memory and prefetch
// cycles and the wait of its fetch.
[[gnu::always_inline]] inline int straight_cycles(const Instr& ins, int in_flight, int wait) {
    int total = kOpInfo[ins.op].cycle_base + in_flight + wait;
    if (ins.op2.is_reg && ins.op2.shift_by_reg) total += 1;
    return total;
}

template <class E> [[gnu::always_inline]] inline uint32_t total_cycles(const E& e, Flow flow, int wait) {
    using O = Ops<std::remove_const_t<std::remove_reference_t<decltype(e.s)>>>;
    const bool pc_written = flow == Flow::PcWritten || flow == Flow::ExceptionReturn;
    int total = straight_cycles(e.ins, e.mem + e.stall, wait);
    if (!pc_written) return static_cast<uint32_t>(total);
    const Instr& ins = e.ins;
    if (!shapes::is_branch_op(ins.op)) total += 2;
    const uint32_t pc = e.s.r[15];
    const bool thumb = O::thumb(e.s);
    total += e.bus.code_wait(pc, thumb, false) + e.bus.code_wait(pc, thumb, true);
    return static_cast<uint32_t>(total);
}

template <class State> void enter_exception(State& s, uint8_t mode, uint32_t lr, uint32_t vector) {
    using O = Ops<State>;
    const uint32_t to = rules::mode_bank(mode);
    const uint32_t from = rules::mode_bank(O::mode(s));
    const uint32_t old = O::psr(s);
    s.spsr[to] = old;
    s.r13_bank[from] = s.r[13];
    s.r14_bank[from] = s.r[14];
    s.r[13] = s.r13_bank[to];
    s.r[14] = lr;
    O::set_psr(s, (old & ~0x3Fu) | 0x80u | mode);  // I set, ARM state
    s.r[15] = vector;
}

// The branches that ARMv4T runs (all but BLX), which step_supported<true> runs with no dispatch
// on the operation.
constexpr bool is_plain_branch(const Instr& ins) {
    return !ins.is_undefined && shapes::is_branch_op(ins.op) && ins.op != shapes::op_code(IrOp::Blx);
}

// step for a supported, defined instruction whose condition holds. `Branch`: it is a plain
// branch, which runs with no dispatch on its operation.
template <bool Branch = false, class State, class BusT>
[[gnu::always_inline]] inline int step_supported(State& s, BusT& bus, const Instr& ins, uint32_t* cycles) {
    const int wait = cycles ? fetch_wait(bus, ins) : 0;
    Exec<State, BusT> e{s, bus, ins, cycles != nullptr};
    const Flow flow = Branch ? exec_branch(e) : execute(e);
    if (cycles) *cycles = total_cycles(e, flow, wait);
    switch (flow) {
    case Flow::Next: s.r[15] += ins.thumb ? 2 : 4; return Interpreter::kExecuted;
    case Flow::PcWritten: return Interpreter::kPcWritten;
    case Flow::ExceptionReturn: return Interpreter::kExceptionReturn;
    default: return Interpreter::kSwi;
    }
}

// Same contract as Interpreter::step.
template <class State, class BusT>
[[gnu::always_inline]] inline int step(State& s, BusT& bus, const Instr& ins, uint32_t* cycles) {
    const uint32_t size = ins.thumb ? 2 : 4;
    if (!holds(s, ins.cond)) {
        if (cycles) *cycles = static_cast<uint32_t>(1 + bus.code_wait(ins.addr, ins.thumb != 0, true));
        s.r[15] += size;
        return Interpreter::kExecuted;
    }
    if (ins.is_undefined || !is_supported(ins.op)) {
        if (cycles) *cycles = 1;
        return ins.is_undefined ? Interpreter::kUndefined : Interpreter::kUnsupported;
    }
    return step_supported(s, bus, ins, cycles);
}

// Flags as decoded fields.
template <> struct Ops<CPUState> {
    static bool c(const CPUState& s) { return s.cpsr.c; }
    static bool v(const CPUState& s) { return s.cpsr.v; }
    static uint32_t nzcv(const CPUState& s) {
        const CPSR& p = s.cpsr;
        return (p.n ? 8u : 0u) | (p.z ? 4u : 0u) | (p.c ? 2u : 0u) | (p.v ? 1u : 0u);
    }
    static void set_nz(CPUState& s, bool n, bool z) {
        s.cpsr.n = n;
        s.cpsr.z = z;
    }
    static void set_nzcv(CPUState& s, bool n, bool z, bool c, bool v) {
        set_nz(s, n, z);
        s.cpsr.c = c;
        s.cpsr.v = v;
    }
    static void set_flags_word(CPUState& s, uint32_t word) {
        set_nzcv(s, word & rules::kFlagN, word & rules::kFlagZ, word & rules::kFlagC, word & rules::kFlagV);
    }
    static uint8_t mode(const CPUState& s) { return s.cpsr.mode; }
    static bool thumb(const CPUState& s) { return s.cpsr.t; }
    static void set_thumb(CPUState& s, bool t) { s.cpsr.t = s.thumb = t; }
    static uint32_t psr(const CPUState& s) { return s.cpsr.pack(); }
    static void set_psr(CPUState& s, uint32_t word) {
        s.cpsr = CPSR::unpack(word);
        s.thumb = s.cpsr.t;
    }
};

// Flags as the architectural word, for a record laid out like CPUState with `uint32_t cpsr`.
// Every write keeps only the bits that CPSR fields hold, as a round trip through CPUState does.
template <class Record> struct PackedOps {
    static bool c(const Record& s) { return (s.cpsr & rules::kFlagC) != 0; }
    static bool v(const Record& s) { return (s.cpsr & rules::kFlagV) != 0; }
    static uint32_t nzcv(const Record& s) { return s.cpsr >> 28; }
    static void set_nz(Record& s, bool n, bool z) {
        s.cpsr = rules::with_flags(s.cpsr, rules::flag_bits(n, z, false, false), rules::kFlagsNz);
    }
    static void set_nzcv(Record& s, bool n, bool z, bool c, bool v) {
        s.cpsr = rules::with_flags(s.cpsr, rules::flag_bits(n, z, c, v), rules::kFlagsNzcv);
    }
    static void set_flags_word(Record& s, uint32_t word) { s.cpsr = rules::with_flags(s.cpsr, word, rules::kFlagsNzcv); }
    static uint8_t mode(const Record& s) { return static_cast<uint8_t>(s.cpsr & 0x1Fu); }
    static bool thumb(const Record& s) { return (s.cpsr & 0x20u) != 0; }
    static void set_thumb(Record& s, bool t) { s.cpsr = (s.cpsr & ~0x20u) | (t ? 0x20u : 0u); }
    static uint32_t psr(const Record& s) { return s.cpsr & kPsrKept; }
    static void set_psr(Record& s, uint32_t word) { s.cpsr = word & kPsrKept; }
};

}  // namespace armv4t::core
