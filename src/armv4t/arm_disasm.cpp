/*
 * Formats an Instr as one line of text: address, A or T for the instruction set, mnemonic with
 * condition and S suffix, then the operands. format_ir() looks up the op's OpInfo, whose operand
 * form tells put_operands() which layout to write. The helpers all append to the same string, so
 * the order of their calls is the order of the text. An undefined instruction, or an op without an
 * OpInfo, shows its raw word instead.
 */
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "armv4t/arm_ir.h"
#include "armv4t/ir_ops.h"

namespace armv4t {
namespace {

// printf-style append; every part of a line is short.
void put(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void put(std::string& out, const char* fmt, ...) {
    char buf[64];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    // vsnprintf returns the length the full text needs, which can exceed what it wrote, so the
    // append is capped at the 63 characters that fit. A negative result means an error and adds
    // nothing.
    if (n > 0) out.append(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

const char* shift_name(uint8_t shift) {
    static constexpr const char* names[5] = {"lsl", "lsr", "asr", "ror", "rrx"};
    return shift < 5 ? names[shift] : "?";
}

void put_shifter(std::string& out, const Op2& o) {
    if (!o.is_reg) {
        put(out, "#0x%x", o.imm);
        return;
    }
    put(out, "r%u", o.rm);
    // LSL #0 changes nothing, so just the register is shown. Other shifts follow it, as in "r1,lsl
    // #2" or "r1,lsr r4".
    const bool plain = o.shift == static_cast<uint8_t>(ShiftType::Lsl) && !o.shift_by_reg &&
                       o.shift_amount == 0;
    if (plain) return;
    put(out, ",%s", shift_name(o.shift));
    // RRX rotates by exactly one bit, so it has no amount to print.
    if (o.shift == static_cast<uint8_t>(ShiftType::Rrx)) return;
    if (o.shift_by_reg) {
        put(out, " r%u", o.shift_amount);
    } else {
        put(out, " #%u", o.shift_amount);
    }
}

// The closing bracket shows the indexing: an offset of 4 prints as "r0,[r1,#0x4]!" when
// pre-indexed with writeback and as "r0,[r1],#0x4" when post-indexed, where writeback is implied.
// A zero immediate is left out.
void put_transfer(std::string& out, const Instr& in) {
    const MemOperand& m = in.mem;
    put(out, "r%u,[r%u", in.rd, m.rn);
    if (!m.pre) out += ']';
    if (m.reg_offset) {
        put(out, ",%sr%u", m.up ? "+" : "-", m.rm);
    } else if (m.imm != 0) {
        put(out, ",#%s0x%x", m.up ? "" : "-", m.imm);
    }
    if (m.pre) out += m.writeback ? "]!" : "]";
}

void put_block(std::string& out, const Instr& in) {
    const BlockOperand& b = in.block;
    put(out, "r%u%s%s,{", b.rn, b.writeback ? "!" : "", b.psr ? "^" : "");
    // Empty before the first register and a comma afterwards, so list 0x4003 prints as "r0,r1,r14"
    // and an empty list as "{}".
    const char* sep = "";
    for (unsigned r = 0; r < 16; ++r) {
        if (!(b.rlist & (1u << r))) continue;
        put(out, "%sr%u", sep, r);
        sep = ",";
    }
    out += '}';
}

void put_msr(std::string& out, const Instr& in) {
    static constexpr char letters[4] = {'c', 'x', 's', 'f'};
    out += in.use_spsr ? "spsr_" : "cpsr_";
    // Letters come out from the lowest mask bit up: mask 9 gives "cpsr_cf".
    for (unsigned i = 0; i < 4; ++i) {
        if (in.psr_mask & (1u << i)) out += letters[i];
    }
    out += ',';
    if (in.op2.is_reg) {
        put(out, "r%u", in.op2.rm);
    } else {
        put(out, "#0x%x", in.op2.imm);
    }
}

void put_operands(std::string& out, const Instr& in, OperandForm form) {
    switch (form) {
        case OperandForm::Raw: put(out, "raw=0x%08x", in.raw); return;
        case OperandForm::DpBinary: put(out, "r%u,r%u,", in.rd, in.rn); put_shifter(out, in.op2); return;
        case OperandForm::DpCompare: put(out, "r%u,", in.rn); put_shifter(out, in.op2); return;
        case OperandForm::DpMove: put(out, "r%u,", in.rd); put_shifter(out, in.op2); return;
        // The second half of a BL pair holds only its offset, so no target is known.
        case OperandForm::Target:
            put(out, "0x%08x", in.op == static_cast<uint16_t>(IrOp::BlLo) ? 0u : in.target);
            return;
        case OperandForm::Register: put(out, "r%u", in.rm); return;
        case OperandForm::Transfer: put_transfer(out, in); return;
        case OperandForm::Block: put_block(out, in); return;
        case OperandForm::Mul: put(out, "r%u,r%u,r%u", in.rd, in.rm, in.rs); return;
        case OperandForm::Mla: put(out, "r%u,r%u,r%u,r%u", in.rd, in.rm, in.rs, in.rn); return;
        case OperandForm::Swi: put(out, "#0x%x", in.imm); return;
        case OperandForm::Mrs: put(out, "r%u,%s", in.rd, in.use_spsr ? "spsr" : "cpsr"); return;
        case OperandForm::Msr: put_msr(out, in); return;
    }
}

}  // namespace

std::string format_ir(const Instr& in) {
    std::string out;
    put(out, "%08x %s %s%s%s ", in.addr, in.thumb ? "T" : "A", ir_op_name(static_cast<IrOp>(in.op)),
        cond_text(static_cast<Cond>(in.cond)), in.set_flags ? "s" : "");
    const OpInfo* info = op_info(in.op);
    // The null test on info comes before it is read, so an unknown op number falls back to Raw.
    put_operands(out, in, in.is_undefined || !info ? OperandForm::Raw : info->form);
    return out;
}

}  // namespace armv4t
