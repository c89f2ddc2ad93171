/*
 * Turns one decoded ALU instruction into C statements that work on g_cpu. The second operand is
 * built first, either through the barrel shifter rules or as an immediate, and comes back as
 * statements, a value expression and a carry expression. The first operand and the result follow
 * as locals named after the instruction's address. Flags are written from those locals after the
 * result is computed, because the carry-in operations read the old C flag. The destination comes
 * last: a compare has none, a plain register is assigned, and R15 ends in a dispatch that leaves
 * the function.
 */
#include <algorithm>
#include <vector>

#include "armv4t/alu_rules.h"
#include "armv4t/codegen/emitters.h"
#include "armv4t/instr_shapes.h"

namespace armv4t::codegen {
namespace {

using namespace armv4t::shapes;

// The shifter operand while an instruction is written.
struct Op2Code {
    std::string code;   // statements that compute it, written first
    // A name, a literal or a call, so it can be pasted next to another operator without
    // parentheses.
    std::string value;  // the operand's expression
    // May be cpsr_c() itself, so it has to be evaluated before the CPSR is written.
    std::string carry;  // the shifter carry-out expression
};

// names_for fills these by position, so the order here and the order there must change together.
struct Names {
    std::string rm, op2, co, cnt, imm, rn, r, pcv;
};

// The address suffix keeps the locals of different instructions apart in one function: at
// 0x08000100 the result is _r_08000100.
Names names_for(const Instr& ins) {
    const std::string s = uniq_suffix(ins);
    return {"_rm" + s, "_op2" + s, "_co" + s, "_cnt" + s, "_imm" + s, "_rn" + s, "_r" + s, "_pc" + s};
}

// The count is known only at run time, so the text is an if/else chain over its ranges. The split
// also keeps C shifts below 32, since shifting a 32-bit value by 32 is undefined.
std::vector<std::string> register_shift_lines(ShiftType type, const Names& n, const Instr& ins, const CodegenCtx& ctx) {
    const std::string& rm = n.rm;
    const std::string& op2 = n.op2;
    const std::string& co = n.co;
    const std::string& cnt = n.cnt;
    // A zero count passes the value through and leaves C as it was; it also keeps the later cnt -
    // 1 from wrapping.
    const std::string keep = "if (" + cnt + " == 0)      { " + op2 + " = " + rm + "; " + co + " = cpsr_c(); }\n";
    const std::string zero = "else                                { " + op2 + " = 0u; " + co + " = 0u; }\n";
    switch (type) {
    case ShiftType::Lsl:
        // With rm = 0x80000001 and a count of 1, op2 is 2 and the carry is bit 31, so 1. At
        // exactly 32 the last bit shifted out is bit 0, and beyond that both are zero.
        return {keep,
                "else if (" + cnt + " < 32) { " + op2 + " = " + rm + " << " + cnt + "; " + co + " = (" + rm +
                    " >> (32u - " + cnt + ")) & 1u; }\n",
                "else if (" + cnt + " == 32){ " + op2 + " = 0u; " + co + " = " + rm + " & 1u; }\n", zero};
    case ShiftType::Lsr:
        return {keep,
                "else if (" + cnt + " < 32) { " + op2 + " = " + rm + " >> " + cnt + "; " + co + " = (" + rm + " >> (" +
                    cnt + " - 1u)) & 1u; }\n",
                "else if (" + cnt + " == 32){ " + op2 + " = 0u; " + co + " = (" + rm + " >> 31) & 1u; }\n", zero};
    case ShiftType::Asr:
        // There is no separate case for 32: from there on the result is all sign bits and the
        // carry is the sign.
        return {keep,
                "else if (" + cnt + " < 32) { " + op2 + " = (uint32_t)((int32_t)" + rm + " >> " + cnt + "); " + co +
                    " = (" + rm + " >> (" + cnt + " - 1u)) & 1u; }\n",
                "else                                { " + op2 + " = (" + rm + " & 0x80000000u) ? 0xFFFFFFFFu : 0u; " +
                    co + " = (" + rm + " >> 31) & 1u; }\n"};
    case ShiftType::Ror:
        // A nonzero multiple of 32 rotates back to the same value but still sets the carry from
        // bit 31, unlike a count of zero. A count of 33 acts as 1.
        return {keep, "else { uint32_t _n = " + cnt + " & 31u; if (_n == 0) { " + op2 + " = " + rm + "; " + co + " = (" +
                          rm + " >> 31) & 1u; } else { " + op2 + " = (" + rm + " >> _n) | (" + rm + " << (32u - _n)); " +
                          co + " = (" + op2 + " >> 31) & 1u; } }\n"};
    default:
        // The zeros give both locals a value, because the statements that follow still read them.
        return {"runtime_unimplemented_op(\"reg-shift RRX\", " + pc_expr(ins.addr, ctx) + ");\n",
                op2 + " = 0u; " + co + " = 0u;\n"};
    }
}

// In an ARM register-specified shift the PC reads 12 bytes ahead.
std::string late_reg(uint32_t reg, const Instr& ins, const CodegenCtx& ctx) {
    // At 0x08000100 this gives 0x0800010C, where other ARM operands read 0x08000108. It serves
    // both rm and rn.
    if (reg == 15 && !ins.thumb && ins.op2.is_reg && ins.op2.shift_by_reg) return pc_expr(ins.addr + 12, ctx);
    return read_reg_expr(reg, ins, ctx);
}

Op2Code register_operand(const Instr& ins, const CodegenCtx& ctx, const Names& n, const std::string& ind) {
    const Op2& o = ins.op2;
    Op2Code c{ind + "uint32_t " + n.rm + " = " + late_reg(o.rm, ins, ctx) + ";\n" + ind + "uint32_t " + n.op2 + ";\n" +
                  ind + "uint32_t " + n.co + ";\n",
              n.op2, n.co};
    const auto type = static_cast<ShiftType>(o.shift);
    if (!o.shift_by_reg) {
        const ShiftText l = immediate_shift_text(type, o.shift_amount, n.rm, n.op2);
        // The value is assigned before the carry because the carry text of ROR reads op2 back.
        c.code += ind + n.op2 + " = " + l.value + ";\n" + ind + n.co + " = " + l.carry + ";\n";
        return c;
    }
    // With a register-specified shift this field holds the number of the register, not an amount.
    const uint32_t rs = o.shift_amount;
    const std::string rs_text = rs == 15 ? pc_expr(ins.addr + (ins.thumb ? 8u : 12u), ctx) : "g_cpu.R[" + dec(rs) + "]";
    // Only the low byte counts: 0x101 shifts by 1, and 0x100 is a count of zero that keeps the
    // carry.
    c.code += ind + "uint32_t " + n.cnt + " = (" + rs_text + ") & 0xFFu;\n";
    for (const std::string& line : register_shift_lines(type, n, ins, ctx)) c.code += ind + line;
    return c;
}

// Class 0 matches nothing, not even another address of class 0.
bool same_memory_class(uint32_t a, uint32_t b) {
    auto cls = [](uint32_t x) {
        if (x >= 0x02000000u && x <= 0x03FFFFFFu) return 1;
        if (x >= 0x08000000u && x <= 0x0DFFFFFFu) return 2;
        return 0;
    };
    return cls(a) != 0 && cls(a) == cls(b);
}

// A Thumb ALU immediate that the header may replace at run time.
void override_immediate(Op2Code& c, const Instr& ins, const CodegenCtx& ctx, const Names& n, const std::string& ind) {
    const auto* sites = ctx.thumb_alu_immediate_sites;
    if (!sites) return;
    const std::string call = "runtime_thumb_alu_immediate(" + pc_expr(ins.addr, ctx) + ", " + c.value + ")";
    if (ctx.pc_base.empty()) {
        // At a fixed address the site is looked up now, so other instructions get no run-time
        // cost.
        if (!sites->count(ins.addr)) return;
        c.code = ind + "uint32_t " + n.imm + " = " + call + ";\n";
        c.value = n.imm;
        return;
    }
    // A template's real address is known only when it runs, so the text compares the run-time PC
    // with the sites in the same class as ins.addr and falls back to the decoded value.
    std::vector<uint32_t> same;
    for (uint32_t site : *sites) {
        if (same_memory_class(site, ins.addr)) same.push_back(site);
    }
    if (same.empty()) return;
    // The set has no defined order; sorting makes the same input give the same text.
    std::sort(same.begin(), same.end());
    std::string tests;
    for (uint32_t site : same) tests += (tests.empty() ? "" : " || ") + pc_expr(ins.addr, ctx) + " == " + fmt_hex32(site);
    c.code = ind + "uint32_t " + n.imm + " = (" + tests + ") ? " + call + " : " + c.value + ";\n";
    c.value = n.imm;
}

Op2Code immediate_operand(const Instr& ins, const CodegenCtx& ctx, const Names& n, const std::string& ind) {
    Op2Code c;
    c.value = ctx.live_immediate ? "runtime_native_arm_immediate(" + pc_expr(ins.addr, ctx) + ")" : fmt_hex32(ins.op2.imm);
    // An imm_carry of 2 leaves C unchanged; otherwise its low bit is the carry, known at
    // generation time.
    c.carry = ins.op2.imm_carry == 2 ? "cpsr_c()" : ((ins.op2.imm_carry & 1) ? "1u" : "0u");
    // Comes after the value is set, since the override passes it on as an argument or fallback.
    override_immediate(c, ins, ctx, n, ind);
    return c;
}

std::string first_operand(const Instr& ins, const CodegenCtx& ctx) {
    std::string src = late_reg(ins.rn, ins, ctx);
    // A Thumb PC-relative immediate form uses the word-aligned PC: at 0x08000102 the PC reads
    // 0x08000106 and the operand is 0x08000104.
    if (ins.thumb && ins.rn == 15 && !ins.op2.is_reg) src += " & ~3u";
    return src;
}

// The borrow forms subtract an extra 1 when C is clear: Sbc of 5 and 3 gives 2 with C set and 1
// with C clear.
std::string result_expr(IrOp op, const std::string& rn, const std::string& v) {
    switch (op) {
    case IrOp::And: case IrOp::Tst: return rn + " & " + v;
    case IrOp::Eor: case IrOp::Teq: return rn + " ^ " + v;
    case IrOp::Sub: case IrOp::Cmp: return rn + " - " + v;
    case IrOp::Rsb: return v + " - " + rn;
    case IrOp::Add: case IrOp::Cmn: return rn + " + " + v;
    case IrOp::Adc: return rn + " + " + v + " + cpsr_c()";
    case IrOp::Sbc: return rn + " - " + v + " - (1u - cpsr_c())";
    case IrOp::Rsc: return v + " - " + rn + " - (1u - cpsr_c())";
    case IrOp::Orr: return rn + " | " + v;
    case IrOp::Mov: return v;
    case IrOp::Bic: return rn + " & ~(" + v + ")";
    default: return "~(" + v + ")";  // mvn
    }
}

// The returned call is left open; emit_flags adds the closing parenthesis and semicolon. The
// reversed operations swap their operands, so the helper sees the actual minuend first.
std::string flag_call(IrOp op, const std::string& rn, const Op2Code& c, const std::string& r) {
    const std::string& v = c.value;
    switch (op) {
    case IrOp::Sub: case IrOp::Cmp: return "arm_set_nzcv_sub(" + rn + ", " + v + ", " + r;
    case IrOp::Rsb: return "arm_set_nzcv_sub(" + v + ", " + rn + ", " + r;
    case IrOp::Add: case IrOp::Cmn: return "arm_set_nzcv_add(" + rn + ", " + v + ", " + r;
    case IrOp::Adc: return "arm_set_nzcv_adc(" + rn + ", " + v + ", cpsr_c(), " + r;
    case IrOp::Sbc: return "arm_set_nzcv_sbc(" + rn + ", " + v + ", cpsr_c(), " + r;
    case IrOp::Rsc: return "arm_set_nzcv_sbc(" + v + ", " + rn + ", cpsr_c(), " + r;
    default: return "arm_set_nzc_logic(" + r + ", " + c.carry;
    }
}

std::string flag_bit(const std::string& test, uint32_t bit) { return "((" + test + ") ? " + fmt_hex32(bit) + " : 0u)"; }

// Only the flags in `keep` of those the flag call would set, in plain C on the CPSR; false for the
// operations with a carry in, which keep the call.
bool partial_flags(std::string& out, IrOp op, const Names& n, const Op2Code& c, uint32_t keep, const std::string& ind) {
    const std::string& r = n.r;
    const bool logic = !is_arithmetic(static_cast<uint16_t>(op));
    // The operation as a + b or a - b.
    std::string a = n.rn, b = c.value;
    const bool add = op == IrOp::Add || op == IrOp::Cmn;
    if (op == IrOp::Rsb) std::swap(a, b);
    // Returns before anything is appended, so the caller can still write the full call.
    if (!logic && !add && op != IrOp::Sub && op != IrOp::Cmp && op != IrOp::Rsb) return false;
    if (keep == 0) return true;
    std::string bits;
    auto put = [&bits](const std::string& part) { bits += " | " + part; };
    if (keep & rules::kFlagN) put("(" + r + " & 0x80000000u)");
    if (keep & rules::kFlagZ) put(flag_bit(r + " == 0u", rules::kFlagZ));
    // An addition carried if the sum wrapped below a: 0xFFFFFFFF + 2 gives 1. For a subtraction C
    // means no borrow: 5 - 3 sets it, 3 - 5 clears it.
    if (keep & rules::kFlagC) put(flag_bit(logic ? c.carry : add ? r + " < " + a : a + " >= " + b, rules::kFlagC));
    // Addition overflows when equal signs give a different sign, subtraction when the signs differ
    // and the result's sign is not a's. 0x7FFFFFFF + 1 gives 0x80000000 and sets V.
    const std::string sign = add ? "~(" + a + " ^ " + b + ")" : "(" + a + " ^ " + b + ")";
    if (keep & rules::kFlagV) put(flag_bit("((" + sign + " & (" + a + " ^ " + r + ")) >> 31)", rules::kFlagV));
    out += ind + "g_cpu.cpsr = (g_cpu.cpsr & ~" + fmt_hex32(keep) + ")" + bits + ";\n";
    return true;
}

void emit_flags(std::string& out, const Instr& ins, const CodegenCtx& ctx, const Names& n, const Op2Code& c,
                const std::string& ind) {
    const auto op = static_cast<IrOp>(ins.op);
    const std::string cyc = cyc_var_for(ins.addr);
    const bool test = is_compare(ins.op);
    // Writing R15 with flags set is an exception return in a mode that has an SPSR. The refill is
    // added before the tick so that it is charged, and the return skips the ordinary flag and PC
    // writes. User and System mode fall through to those.
    if (ins.rd == 15 && !test) {
        out += ind + "if (" + kPrivilegedMode + ") {\n";
        out += ind + "    " + cyc + " += runtime_exception_return_refill(" + n.r + ");\n";
        out += ind + "    runtime_tick(" + cyc + ");\n";
        out += ind + "    runtime_exception_return(" + n.r + ");\n";
        out += ind + "    return;\n";
        out += ind + "}\n";
    }
    const uint32_t sets = is_arithmetic(ins.op) ? rules::kFlagsNzcv : rules::kFlagsNzc;
    const uint32_t keep = ctx.live_flags & sets;
    // partial_flags appends its text as a side effect, so it must stay last in this test. With the
    // default live_flags the full call is used.
    if (ins.rd == 15 || keep == sets || !partial_flags(out, op, n, c, keep, ind))
        out += ind + flag_call(op, n.rn, c, n.r) + ");\n";
    // Only ARM has the TSTP form; a Thumb compare with the PC is a plain compare.
    if (ins.rd == 15 && test && !ins.thumb) {
        out += ind + "if (" + kPrivilegedMode + ") {\n";
        // Runs after the flag call, so the SPSR's flags replace the compare's.
        out += ind + "    runtime_restore_cpsr_from_spsr();\n";
        out += thumb_switch_exit(ins, ctx, ind + "    ");
        out += ind + "}\n";
    }
}

void emit_pc_write(std::string& out, const Instr& ins, const Names& n, const std::string& ind) {
    // The low bits are dropped and the state stays the same: 0x08000103 becomes 0x08000100 in ARM
    // and 0x08000102 in Thumb.
    out += ind + "uint32_t " + n.pcv + " = " + n.r + (ins.thumb ? " & ~1u" : " & ~3u") + ";\n";
    out += ind + "g_cpu.R[15] = " + n.pcv + ";\n";
    out += dynamic_refill_stmt(ins.addr, n.pcv, thumb_text(ins), ind);
    out += ind + "runtime_tick(" + cyc_var_for(ins.addr) + ");\n";
    // A plain move from R14 is the usual return idiom, so the generated function may return to its
    // caller here instead of dispatching.
    if (is_plain_move(ins) && ins.op2.rm == 14) out += ind + "if (runtime_call_should_return(" + n.pcv + ")) return;\n";
    out += ind + "KELVARUNE_TAIL_DISPATCH(" + n.pcv + ");\n";
}

}  // namespace

bool emit_data_processing(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& ind) {
    if (!is_alu(ins.op)) return false;
    const Names n = names_for(ins);
    const Op2Code c = ins.op2.is_reg ? register_operand(ins, ctx, n, ind) : immediate_operand(ins, ctx, n, ind);
    out += c.code;
    const auto op = static_cast<IrOp>(ins.op);
    // Mov and Mvn have no first operand, so the rn local is not declared and their text must not
    // name it.
    if (op != IrOp::Mov && op != IrOp::Mvn) out += ind + "uint32_t " + n.rn + " = " + first_operand(ins, ctx) + ";\n";
    out += ind + "uint32_t " + n.r + ";\n";
    out += ind + n.r + " = " + result_expr(op, n.rn, c.value) + ";\n";
    // Must precede the PC write, whose dispatch leaves the function.
    if (ins.set_flags) emit_flags(out, ins, ctx, n, c, ind);
    if (is_compare(ins.op)) return true;
    if (ins.rd != 15) {
        out += ind + "g_cpu.R[" + dec(ins.rd) + "] = " + n.r + ";\n";
        return true;
    }
    emit_pc_write(out, ins, n, ind);
    return true;
}

// User (0x10) and System (0x1F) have no SPSR to restore. The extern declaration in the header
// gives this const external linkage, which it would otherwise lack.
const char* const kPrivilegedMode = "((g_cpu.cpsr & 0x1Fu) != 0x10u && (g_cpu.cpsr & 0x1Fu) != 0x1Fu)";

}  // namespace armv4t::codegen
