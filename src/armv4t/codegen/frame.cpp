#include <cstdio>
#include <stdexcept>

#include "armv4t/alu_rules.h"
#include "armv4t/codegen/codegen.h"
#include "armv4t/codegen/emitters.h"
#include "armv4t/instr_shapes.h"

namespace armv4t {
namespace {

using namespace armv4t::shapes;

constexpr const char* kTop = "    ";
constexpr const char* kInner = "        ";
// The last BIOS address: the yield test there latches the open-bus word.
constexpr uint32_t kBiosEnd = 0x3FFFu;

bool is_region_for_pc_base(uint32_t region) { return region == 0x02 || region == 0x03 || (region >= 0x08 && region <= 0x0D); }

// A live immediate is read at run time only in a native-RAM template, which guards exactly the
// forms that take one.
void check_preconditions(const Instr& ins, const CodegenCtx& ctx) {
    if (ctx.live_immediate && (ctx.pc_base.empty() || !takes_live_immediate(ins)))
        throw std::invalid_argument("live ARM immediate requires a guarded AL non-S MOV/ADD without PC operands");
    if (ctx.pc_base.empty()) return;
    const uint32_t region = ins.addr >> 24;
    if (!is_region_for_pc_base(region) || region != ctx.block_start >> 24)
        throw std::invalid_argument("runtime PC base requires canonical RAM/cartridge IR");
}

uint32_t size_of(const Instr& ins) { return ins.thumb ? 2u : 4u; }

// Ops whose write to R15 costs the two refill cycles on top of their base.
bool refills_on_pc_write(uint16_t op) { return (is_alu(op) && !is_compare(op)) || is_load(op); }

// Base cycles of an instruction whose condition holds, before the fetch wait.
uint32_t full_base_cycles(const Instr& ins) {
    const auto op = static_cast<IrOp>(ins.op);
    uint32_t c = static_cast<uint32_t>(instr_cycle_base(op));
    if (ins.op2.is_reg && ins.op2.shift_by_reg) c += 1;
    if (ins.rd == 15 && refills_on_pc_write(ins.op)) c += 2;
    if (op == IrOp::Ldm && static_cast<int16_t>(ins.block.rlist) <= 0) c += 2;
    return c;
}

std::string full_cost(const Instr& ins, const CodegenCtx& ctx) {
    const bool sequential = !next_fetch_nonsequential(static_cast<IrOp>(ins.op));
    return cost_with_fetch(full_base_cycles(ins), ins.addr, ins.thumb != 0, sequential, ctx);
}

std::string failed_cost(const Instr& ins, const CodegenCtx& ctx) {
    return cost_with_fetch(1, ins.addr, ins.thumb != 0, true, ctx);
}

std::string lower_hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", v);
    return buf;
}

// Translated code does not take the undefined-instruction exception that the interpreter takes:
// reaching an undefined encoding reports a code-generation gap with its address, dumps the recent
// trace and stops the process (abort). The function finder ends a block at such an encoding, so
// only flow it did not foresee gets here.
std::string undefined_text(const Instr& ins, const CodegenCtx& ctx) {
    return "    /* undefined instruction at 0x" + lower_hex(ins.addr) + " */\n" +
           "    runtime_unimplemented_op(\"undefined\", " + pc_expr(ins.addr, ctx) + ");\n" + "    return;\n";
}

std::string never_text(const Instr& ins, const CodegenCtx& ctx) {
    return std::string("    /* cond NV: never executes */\n") + "    g_cpu.R[15] = " + pc_expr(ins.addr, ctx) + ";\n" +
           "    if (g_runtime_insn_trace) runtime_insn_fp();\n" + "    g_cpu.R[15] = " +
           pc_expr(ins.addr + size_of(ins), ctx) + ";\n" + "    runtime_tick(" + failed_cost(ins, ctx) + ");\n";
}

void emit_swi(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& indent) {
    out += indent + "g_cpu.R[15] = " + pc_expr(ins.addr + size_of(ins), ctx) + ";\n";
    out += indent + "KELVARUNE_TAIL_SWI(" + fmt_hex32(ins.imm) + ");\n";
}

bool emit_body(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& indent) {
    const uint16_t op = ins.op;
    if (is_alu(op)) return codegen::emit_data_processing(out, ins, ctx, indent);
    if (is_branch_op(op) && !is_op(ins, IrOp::Blx)) return codegen::emit_branch(out, ins, ctx, indent);
    if (is_single_transfer(op)) return codegen::emit_memory(out, ins, ctx, indent);
    if (is_block_transfer(op)) {
        codegen::emit_block_transfer(out, ins, ctx, indent);
        return true;
    }
    if (is_swap(op)) return codegen::emit_swap(out, ins, ctx, indent);
    if (is_multiply(op)) return codegen::emit_multiply(out, ins, ctx, indent);
    if (is_op(ins, IrOp::Swi)) {
        emit_swi(out, ins, ctx, indent);
        return true;
    }
    if (is_op(ins, IrOp::Mrs) || is_op(ins, IrOp::Msr)) return codegen::emit_psr(out, ins, ctx, indent);
    return false;
}

void emit_fallback(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& indent) {
    out += indent + "runtime_unimplemented_op(\"" + ir_op_name(static_cast<IrOp>(ins.op)) + "\", " +
           pc_expr(ins.addr, ctx) + ");\n";
    out += indent + "return;\n";
}

}  // namespace

std::string ArmCodegen::emit_instr(const Instr& ins, const CodegenCtx& ctx, bool* unimplemented) {
    check_preconditions(ins, ctx);
    if (unimplemented) *unimplemented = false;
    if (ins.is_undefined) return undefined_text(ins, ctx);
    if (rules::condition_never(ins.cond)) return never_text(ins, ctx);
    const bool conditional = !rules::condition_always(ins.cond);
    const bool swi = is_op(ins, IrOp::Swi);
    const std::string cyc = cyc_var_for(ins.addr);
    std::string out = "    g_cpu.R[15] = " + pc_expr(ins.addr, ctx) + ";\n";
    out += "    if (runtime_should_yield()) return;\n";
    out += "    if (g_runtime_insn_trace) runtime_insn_fp();\n";
    out += "    uint32_t " + cyc + " = " + (!conditional && !swi ? full_cost(ins, ctx) : failed_cost(ins, ctx)) + ";\n";
    const std::string indent = conditional ? kInner : kTop;
    if (conditional) {
        out += "    if (arm_cond_passes(0x" + lower_hex(ins.cond) + "u)) {\n";
        if (!swi) out += indent + cyc + " = " + full_cost(ins, ctx) + ";\n";
    }
    if (!emit_body(out, ins, ctx, indent)) {
        emit_fallback(out, ins, ctx, indent);
        if (unimplemented) *unimplemented = true;
    }
    if (conditional) out += "    }\n";
    out += "    g_cpu.R[15] = " + pc_expr(ins.addr + size_of(ins), ctx) + ";\n";
    out += "    runtime_tick(" + cyc + ");\n";
    return out;
}

bool ArmCodegen::is_counted(const Instr& ins, const CodegenCtx& ctx) {
    if (!ctx.pc_base.empty() && !ctx.guarded_runs) return false;
    if (ins.addr <= kBiosEnd || ins.is_undefined) return false;
    if (!is_alu(ins.op) || rules::condition_never(ins.cond) || ins.rd == 15 || ins.rn == 15) return false;
    if (!ins.op2.is_reg) return true;
    const auto type = static_cast<ShiftType>(ins.op2.shift);
    const bool known_shift = type == ShiftType::Lsl || type == ShiftType::Lsr || type == ShiftType::Asr || type == ShiftType::Ror;
    return ins.op2.rm != 15 && (!ins.op2.shift_by_reg || (known_shift && ins.op2.shift_amount != 15));
}

bool ArmCodegen::ends_counted_run(const Instr& ins, const CodegenCtx& ctx) {
    if (!ctx.pc_base.empty() && !ctx.guarded_runs) return false;
    if (ins.addr <= kBiosEnd || ins.is_undefined || !is_op(ins, IrOp::B)) return false;
    if (rules::condition_never(ins.cond)) return false;
    return !ctx.idle_backedges || !ctx.idle_backedges->count(ins.addr);
}

bool ArmCodegen::is_run_store(const Instr& ins, const CodegenCtx& ctx) {
    // Work RAM code could store over its own run, which no guard would see.
    const uint32_t region = ins.addr >> 24;
    if (!ctx.pc_base.empty() || ins.addr <= kBiosEnd || region == 0x02 || region == 0x03 || ins.is_undefined)
        return false;
    if (!is_store(ins.op) || rules::condition_never(ins.cond)) return false;
    const MemOperand& m = ins.mem;
    return ins.rd != 15 && m.rn != 15 && !(m.reg_offset && m.rm == 15);
}

namespace {

// The most a store that stays in a run costs: its frame cost, the most of memory it stays for,
// and what the prefetch model can add.
std::string store_most(const Instr& ins, const CodegenCtx& ctx) {
    const std::string prefetch = prefetch_adjust_most(ins);
    return full_cost(ins, ctx) + " + KELVARUNE_RUN_STORE_MOST" + (prefetch.empty() ? "" : " + " + prefetch);
}

// After a store in a run, the state the next yield test and tick would meet may have moved (a
// bus observer): the run is left as the store's one-by-one form would go on from it.
std::string after_store_exit(const Instr& ins, const CodegenCtx& ctx, const std::string& total) {
    const uint32_t next = ins.addr + size_of(ins);
    return "    if (!KELVARUNE_RUN_KEPT()) {\n" + std::string(kInner) + "g_cpu.R[15] = " + pc_expr(next, ctx) + ";\n" +
           kInner + "KELVARUNE_RUN_COUNT(" + total + ");\n" + kInner + "runtime_tick(" + cyc_var_for(ins.addr) + ");\n" +
           kInner + "goto " + codegen::label_of(next) + ";\n    }\n";
}

// The context of one instruction of a run: in a template each reads its own immediate live when
// its form takes one, whichever instruction the run's context was set for.
CodegenCtx member_ctx(const CodegenCtx& ctx, const Instr& ins) {
    CodegenCtx member = ctx;
    member.live_immediate = !ctx.pc_base.empty() && takes_live_immediate(ins);
    return member;
}

// The run's closing branch without its yield test: taken, it counts the run's cycles with its
// own and leaves; not taken, the run goes on with the next instruction.
std::string counted_branch(const Instr& b, const CodegenCtx& ctx, const std::string& total) {
    CodegenCtx inner = ctx;
    inner.run_total = total;
    inner.untraced = true;
    const bool conditional = !rules::condition_always(b.cond);
    const std::string cyc = cyc_var_for(b.addr);
    std::string out = "    {\n    uint32_t " + cyc + " = " + (conditional ? failed_cost(b, ctx) : full_cost(b, ctx)) + ";\n";
    if (conditional) {
        out += "    if (arm_cond_passes(0x" + lower_hex(b.cond) + "u)) {\n";
        out += std::string(kInner) + cyc + " = " + full_cost(b, ctx) + ";\n";
    }
    if (!emit_body(out, b, inner, conditional ? kInner : kTop))
        throw std::invalid_argument("counted run ends in a branch without a body");
    if (conditional) {
        out += "    }\n";
        out += "    g_cpu.R[15] = " + pc_expr(b.addr + size_of(b), ctx) + ";\n";
        out += "    KELVARUNE_RUN_COUNT(" + total + " + " + cyc + ");\n";
    }
    return out + "    }\n";
}

// The flags whose value can change whether `cond` holds.
uint32_t condition_reads(uint32_t cond) {
    const uint16_t row = rules::kConditionRows[cond & 15];
    uint32_t reads = 0;
    for (uint32_t flag = 0; flag < 4; ++flag) {
        for (uint32_t f = 0; f < 16; ++f) {
            if (((row >> f) & 1u) != ((row >> (f ^ (1u << flag))) & 1u)) reads |= 1u << (28 + flag);
        }
    }
    return reads;
}

// For each instruction of the run, the flags read after it before being set again; all of them
// are live at the run's end, where the CPSR must be exact. The carry is read wherever the text
// of the instruction reads it (carry in, a shifter that keeps it).
std::vector<uint32_t> live_flags_after(const std::vector<Instr>& run, const CodegenCtx& ctx) {
    std::vector<uint32_t> after(run.size());
    uint32_t live = rules::kFlagsNzcv;
    for (size_t i = run.size(); i-- > 0;) {
        const Instr& ins = run[i];
        // Where a store may leave the run, before it and after it, the CPSR is exact.
        if (is_store(ins.op)) {
            after[i] = live = rules::kFlagsNzcv;
            continue;
        }
        after[i] = live;
        if (ins.set_flags && rules::condition_always(ins.cond))
            live &= ~(is_arithmetic(ins.op) ? rules::kFlagsNzcv : rules::kFlagsNzc);
        if (!rules::condition_always(ins.cond)) live |= condition_reads(ins.cond);
        std::string body;
        emit_body(body, ins, member_ctx(ctx, ins), kTop);
        if (body.find("cpsr_c()") != std::string::npos) live |= rules::kFlagC;
    }
    return after;
}

}  // namespace

std::string ArmCodegen::emit_counted_run(const std::vector<Instr>& run, const CodegenCtx& ctx, const std::string& each,
                                         const Instr* branch) {
    const Instr& last = run.back();
    const std::string total = "_run" + uniq_suffix(run.front());
    std::string most;
    bool stores = false;
    for (size_t i = 0; i < run.size(); ++i) {
        const bool store = is_store(run[i].op);
        // A store is left at its label in the one-by-one form, and goes on at the next one.
        if (store && (i == 0 || (i + 1 == run.size() && !branch)))
            throw std::invalid_argument("counted run starts or ends in a store");
        stores = stores || store;
        most += (most.empty() ? "" : " + ") + (store ? store_most(run[i], ctx) : full_cost(run[i], ctx));
    }
    std::string fits = "KELVARUNE_RUN_FITS(" + most + ")";
    if (stores && !branch) fits += " && !runtime_trace_enabled()";
    if (branch) {
        const std::string refill = codegen::refill_of(branch->target, branch->thumb != 0, ctx);
        fits = "KELVARUNE_RUN_FITS(" + most + " + " + full_cost(*branch, ctx) + (refill.empty() ? "" : " + " + refill) +
               ") && !runtime_trace_enabled()";
    }
    if (!ctx.run_guard.empty()) fits += " && " + ctx.run_guard;
    std::string out = "    if (" + fits + ") {\n";
    out += "    uint32_t " + total + " = 0u;\n";
    const std::vector<uint32_t> live = live_flags_after(run, ctx);
    for (size_t i = 0; i < run.size(); ++i) {
        const Instr& ins = run[i];
        CodegenCtx inner = member_ctx(ctx, ins);
        inner.live_flags = live[i];
        inner.untraced = stores || branch;
        const bool store = is_store(ins.op);
        if (store) inner.run_leave = "{ KELVARUNE_RUN_COUNT(" + total + "); goto " + codegen::label_of(ins.addr) + "; }\n";
        const bool conditional = !rules::condition_always(ins.cond);
        const std::string cyc = cyc_var_for(ins.addr);
        out += "    {\n    uint32_t " + cyc + " = " + (conditional ? failed_cost(ins, ctx) : full_cost(ins, ctx)) + ";\n";
        if (conditional) {
            out += "    if (arm_cond_passes(0x" + lower_hex(ins.cond) + "u)) {\n";
            out += std::string(kInner) + cyc + " = " + full_cost(ins, ctx) + ";\n";
        }
        if (!emit_body(out, ins, inner, conditional ? kInner : kTop))
            throw std::invalid_argument("counted run holds an instruction without a body");
        if (conditional) out += "    }\n";
        if (store) out += after_store_exit(ins, ctx, total);
        out += "    " + total + " += " + cyc + ";\n    }\n";
    }
    if (branch) {
        out += counted_branch(*branch, ctx, total);
    } else {
        out += "    g_cpu.R[15] = " + pc_expr(last.addr + size_of(last), ctx) + ";\n";
        out += "    KELVARUNE_RUN_COUNT(" + total + ");\n";
    }
    out += "    } else {\n" + each + "    }\n";
    return out;
}

CodegenBlock ArmCodegen::emit_block(const std::vector<Instr>& instrs, const CodegenCtx& ctx) {
    CodegenBlock block;
    block.count = instrs.size();
    for (const Instr& ins : instrs) {
        bool unimplemented = false;
        block.text += emit_instr(ins, ctx, &unimplemented);
        block.unimplemented = block.unimplemented || unimplemented;
    }
    return block;
}

}  // namespace armv4t
