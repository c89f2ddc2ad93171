/*
 * Writes the C text for multiplies and for transfers between registers and the status registers.
 * emit_multiply charges the operand-dependent cycles first and then has emit_products compute the
 * result and flags. emit_psr passes status reads and writes to the runtime, and adds an early exit
 * where a CPSR write may have switched to Thumb. Both return false for ops they do not handle.
 */
#include "armv4t/codegen/emitters.h"
#include "armv4t/instr_shapes.h"

namespace armv4t::codegen {
namespace {

using namespace armv4t::shapes;

std::string reg(uint32_t n) { return "g_cpu.R[" + dec(n) + "]"; }

// The low word goes to rn and the high word to rd: 0x100000002 leaves 2 in rn and 1 in rd. The
// value comes from a local, so overwriting a register that was also an operand does no harm.
void emit_long_writes(std::string& out, const Instr& ins, const std::string& q, bool is_signed, const std::string& ind) {
    const std::string wide = is_signed ? "(uint64_t)" + q : q;
    out += ind + reg(ins.rn) + " = (uint32_t)(" + wide + " & 0xFFFFFFFFu);\n";
    out += ind + reg(ins.rd) + " = (uint32_t)(" + wide + " >> 32);\n";
}

// N is bit 63 and Z tests all 64 bits, so 0x100000000 is not zero although its low word is. The
// other CPSR bits, C and V among them, are kept.
void emit_long_flags(std::string& out, const std::string& q, bool signed_product, const std::string& ind) {
    const std::string n_test = signed_product ? "if ((uint64_t)" + q + " >> 63) _c |= CPSR_N_BIT; "
                                              : "if (" + q + " >> 63) _c |= CPSR_N_BIT; ";
    out += ind + "{ uint32_t _c = g_cpu.cpsr & ~(CPSR_N_BIT|CPSR_Z_BIT); " + n_test + "if (" + q +
           " == 0) _c |= CPSR_Z_BIT; g_cpu.cpsr = _c; }\n";
}

void emit_products(std::string& out, const Instr& ins, const std::string& ind) {
    const auto op = static_cast<IrOp>(ins.op);
    const std::string s = uniq_suffix(ins);
    const std::string r = "_r" + s, p = "_p" + s, acc = "_acc" + s, sum = "_sum" + s;
    const std::string unsigned_p = "(uint64_t)" + reg(ins.rm) + " * (uint64_t)" + reg(ins.rs);
    // Going through int32_t sign-extends each operand before the 64-bit product: 0xFFFFFFFF times
    // 2 is -2 here but 0x1FFFFFFFE in the unsigned form.
    const std::string signed_p = "(int64_t)(int32_t)" + reg(ins.rm) + " * (int64_t)(int32_t)" + reg(ins.rs);
    // The accumulator takes its high word from rd and its low word from rn, the registers the
    // result later overwrites, so this line must come before the writes.
    const std::string acc_line = ind + "uint64_t " + acc + " = ((uint64_t)" + reg(ins.rd) + " << 32) | " + reg(ins.rn) + ";\n";
    switch (op) {
    case IrOp::Mul:
    case IrOp::Mla:
        // The low 32 bits of a product are the same for signed and unsigned operands, so one
        // wrapping unsigned multiply serves both.
        out += ind + "uint32_t " + r + " = " + reg(ins.rm) + " * " + reg(ins.rs) +
               (op == IrOp::Mla ? " + " + reg(ins.rn) : "") + ";\n";
        out += ind + reg(ins.rd) + " = " + r + ";\n";
        if (ins.set_flags) out += ind + "arm_set_nz(" + r + ");\n";
        return;
    case IrOp::Umull:
        out += ind + "uint64_t " + p + " = " + unsigned_p + ";\n";
        emit_long_writes(out, ins, p, false, ind);
        if (ins.set_flags) emit_long_flags(out, p, false, ind);
        return;
    case IrOp::Smull:
        out += ind + "int64_t " + p + " = " + signed_p + ";\n";
        emit_long_writes(out, ins, p, true, ind);
        if (ins.set_flags) emit_long_flags(out, p, true, ind);
        return;
    default:  // umlal, smlal
        if (op == IrOp::Umlal) {
            out += ind + "uint64_t " + p + " = " + unsigned_p + ";\n" + acc_line;
            out += ind + "uint64_t " + sum + " = " + acc + " + " + p + ";\n";
        } else {
            out += ind + "int64_t " + p + " = " + signed_p + ";\n" + acc_line;
            // The sum is unsigned, so it wraps modulo 2^64 without signed overflow. A negative
            // product still subtracts: accumulator 5 and product -2 give 3.
            out += ind + "uint64_t " + sum + " = " + acc + " + (uint64_t)" + p + ";\n";
        }
        emit_long_writes(out, ins, sum, false, ind);
        if (ins.set_flags) emit_long_flags(out, sum, false, ind);
        return;
    }
}

}  // namespace

// The cycle count depends on the multiplier's run-time value, so it is read before emit_products
// can overwrite that register as a destination.
bool emit_multiply(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& ind) {
    if (!is_multiply(ins.op)) return false;
    const auto op = static_cast<IrOp>(ins.op);
    const MulTiming t = mul_timing(ins.op);
    const std::string mw = "_mw" + uniq_suffix(ins);
    // Thumb MUL multiplies by its destination, which the decoder puts in rm.
    const uint32_t multiplier = (op == IrOp::Mul && ins.thumb) ? ins.rm : ins.rs;
    const std::string sign = t.is_signed ? "1u" : "0u";
    out += ind + "uint32_t " + mw + " = runtime_mul_cycles(" + reg(multiplier) + ", " + sign + ", " + dec(t.extra) +
           "u);\n";
    out += ind + cyc_var_for(ins.addr) + " += " + mw + ";\n";
    // A multiply accesses no data memory, so zero is passed as the address.
    out += prefetch_adjust_stmt(ins, mw, "0u", ind, ctx);
    emit_products(out, ins, ind);
    return true;
}

// The text after the instruction was translated as ARM code, so it must not run once the T bit is
// set. R15 moves past the 4-byte MSR and the cycles are ticked before the dispatch, as the
// caller's closing lines are bypassed.
std::string thumb_switch_exit(const Instr& ins, const CodegenCtx& ctx, const std::string& ind) {
    const std::string next = pc_expr(ins.addr + 4, ctx);
    return ind + "if (g_cpu.cpsr & CPSR_T_BIT) { g_cpu.R[15] = " + next + "; runtime_tick(" + cyc_var_for(ins.addr) +
           "); KELVARUNE_TAIL_DISPATCH(" + next + "); }\n";
}

bool emit_psr(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& ind) {
    const std::string which = ins.use_spsr ? "spsr" : "cpsr";
    if (is_op(ins, IrOp::Mrs)) {
        out += ind + reg(ins.rd) + " = runtime_mrs_" + which + "();\n";
        return true;
    }
    if (!is_op(ins, IrOp::Msr)) return false;
    const std::string v = "_msrv" + uniq_suffix(ins);
    out += ind + "uint32_t " + v + ";\n";
    out += ind + v + " = " + (ins.op2.is_reg ? reg(ins.op2.rm) : fmt_hex32(ins.op2.imm)) + ";\n";
    out += ind + "runtime_msr_" + which + "(" + v + ", " + dec(ins.psr_mask) + "u);\n";
    // The exit is needed only if the write covers the CPSR's control byte, which holds the T bit;
    // an SPSR write leaves the current state alone.
    if (!ins.use_spsr && (ins.psr_mask & 1u)) out += thumb_switch_exit(ins, ctx, ind);
    return true;
}

}  // namespace armv4t::codegen
