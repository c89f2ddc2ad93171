#include "armv4t/interpreter.h"

#include "armv4t/ir_ops.h"

namespace armv4t {

namespace {

// Bank index by mode - 0x11 (FIQ, IRQ, SVC, -, -, -, ABT, -, -, -, UND).
constexpr int kBankByMode[11] = {1, 2, 3, 0, 0, 0, 4, 0, 0, 0, 5};

enum class Flow { Next, PcWritten, ExceptionReturn, Swi };

struct ShiftOut {
    uint32_t value;
    bool carry;
};

// One instruction in flight: the class executors add their memory cycles and prefetch
// adjustment here when the caller asked for timing.
struct Exec {
    CPUState& s;
    Bus& bus;
    const Instr& ins;
    bool timed;
    int mem = 0;
    int stall = 0;
};

constexpr bool op_in(uint16_t op, IrOp first, IrOp last) {
    return op >= static_cast<uint16_t>(first) && op <= static_cast<uint16_t>(last);
}

constexpr uint32_t rotr(uint32_t value, uint32_t amount) {
    amount &= 31;
    return amount == 0 ? value : (value >> amount) | (value << (32 - amount));
}

constexpr uint32_t sign_extend8(uint32_t value) { return ((value & 0xFFu) ^ 0x80u) - 0x80u; }
constexpr uint32_t sign_extend16(uint32_t value) { return ((value & 0xFFFFu) ^ 0x8000u) - 0x8000u; }

constexpr uint32_t count_bits16(uint16_t list) {
    uint32_t n = 0;
    for (uint32_t b = list; b != 0; b &= b - 1) ++n;
    return n;
}

ShiftOut shift_lsl(uint32_t value, uint32_t amount, bool carry_in) {
    if (amount == 0) return {value, carry_in};
    if (amount < 32) return {value << amount, ((value >> (32 - amount)) & 1u) != 0};
    if (amount == 32) return {0, (value & 1u) != 0};
    return {0, false};
}

ShiftOut shift_lsr(uint32_t value, uint32_t amount) {
    if (amount < 32) return {value >> amount, ((value >> (amount - 1)) & 1u) != 0};
    if (amount == 32) return {0, (value >> 31) != 0};
    return {0, false};
}

ShiftOut shift_asr(uint32_t value, uint32_t amount) {
    const bool negative = (value >> 31) != 0;
    if (amount >= 32) return {negative ? 0xFFFFFFFFu : 0u, negative};
    const uint32_t fill = negative ? ~(0xFFFFFFFFu >> amount) : 0u;
    return {(value >> amount) | fill, ((value >> (amount - 1)) & 1u) != 0};
}

// The barrel shifter. `immediate` marks an amount taken from the instruction, where LSR #0
// and ASR #0 encode a shift by 32; an amount of 0 from a register leaves value and C alone.
ShiftOut do_shift(uint32_t value, ShiftType type, uint32_t amount, bool immediate, bool carry_in) {
    if (type == ShiftType::Rrx) return {(carry_in ? 0x80000000u : 0u) | (value >> 1), (value & 1u) != 0};
    if (amount == 0) {
        if (!immediate || type == ShiftType::Lsl || type == ShiftType::Ror) return {value, carry_in};
        amount = 32;
    }
    switch (type) {
    case ShiftType::Lsl: return shift_lsl(value, amount, carry_in);
    case ShiftType::Lsr: return shift_lsr(value, amount);
    case ShiftType::Asr: return shift_asr(value, amount);
    default: {
        const uint32_t result = rotr(value, amount);
        return {result, (result >> 31) != 0};
    }
    }
}

// A register as an operand read one fetch later than usual (`extra` bytes past read_reg).
uint32_t operand_reg(const CPUState& s, uint8_t r, const Instr& ins, uint32_t extra) {
    return r == 15 ? Interpreter::read_reg(s, 15, ins) + extra : s.r[r];
}

// In an ARM register-specified shift the PC reads 12 bytes ahead: the shift costs a cycle
// during which the pipeline has moved on.
ShiftOut eval_op2(const CPUState& s, const Instr& ins) {
    const Op2& o = ins.op2;
    if (!o.is_reg) return {o.imm, o.imm_carry == 2 ? s.cpsr.c : o.imm_carry != 0};
    const auto type = static_cast<ShiftType>(o.shift);
    if (!o.shift_by_reg) return do_shift(operand_reg(s, o.rm, ins, 0), type, o.shift_amount, true, s.cpsr.c);
    const uint32_t extra = ins.thumb ? 0 : 4;
    const uint32_t amount = operand_reg(s, o.shift_amount, ins, extra) & 0xFFu;
    return do_shift(operand_reg(s, o.rm, ins, extra), type, amount, false, s.cpsr.c);
}

bool is_arithmetic(uint16_t op) {
    return op_in(op, IrOp::Sub, IrOp::Rsc) || op == static_cast<uint16_t>(IrOp::Cmp) ||
           op == static_cast<uint16_t>(IrOp::Cmn);
}

bool is_test(uint16_t op) { return op_in(op, IrOp::Tst, IrOp::Cmn); }

// Thumb ADD Rd, PC, #imm works on the word-aligned PC.
uint32_t operand1(const CPUState& s, const Instr& ins) {
    if (ins.rn != 15) return s.r[ins.rn];
    if (!ins.thumb) return ins.addr + 8 + (ins.op2.is_reg && ins.op2.shift_by_reg ? 4u : 0u);
    if (is_arithmetic(ins.op) && !ins.op2.is_reg) return (ins.addr + 4) & ~3u;
    return ins.addr + 4;
}

struct AluOut {
    uint32_t value;
    bool c;
    bool v;
};

AluOut add_with_carry(uint32_t a, uint32_t b, bool carry_in) {
    const uint64_t sum = uint64_t{a} + b + (carry_in ? 1u : 0u);
    const auto value = static_cast<uint32_t>(sum);
    return {value, (sum >> 32) != 0, ((~(a ^ b) & (a ^ value)) >> 31) != 0};
}

AluOut alu(IrOp op, uint32_t a, ShiftOut b, const CPSR& cpsr) {
    switch (op) {
    case IrOp::And: case IrOp::Tst: return {a & b.value, b.carry, cpsr.v};
    case IrOp::Eor: case IrOp::Teq: return {a ^ b.value, b.carry, cpsr.v};
    case IrOp::Sub: case IrOp::Cmp: return add_with_carry(a, ~b.value, true);
    case IrOp::Rsb: return add_with_carry(b.value, ~a, true);
    case IrOp::Add: case IrOp::Cmn: return add_with_carry(a, b.value, false);
    case IrOp::Adc: return add_with_carry(a, b.value, cpsr.c);
    case IrOp::Sbc: return add_with_carry(a, ~b.value, cpsr.c);
    case IrOp::Rsc: return add_with_carry(b.value, ~a, cpsr.c);
    case IrOp::Orr: return {a | b.value, b.carry, cpsr.v};
    case IrOp::Mov: return {b.value, b.carry, cpsr.v};
    case IrOp::Bic: return {a & ~b.value, b.carry, cpsr.v};
    default: return {~b.value, b.carry, cpsr.v};  // mvn
    }
}

void set_nz(CPSR& cpsr, uint32_t value) {
    cpsr.n = (value >> 31) != 0;
    cpsr.z = value == 0;
}

void set_flags(CPSR& cpsr, const AluOut& out) {
    set_nz(cpsr, out.value);
    cpsr.c = out.c;
    cpsr.v = out.v;
}

void swap_r8_12_banks(CPUState& s, uint8_t old_mode, uint8_t new_mode) {
    uint32_t* out = old_mode == kModeFiq ? s.fiq_r8_r12 : s.user_r8_r12;
    for (int i = 0; i < 5; ++i) out[i] = s.r[8 + i];
    const uint32_t* in = new_mode == kModeFiq ? s.fiq_r8_r12 : s.user_r8_r12;
    for (int i = 0; i < 5; ++i) s.r[8 + i] = in[i];
}

// Moves R13/R14 and R8-R12 from the bank of the current mode to that of `next`.
void switch_mode(CPUState& s, const CPSR& next) {
    const uint8_t old_mode = s.cpsr.mode;
    const int from = bank_index(old_mode);
    const int to = bank_index(next.mode);
    s.r13_bank[from] = s.r[13];
    s.r14_bank[from] = s.r[14];
    s.cpsr = next;
    s.thumb = next.t;
    s.r[13] = s.r13_bank[to];
    s.r[14] = s.r14_bank[to];
    swap_r8_12_banks(s, old_mode, next.mode);
}

void restore_cpsr_from_spsr(CPUState& s) { switch_mode(s, CPSR::unpack(s.spsr[bank_index(s.cpsr.mode)])); }

void exception_return(CPUState& s, uint32_t new_pc) {
    if (!is_user_or_system(s.cpsr.mode)) restore_cpsr_from_spsr(s);
    s.r[15] = new_pc;
}

void write_pc(CPUState& s, uint32_t value) { s.r[15] = value & (s.thumb ? ~1u : ~3u); }

// A result written to R15 is a branch: the step reports it instead of advancing past it.
void write_reg(CPUState& s, uint8_t r, uint32_t value, Flow& flow) {
    if (r != 15) {
        s.r[r] = value;
        return;
    }
    write_pc(s, value);
    flow = Flow::PcWritten;
}

Flow exec_data_processing(Exec& e) {
    CPUState& s = e.s;
    const Instr& ins = e.ins;
    const auto op = static_cast<IrOp>(ins.op);
    const ShiftOut op2 = eval_op2(s, ins);
    const uint32_t a = (op == IrOp::Mov || op == IrOp::Mvn) ? 0 : operand1(s, ins);
    const AluOut out = alu(op, a, op2, s.cpsr);
    const bool privileged = !is_user_or_system(s.cpsr.mode);
    if (is_test(ins.op)) {
        // The ARM TSTP/CMPP forms (Rd field 15) copy the SPSR into the CPSR in privileged
        // modes, mode and banks included; in User and System mode they only set the flags.
        if (ins.rd == 15 && !ins.thumb && privileged)
            restore_cpsr_from_spsr(s);
        else
            set_flags(s.cpsr, out);
        return Flow::Next;
    }
    Flow flow = Flow::Next;
    if (ins.set_flags && ins.rd == 15 && privileged) {
        exception_return(s, out.value);
        return Flow::ExceptionReturn;
    }
    if (ins.set_flags) set_flags(s.cpsr, out);
    write_reg(s, ins.rd, out.value, flow);
    return flow;
}

Flow exec_branch(Exec& e) {
    CPUState& s = e.s;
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
        const uint32_t value = Interpreter::read_reg(s, ins.rm, ins);
        s.cpsr.t = s.thumb = (value & 1u) != 0;
        s.r[15] = value & ~1u;
        return Flow::PcWritten;
    }
    default: break;
    }
    s.r[15] = ins.target;
    return Flow::PcWritten;
}

int access_width(IrOp op) {
    switch (op) {
    case IrOp::Ldr: case IrOp::Str: return 4;
    case IrOp::Ldrh: case IrOp::Strh: case IrOp::Ldrsh: return 2;
    default: return 1;
    }
}

bool is_single_load(IrOp op) {
    return op == IrOp::Ldr || op == IrOp::Ldrb || op == IrOp::Ldrh || op == IrOp::Ldrsb || op == IrOp::Ldrsh;
}

// Misaligned loads follow the ARM7TDMI: words and halfwords rotate, a signed halfword at an
// odd address is the sign-extended byte.
uint32_t load_value(Bus& bus, IrOp op, uint32_t address) {
    const bool odd = (address & 1u) != 0;
    switch (op) {
    case IrOp::Ldr: return rotr(bus.read32(address & ~3u), 8 * (address & 3u));
    case IrOp::Ldrb: return bus.read8(address);
    case IrOp::Ldrh: return odd ? rotr(bus.read16(address & ~1u), 8) : bus.read16(address);
    case IrOp::Ldrsb: return sign_extend8(bus.read8(address));
    default: return odd ? sign_extend8(bus.read8(address)) : sign_extend16(bus.read16(address));  // ldrsh
    }
}

void store_value(Bus& bus, IrOp op, uint32_t address, uint32_t value) {
    switch (op) {
    case IrOp::Str: bus.write32(address & ~3u, value); break;
    case IrOp::Strh: bus.write16(address & ~1u, static_cast<uint16_t>(value)); break;
    default: bus.write8(address, static_cast<uint8_t>(value)); break;  // strb
    }
}

// Data accesses below the cartridge window stall the prefetch buffer by the bus's rule.
void charge_stall(Exec& e, uint32_t data_address, int busy) {
    if (data_address < 0x08000000u) e.stall = e.bus.prefetch_stall(busy, e.ins.addr, e.ins.thumb != 0) - busy;
}

uint32_t transfer_base(const CPUState& s, const Instr& ins) {
    if (ins.mem.rn != 15) return s.r[ins.mem.rn];
    return ins.thumb ? (ins.addr + 4) & ~3u : ins.addr + 8;
}

Flow exec_single_transfer(Exec& e) {
    CPUState& s = e.s;
    const Instr& ins = e.ins;
    const MemOperand& m = ins.mem;
    const auto op = static_cast<IrOp>(ins.op);
    const uint32_t base = transfer_base(s, ins);
    const uint32_t offset =
        m.reg_offset ? do_shift(s.r[m.rm], static_cast<ShiftType>(m.shift), m.shift_amount, true, s.cpsr.c).value
                     : m.imm;
    const uint32_t moved = m.up ? base + offset : base - offset;
    const uint32_t address = m.pre ? moved : base;
    const bool load = is_single_load(op);
    if (e.timed) {
        e.mem = e.bus.access_cycles(address, static_cast<uint8_t>(access_width(op)), false);
        charge_stall(e, address, load ? e.mem + 1 : e.mem);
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
uint32_t& user_reg(CPUState& s, int r) {
    if (r >= 8 && r <= 12 && s.cpsr.mode == kModeFiq) return s.user_r8_r12[r - 8];
    if (r == 13 && !is_user_or_system(s.cpsr.mode)) return s.r13_bank[0];
    if (r == 14 && !is_user_or_system(s.cpsr.mode)) return s.r14_bank[0];
    return s.r[r];
}

void charge_block_word(Exec& e, uint32_t address, bool first) {
    if (e.timed) e.mem += e.bus.access_cycles(address, 4, !first);
}

// R15 from LDM: with the S bit outside User/System it is an exception return.
Flow finish_block_pc(CPUState& s, uint32_t word, bool psr) {
    const uint32_t pc = word & ~1u;
    if (psr && !is_user_or_system(s.cpsr.mode)) {
        exception_return(s, pc);
        return Flow::ExceptionReturn;
    }
    s.r[15] = pc;
    return Flow::PcWritten;
}

// An empty list transfers R15 alone and moves the base by 16 words.
Flow exec_empty_block(Exec& e, uint32_t base) {
    CPUState& s = e.s;
    const BlockOperand& b = e.ins.block;
    const uint32_t final_base = b.up ? base + 0x40 : base - 0x40;
    const uint32_t address = b.up ? (b.pre ? base + 4 : base) : (b.pre ? final_base : final_base + 4);
    charge_block_word(e, address, true);
    if (e.timed) charge_stall(e, address, b.load ? e.mem + 1 : e.mem);
    if (!b.load) {
        e.bus.write32(address & ~3u, stm_pc_store_value(s, e.ins));
        if (b.writeback) s.r[b.rn] = final_base;
        return Flow::Next;
    }
    const uint32_t word = e.bus.read32(address & ~3u);
    if (b.writeback) s.r[b.rn] = final_base;
    return finish_block_pc(s, word, b.psr);
}

uint32_t block_store_value(CPUState& s, const Instr& ins, int r, uint32_t final_base) {
    const BlockOperand& b = ins.block;
    const uint32_t bit = 1u << r;
    const uint32_t lowest = b.rlist & (0u - b.rlist);
    if (r == 15) return stm_pc_store_value(s, ins);
    if (b.writeback && r == b.rn && bit != lowest) return final_base;
    return b.psr ? user_reg(s, r) : s.r[r];
}

Flow exec_block(Exec& e) {
    CPUState& s = e.s;
    const BlockOperand& b = e.ins.block;
    const uint32_t base = s.r[b.rn];
    if (b.rlist == 0) return exec_empty_block(e, base);
    const uint32_t bytes = 4 * count_bits16(b.rlist);
    const uint32_t final_base = b.up ? base + bytes : base - bytes;
    const uint32_t first = b.up ? (b.pre ? base + 4 : base) : (b.pre ? final_base : final_base + 4);
    const bool pc_loaded = b.load && (b.rlist & 0x8000u) != 0;
    const bool user_bank = b.psr && !pc_loaded;
    uint32_t address = first;
    uint32_t pc_word = 0;
    for (int r = 0; r < 16; ++r) {
        if ((b.rlist & (1u << r)) == 0) continue;
        charge_block_word(e, address, address == first);
        if (!b.load) {
            e.bus.write32(address & ~3u, block_store_value(s, e.ins, r, final_base));
        } else if (r == 15) {
            pc_word = e.bus.read32(address & ~3u);
        } else {
            const uint32_t word = e.bus.read32(address & ~3u);
            (user_bank ? user_reg(s, r) : s.r[r]) = word;
        }
        address += 4;
    }
    if (e.timed) charge_stall(e, first, b.load ? e.mem + 1 : e.mem);
    const bool base_loaded = b.load && (b.rlist & (1u << b.rn)) != 0;
    if (b.writeback && !base_loaded) s.r[b.rn] = final_base;
    return pc_loaded ? finish_block_pc(s, pc_word, b.psr) : Flow::Next;
}

Flow exec_swap(Exec& e) {
    CPUState& s = e.s;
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
        value = rotr(word, 8 * (address & 3u));
    }
    Flow flow = Flow::Next;
    write_reg(s, ins.rd, value, flow);
    return flow;
}

struct MulTiming {
    bool is_signed;
    uint32_t extra;
};

MulTiming mul_timing(IrOp op) {
    switch (op) {
    case IrOp::Mul: return {true, 0};
    case IrOp::Mla: return {true, 1};
    case IrOp::Umull: return {false, 1};
    case IrOp::Umlal: return {false, 2};
    case IrOp::Smull: return {true, 1};
    default: return {true, 2};  // smlal
    }
}

void charge_multiply(Exec& e) {
    const auto op = static_cast<IrOp>(e.ins.op);
    const MulTiming t = mul_timing(op);
    // Thumb MUL multiplies by its destination register, which the decoder puts in rm.
    const uint32_t operand = (op == IrOp::Mul && e.ins.thumb) ? e.s.r[e.ins.rm] : e.s.r[e.ins.rs];
    e.mem = mul_wait_cycles(operand, t.is_signed, t.extra);
    e.stall = e.bus.prefetch_stall(e.mem, e.ins.addr, e.ins.thumb != 0) - e.mem;
}

uint64_t long_product(IrOp op, uint32_t a, uint32_t b) {
    if (op == IrOp::Umull || op == IrOp::Umlal) return uint64_t{a} * b;
    const int64_t product = int64_t{static_cast<int32_t>(a)} * static_cast<int32_t>(b);
    return static_cast<uint64_t>(product);
}

// The multiplier's result never reaches R15 on the ARM7TDMI: the write is dropped.
void write_product(CPUState& s, uint8_t r, uint32_t value) {
    if (r != 15) s.r[r] = value;
}

Flow exec_multiply(Exec& e) {
    CPUState& s = e.s;
    const Instr& ins = e.ins;
    const auto op = static_cast<IrOp>(ins.op);
    if (e.timed) charge_multiply(e);
    if (op == IrOp::Mul || op == IrOp::Mla) {
        uint32_t value = s.r[ins.rm] * s.r[ins.rs];
        if (op == IrOp::Mla) value += s.r[ins.rn];
        if (ins.set_flags) set_nz(s.cpsr, value);
        write_product(s, ins.rd, value);
        return Flow::Next;
    }
    uint64_t value = long_product(op, s.r[ins.rm], s.r[ins.rs]);
    if (op == IrOp::Umlal || op == IrOp::Smlal) value += (uint64_t{s.r[ins.rd]} << 32) | s.r[ins.rn];
    if (ins.set_flags) {
        s.cpsr.n = (value >> 63) != 0;
        s.cpsr.z = value == 0;
    }
    write_product(s, ins.rn, static_cast<uint32_t>(value));
    write_product(s, ins.rd, static_cast<uint32_t>(value >> 32));
    return Flow::Next;
}

uint32_t psr_byte_mask(uint8_t fields) {
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        if (fields & (1u << i)) mask |= 0xFFu << (8 * i);
    }
    return mask;
}

Flow exec_mrs(Exec& e) {
    CPUState& s = e.s;
    const uint32_t value = e.ins.use_spsr ? s.spsr[bank_index(s.cpsr.mode)] : s.cpsr.pack();
    Flow flow = Flow::Next;
    write_reg(s, e.ins.rd, value, flow);
    return flow;
}

Flow exec_msr(Exec& e) {
    CPUState& s = e.s;
    const Instr& ins = e.ins;
    const uint32_t value = ins.op2.is_reg ? s.r[ins.op2.rm] : ins.op2.imm;
    uint32_t mask = psr_byte_mask(ins.psr_mask);
    if (ins.use_spsr) {
        // User and System mode reach slot 0, which MRS SPSR reads back there.
        uint32_t& spsr = s.spsr[bank_index(s.cpsr.mode)];
        spsr = (value & mask) | (spsr & ~mask);
        return Flow::Next;
    }
    if (s.cpsr.mode == kModeUser) mask &= 0xFF000000u;
    const CPSR next = CPSR::unpack((s.cpsr.pack() & ~mask) | (value & mask));
    if (next.mode != s.cpsr.mode && bank_index(next.mode) != bank_index(s.cpsr.mode)) {
        switch_mode(s, next);
    } else {
        s.cpsr = next;
        s.thumb = next.t;
    }
    return Flow::Next;
}

bool is_supported(uint16_t op) {
    return op != static_cast<uint16_t>(IrOp::Und) && op != static_cast<uint16_t>(IrOp::Blx) &&
           op <= static_cast<uint16_t>(IrOp::Msr);
}

Flow execute(Exec& e) {
    const uint16_t op = e.ins.op;
    if (op_in(op, IrOp::And, IrOp::Mvn)) return exec_data_processing(e);
    if (op_in(op, IrOp::B, IrOp::BlLo)) return exec_branch(e);
    if (op_in(op, IrOp::Ldr, IrOp::Ldrsh)) return exec_single_transfer(e);
    if (op_in(op, IrOp::Ldm, IrOp::Stm)) return exec_block(e);
    if (op_in(op, IrOp::Swp, IrOp::Swpb)) return exec_swap(e);
    if (op_in(op, IrOp::Mul, IrOp::Smlal)) return exec_multiply(e);
    if (op == static_cast<uint16_t>(IrOp::Mrs)) return exec_mrs(e);
    if (op == static_cast<uint16_t>(IrOp::Msr)) return exec_msr(e);
    return Flow::Swi;
}

bool is_branch_op(uint16_t op) { return op_in(op, IrOp::B, IrOp::BlLo); }

uint32_t total_cycles(const Exec& e, Flow flow) {
    const Instr& ins = e.ins;
    const bool pc_written = flow == Flow::PcWritten || flow == Flow::ExceptionReturn;
    // The table row itself, as instr_cycle_base and next_fetch_nonsequential read it.
    const OpInfo* info = op_info(ins.op);
    int total = (info ? info->cycle_base : 1) + e.mem;
    if (ins.op2.is_reg && ins.op2.shift_by_reg) total += 1;
    if (pc_written && !is_branch_op(ins.op)) total += 2;
    total += e.bus.code_wait(ins.addr, ins.thumb != 0, !(info && info->nonsequential_after));
    if (pc_written) {
        const uint32_t pc = e.s.r[15];
        total += e.bus.code_wait(pc, e.s.cpsr.t, false) + e.bus.code_wait(pc, e.s.cpsr.t, true);
    }
    return static_cast<uint32_t>(total + e.stall);
}

void enter_exception(CPUState& s, uint8_t mode, uint32_t lr, uint32_t vector) {
    const int to = bank_index(mode);
    const int from = bank_index(s.cpsr.mode);
    s.spsr[to] = s.cpsr.pack();
    s.r13_bank[from] = s.r[13];
    s.r14_bank[from] = s.r[14];
    s.r[13] = s.r13_bank[to];
    s.r[14] = lr;
    s.cpsr.mode = mode;
    s.cpsr.i = true;
    s.cpsr.t = s.thumb = false;
    s.r[15] = vector;
}

// Inline in the step, which asks it for every instruction.
inline bool holds(Cond cond, const CPSR& p) {
    switch (cond) {
    case Cond::Eq: return p.z;
    case Cond::Ne: return !p.z;
    case Cond::Cs: return p.c;
    case Cond::Cc: return !p.c;
    case Cond::Mi: return p.n;
    case Cond::Pl: return !p.n;
    case Cond::Vs: return p.v;
    case Cond::Vc: return !p.v;
    case Cond::Hi: return p.c && !p.z;
    case Cond::Ls: return !p.c || p.z;
    case Cond::Ge: return p.n == p.v;
    case Cond::Lt: return p.n != p.v;
    case Cond::Gt: return !p.z && p.n == p.v;
    case Cond::Le: return p.z || p.n != p.v;
    case Cond::Al: return true;
    default: return false;
    }
}

}  // namespace

int bank_index(uint8_t mode) {
    const int slot = mode - 0x11;
    return slot >= 0 && slot < 11 ? kBankByMode[slot] : 0;
}

bool is_user_or_system(uint8_t mode) { return mode == kModeUser || mode == kModeSystem; }

int Interpreter::step(CPUState& s, Bus& bus, const Instr& ins, uint32_t* cycles) {
    const uint32_t size = ins.thumb ? 2 : 4;
    if (!holds(static_cast<Cond>(ins.cond), s.cpsr)) {
        if (cycles) *cycles = static_cast<uint32_t>(1 + bus.code_wait(ins.addr, ins.thumb != 0, true));
        s.r[15] += size;
        return kExecuted;
    }
    if (ins.is_undefined || !is_supported(ins.op)) {
        if (cycles) *cycles = 1;
        return ins.is_undefined ? kUndefined : kUnsupported;
    }
    Exec e{s, bus, ins, cycles != nullptr};
    const Flow flow = execute(e);
    if (cycles) *cycles = total_cycles(e, flow);
    switch (flow) {
    case Flow::Next: s.r[15] += size; return kExecuted;
    case Flow::PcWritten: return kPcWritten;
    case Flow::ExceptionReturn: return kExceptionReturn;
    default: return kSwi;
    }
}

// Data processing with Rd = 15 covers the exception returns and the TSTP/CMPP forms.
bool Interpreter::touches_banks(const Instr& ins) {
    const uint16_t op = ins.op;
    if (ins.is_undefined || op == static_cast<uint16_t>(IrOp::Mrs) || op == static_cast<uint16_t>(IrOp::Msr))
        return true;
    if (op_in(op, IrOp::Ldm, IrOp::Stm)) return ins.block.psr;
    return op_in(op, IrOp::And, IrOp::Mvn) && ins.rd == 15;
}

bool Interpreter::cond_passes(Cond cond, const CPSR& p) { return holds(cond, p); }

uint32_t Interpreter::read_reg(const CPUState& s, uint8_t r, const Instr& ins) {
    return r == 15 ? ins.addr + (ins.thumb ? 4 : 8) : s.r[r];
}

void Interpreter::enter_irq(CPUState& s, uint32_t return_addr) {
    enter_exception(s, kModeIrq, return_addr + 4, 0x18);
}

void Interpreter::enter_swi(CPUState& s, uint32_t return_addr) {
    enter_exception(s, kModeSupervisor, return_addr, 0x08);
}

void Interpreter::enter_undefined(CPUState& s, uint32_t return_addr) {
    enter_exception(s, kModeUndefined, return_addr, 0x04);
}

uint32_t stm_pc_store_value(const CPUState&, const Instr& ins) {
    return ins.thumb ? ((ins.addr + 4) & ~2u) + 4 : ins.addr + 12;
}

}  // namespace armv4t
