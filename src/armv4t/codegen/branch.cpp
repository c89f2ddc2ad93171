/*
 * Writes the C text for branches and decides how control leaves or stays in the generated
 * function. emit_branch() picks the form by op, and direct targets go through
 * emit_direct_branch(), which sets R14 and R15, adds the refill cycles and then chooses a goto, a
 * call or a tail jump. Targets held in registers are resolved at run time by emit_bx() and
 * emit_bl_suffix(). On each way out, the cycles must be ticked before control moves on, and a call
 * clears the counter so that they are not charged twice.
 */
#include <cstdio>

#include "armv4t/codegen/emitters.h"

namespace armv4t::codegen {

std::string label_of(uint32_t address) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "L_%08X", address);
    return buf;
}

namespace {

// The key is the address doubled plus the Thumb bit, in 64 bits so that high addresses do not
// overflow: Thumb code at 0x08000100 has key 0x10000201. With a pc_base the real address is
// unknown, so the lookup is skipped and callers dispatch by address.
const std::string* known_function(uint32_t target, const CodegenCtx& ctx) {
    if (!ctx.functions || !ctx.pc_base.empty()) return nullptr;
    const auto it = ctx.functions->find(uint64_t{target} * 2 + (ctx.thumb ? 1u : 0u));
    return it == ctx.functions->end() ? nullptr : &it->second;
}

// Jumps to a label in the same C function. The cycles are ticked here since the loop may run for
// long before the function is left; a pc listed in idle_backedges also reports the loop to the
// runtime.
std::string back_into_range(uint32_t target, uint32_t pc, const CodegenCtx& ctx, const std::string& ind) {
    std::string out = ctx.untraced ? "" : ind + "if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_BRANCH, " +
                                              pc_expr(pc, ctx) + ", " + pc_expr(target, ctx) + ", 0u, 0u);\n";
    out += tick_text(cyc_var_for(pc), ctx, ind);
    if (ctx.idle_backedges && ctx.idle_backedges->count(pc)) out += ind + "runtime_idle_backedge(" + pc_expr(target, ctx) + ");\n";
    return out + ind + "goto " + label_of(target) + ";\n";
}

// Calls the target as a C function, directly if its name is known. Afterwards R15 must equal the
// return address. If it does not, the guest went elsewhere, so the pending return is cancelled and
// this function returns too, leaving its caller to check R15 in turn.
std::string call_out(uint32_t target, uint32_t pc, uint32_t ret, const CodegenCtx& ctx, const std::string& ind) {
    const std::string cyc = cyc_var_for(pc);
    const std::string back = pc_expr(ret & ~1u, ctx);
    std::string out = ind + cyc + " = 0u;\n";
    if (const std::string* name = known_function(target, ctx)) {
        out += ind + *name + "();\n";
    } else {
        out += ind + "runtime_dispatch(" + pc_expr(target, ctx) + ");\n";
    }
    return out + ind + "if (g_cpu.R[15] != " + back + ") { runtime_call_cancel_return(" + back + "); return; }\n";
}

// Leaves for good, so nothing may be emitted after it that still has to run.
std::string jump_out(uint32_t target, const CodegenCtx& ctx, const std::string& ind) {
    if (const std::string* name = known_function(target, ctx)) return ind + "KELVARUNE_TAIL_CALL(" + *name + ");\n";
    return ind + "KELVARUNE_TAIL_DISPATCH(" + pc_expr(target, ctx) + ");\n";
}

void emit_bx(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& ind) {
    const std::string t = "_bxt" + uniq_suffix(ins);
    // The target is copied first, and the later steps use the copy: R15 and the refill address
    // drop bit 0, while the T flag and the final dispatch still need it.
    out += ind + "uint32_t " + t + " = " + read_reg_expr(ins.rm, ins, ctx) + ";\n";
    out += ind + "g_cpu.R[15] = " + t + " & ~1u;\n";
    out += ind + "if (" + t + " & 1u) g_cpu.cpsr |= CPSR_T_BIT; else g_cpu.cpsr &= ~CPSR_T_BIT;\n";
    out += dynamic_refill_stmt(ins.addr, t + " & ~1u", t + " & 1u", ind);
    out += ind + "runtime_tick(" + cyc_var_for(ins.addr) + ");\n";
    // BX R14 is the usual return; bx_may_return extends the check to other registers.
    if (ins.rm == 14 || ctx.bx_may_return) out += ind + "if (runtime_call_should_return(g_cpu.R[15])) return;\n";
    out += ind + "KELVARUNE_TAIL_DISPATCH_WITH_EXCHANGE(" + t + ");\n";
}

// The second half of a Thumb BL whose target is known only from R14 at run time.
void emit_bl_suffix(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& ind) {
    const uint32_t ret = ins.addr + 2;
    const std::string t = "_blt" + uniq_suffix(ins);
    const std::string cyc = cyc_var_for(ins.addr);
    const std::string back = pc_expr(ret, ctx);
    // The target must be worked out before R14 is overwritten with the return address on the next
    // emitted line.
    out += ind + "uint32_t " + t + " = (g_cpu.R[14] + " + fmt_hex32(ins.imm) + ") & ~1u;\n";
    out += ind + "g_cpu.R[14] = " + pc_expr(ret | 1u, ctx) + ";\n";
    out += ind + "g_cpu.R[15] = " + t + ";\n";
    out += ind + "runtime_call_push_return(" + back + ");\n";
    out += dynamic_refill_stmt(ins.addr, t, "1u", ind);
    out += ind + "runtime_tick(" + cyc + ");\n";
    // The tick has charged these cycles already, so the counter restarts at zero for the code
    // after the call.
    out += ind + cyc + " = 0u;\n";
    out += ind + "runtime_dispatch(" + t + ");\n";
    out += ind + "if (g_cpu.R[15] != " + back + ") { runtime_call_cancel_return(" + back + "); return; }\n";
}

}  // namespace

// Gives the text for the extra cycles of refilling the pipeline at the target, or an empty string
// when there are none to add. With a pc_base the region is unknown here, so the runtime is asked
// instead.
std::string refill_of(uint32_t target, bool thumb, const CodegenCtx& ctx) {
    if (!ctx.pc_base.empty()) return "runtime_refill_cycles(" + pc_expr(target, ctx) + ", " + (thumb ? "1u)" : "0u)");
    if (target > 0x0FFFFFFFu) return "";
    const uint32_t region = target >> 24;
    // The refill takes two fetches, so two wait terms are added, the first with the last argument
    // false and the second with it true.
    if (region == 0x02 || (region >= 0x08 && region <= 0x0E))
        return fetch_wait_expr(target, thumb, false) + " + " + fetch_wait_expr(target, thumb, true);
    // Two 32-bit fetches on the 16-bit bus of palette RAM and VRAM.
    if (!thumb && (region == 0x05 || region == 0x06)) return "2u";
    return "";
}

// With a run_total set, the running sum goes into the count expression together with this
// instruction's own cycles; otherwise the counter is ticked directly.
std::string tick_text(const std::string& cyc, const CodegenCtx& ctx, const std::string& ind) {
    if (ctx.run_total.empty()) return ind + "runtime_tick(" + cyc + ");\n";
    return ind + "KELVARUNE_RUN_COUNT(" + ctx.run_total + " + " + cyc + ");\n";
}

// The returned pointer refers to the map's own entry, so it lasts only while that entry does. Null
// means no map or no entry for pc.
const uint32_t* link_branch_target(const std::unordered_map<uint32_t, uint32_t>* map, uint32_t pc) {
    if (!map) return nullptr;
    const auto it = map->find(pc);
    return it == map->end() ? nullptr : &it->second;
}

std::string emit_direct_branch(uint32_t target, uint32_t pc, bool link, uint32_t ret, bool thumb,
                               const CodegenCtx& ctx, const std::string& ind) {
    std::string out;
    const std::string cyc = cyc_var_for(pc);
    // Thumb return addresses carry bit 0 in R14, so that a later BX comes back in Thumb state.
    if (link) out += ind + "g_cpu.R[14] = " + pc_expr(thumb ? ret | 1u : ret, ctx) + ";\n";
    out += ind + "g_cpu.R[15] = " + pc_expr(target, ctx) + ";\n";
    const std::string refill = refill_of(target, thumb, ctx);
    if (!refill.empty()) out += ind + cyc + " += " + refill + ";\n";
    // A linked branch to the next instruction just loads R14. Execution falls through, so no
    // return is pushed and the cycles stay in the counter for a later tick.
    if (link && target == ret) return out;
    if (link) out += ind + "runtime_call_push_return(" + pc_expr(ret & ~1u, ctx) + ");\n";
    // Back into the function, a branch to itself included, stays in it.
    if (!link && ctx.block_start <= target && target <= pc && target < ctx.block_end)
        return out + back_into_range(target, pc, ctx, ind);
    out += tick_text(cyc, ctx, ind);
    // The call's cycles are charged now, so the frame's closing tick adds nothing.
    if (link) return out + call_out(target, pc, ret, ctx, ind);
    return out + jump_out(target, ctx, ind);
}

// Returns false, with nothing appended, for an op it does not handle, so the caller can try
// another emitter.
bool emit_branch(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& ind) {
    const bool thumb = ins.thumb != 0;
    switch (static_cast<IrOp>(ins.op)) {
    case IrOp::B: out += emit_direct_branch(ins.target, ins.addr, false, 0, thumb, ctx, ind); return true;
    case IrOp::Bl: {
        const uint32_t ret = ins.addr + (thumb ? 2u : 4u);
        // A call listed in lr_dead_calls becomes a plain jump to the mapped address. R14 is still
        // written as the guest would see it, but no return is pushed. The 0 passed as ret is not
        // used without link.
        if (const uint32_t* jump = link_branch_target(ctx.lr_dead_calls, ins.addr)) {
            out += ind + "g_cpu.R[14] = " + pc_expr(thumb ? ret | 1u : ret, ctx) + ";\n";
            out += emit_direct_branch(*jump, ins.addr, false, 0, thumb, ctx, ind);
        } else {
            out += emit_direct_branch(ins.target, ins.addr, true, ret, thumb, ctx, ind);
        }
        return true;
    }
    case IrOp::Bx: emit_bx(out, ins, ctx, ind); return true;
    // The first half of a Thumb BL just leaves its partial target in R14, where the second half
    // adds its own offset.
    case IrOp::BlHi: out += ind + "g_cpu.R[14] = " + pc_expr(ins.target, ctx) + ";\n"; return true;
    case IrOp::BlLo:
        if (const uint32_t* jump = link_branch_target(ctx.lr_dead_calls, ins.addr)) {
            out += ind + "g_cpu.R[14] = " + pc_expr((ins.addr + 2) | 1u, ctx) + ";\n";
            out += emit_direct_branch(*jump, ins.addr, false, 0, thumb, ctx, ind);
        } else {
            emit_bl_suffix(out, ins, ctx, ind);
        }
        return true;
    default: return false;
    }
}

}  // namespace armv4t::codegen

namespace armv4t {

// Makes the tail jump available outside this source, where jump_out() itself cannot be reached.
std::string jump_text(uint32_t target, const CodegenCtx& ctx, const std::string& indent) {
    return codegen::jump_out(target, ctx, indent);
}

}  // namespace armv4t
