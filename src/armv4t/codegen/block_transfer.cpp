/*
 * Writes the C text that carries out one block load or store. emit_block_transfer() emits the
 * start address and the final base, then one access per listed register from R0 upwards, moving
 * the address on by 4 each time. The access cycles are summed on the way and charged before the
 * last access, because that one may leave the generated function. A load of R15 ends with refill,
 * tick and dispatch through leave_through_pc(). An empty list takes its own path in
 * emit_empty_list().
 */
#include "armv4t/codegen/emitters.h"
#include "armv4t/instr_shapes.h"

namespace armv4t::codegen {
namespace {

// Names of the generated locals: b is the base on entry, a the current address, fb the final base,
// lo the first address, ba the summed access cycles, mc the cycles of an empty list's single
// access, and pcv the loaded R15.
struct Names {
    std::string b, a, fb, lo, ba, mc, pcv;
};

Names names_for(const Instr& ins) {
    const std::string s = uniq_suffix(ins);
    return {"_b" + s, "_a" + s, "_fb" + s, "_lo" + s, "_ba" + s, "_mc" + s, "_pc" + s};
}

// The trace event precedes the write, and both use the address with its low two bits cleared. The
// text in d is emitted twice, so it must be an expression without side effects.
std::string trace_write(const Instr& ins, const CodegenCtx& ctx, const std::string& a, const std::string& d,
                        const std::string& ind) {
    return ind + "if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, " + pc_expr(ins.addr, ctx) +
           ", " + a + " & ~3u, " + d + ", 4u);\n" + ind + "bus_write_u32(" + a + " & ~3u, " + d + ");\n";
}

// The mode is tested at run time. If the test fails, control drops to the plain R15 load that the
// caller emits next. Otherwise this line must add the refill and tick by itself, since its return
// skips the code that would do so.
std::string exception_return_line(const Names& n, const std::string& cyc, const std::string& ind) {
    return ind + "if (" + kPrivilegedMode + ") { " + cyc + " += runtime_exception_return_refill(" + n.pcv +
           " & ~1u); runtime_tick(" + cyc + "); runtime_exception_return(" + n.pcv + " & ~1u); return; }\n";
}

// The refill cycles have to be in the counter before the tick charges it. With may_return, the
// text first asks the runtime whether to return to the C caller instead of dispatching.
void leave_through_pc(std::string& out, const Instr& ins, bool may_return, const std::string& ind) {
    out += dynamic_refill_stmt(ins.addr, "g_cpu.R[15]", thumb_text(ins), ind);
    out += ind + "runtime_tick(" + cyc_var_for(ins.addr) + ");\n";
    if (may_return) out += ind + "if (runtime_call_should_return(g_cpu.R[15])) return;\n";
    out += ind + "KELVARUNE_TAIL_DISPATCH(g_cpu.R[15]);\n";
}

// An empty list transfers R15 alone and moves the base by 16 words.
void emit_empty_list(std::string& out, const Instr& ins, const CodegenCtx& ctx, const Names& n, const std::string& ind) {
    const BlockOperand& bl = ins.block;
    const std::string cyc = cyc_var_for(ins.addr);
    out += ind + "uint32_t " + n.b + " = g_cpu.R[" + dec(bl.rn) + "];\n";
    // The addresses are those of a full 16-register list. From base 0x1000 the single word is at
    // 0x1000 or, with pre, 0x1004 going up, and at 0xFC4 or, with pre, 0xFC0 going down.
    if (bl.up) {
        out += ind + "uint32_t " + n.a + " = " + n.b + (bl.pre ? " + 4u" : "") + ";\n";
        out += ind + "uint32_t " + n.fb + " = " + n.b + " + 0x40u;\n";
    } else {
        out += ind + "uint32_t " + n.a + " = " + n.b + (bl.pre ? " - 0x40u" : " - 0x3Cu") + ";\n";
        out += ind + "uint32_t " + n.fb + " = " + n.b + " - 0x40u;\n";
    }
    out += ind + "uint32_t " + n.mc + " = runtime_mem_cycles(" + n.a + " & ~3u, 4u, 0u);\n";
    out += ind + cyc + " += " + n.mc + ";\n";
    // A load passes one cycle more than its memory time, for the internal cycle that ends an LDM.
    out += prefetch_adjust_stmt(ins, bl.load ? n.mc + " + 1u" : n.mc, n.a, ind, ctx);
    const std::string writeback = ind + "g_cpu.R[" + dec(bl.rn) + "] = " + n.fb + ";\n";
    if (!bl.load) {
        out += trace_write(ins, ctx, n.a, stm_pc_store_value(ins, ctx), ind);
        if (bl.writeback) out += writeback;
        // Writing back to R15 is itself a jump, so the code must leave here.
        if (bl.writeback && bl.rn == 15) out += base_pc_exit(ins, n.fb, ind);
        return;
    }
    out += ind + "uint32_t " + n.pcv + " = bus_read_u32(" + n.a + " & ~3u);\n";
    // This has to precede the exception return, which leaves the function and would otherwise lose
    // the new base.
    if (bl.writeback) out += writeback;
    if (bl.psr) out += exception_return_line(n, cyc, ind);
    out += ind + "g_cpu.R[15] = " + n.pcv + " & ~1u;\n";
    leave_through_pc(out, ins, false, ind);
}

std::string store_value(const Instr& ins, const CodegenCtx& ctx, const Names& n, uint32_t k) {
    const BlockOperand& bl = ins.block;
    const uint32_t lower = bl.rlist & ((1u << k) - 1u);
    if (k == 15) return stm_pc_store_value(ins, ctx);
    // A stored base has its old value only if it is the lowest register in the list. STMIA
    // R1!,{R0,R1} stores the new R1, while STMIA R1!,{R1,R2} stores the old one, which g_cpu.R
    // still holds because writeback comes after the stores.
    if (bl.writeback && k == bl.rn && lower != 0) return n.fb;
    if (bl.psr) return "runtime_read_user_reg(" + dec(k) + "u)";
    return "g_cpu.R[" + dec(k) + "]";
}

void emit_transfer(std::string& out, const Instr& ins, const CodegenCtx& ctx, const Names& n, uint32_t k,
                   const std::string& ind) {
    const BlockOperand& bl = ins.block;
    const std::string word = "bus_read_u32(" + n.a + " & ~3u)";
    if (!bl.load) {
        out += trace_write(ins, ctx, n.a, store_value(ins, ctx, n, k), ind);
    } else if (k == 15) {
        out += ind + "uint32_t " + n.pcv + " = " + word + ";\n";
        if (bl.psr) out += exception_return_line(n, cyc_var_for(ins.addr), ind);
        out += ind + "g_cpu.R[15] = " + n.pcv + " & ~1u;\n";
    } else if (bl.psr && !(bl.rlist & 0x8000u)) {
        out += ind + "runtime_write_user_reg(" + dec(k) + "u, " + word + ");\n";
    } else {
        out += ind + "g_cpu.R[" + dec(k) + "] = " + word + ";\n";
    }
}

}  // namespace

std::string stm_pc_store_value(const Instr& ins, const CodegenCtx& ctx) {
    if (!ins.thumb) return pc_expr(shapes::stm_pc_value(ins), ctx);
    if (ctx.pc_base.empty()) return fmt_hex32(shapes::stm_pc_value(ins));
    // The address is known only at run time here, so the word alignment must be part of the text.
    // Instructions at offsets 0x100 and 0x102 both give 0x108.
    return "((" + pc_expr(ins.addr + 4, ctx) + " & ~2u) + 4u)";
}

void emit_block_transfer(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& ind) {
    const BlockOperand& bl = ins.block;
    const Names n = names_for(ins);
    if (bl.rlist == 0) {
        emit_empty_list(out, ins, ctx, n, ind);
        return;
    }
    const uint32_t bytes = 4 * shapes::count_registers(bl.rlist);
    out += ind + "uint32_t " + n.b + " = g_cpu.R[" + dec(bl.rn) + "];\n";
    if (bl.up) {
        out += ind + "uint32_t " + n.a + " = " + n.b + (bl.pre ? " + 4u" : "") + ";\n";
    } else {
        // Going down still starts at the lowest word. Three registers from base 0x1000 start at
        // 0xFF4 with pre or 0xFF8 without, and the final base is 0xFF4 in both cases.
        out += ind + "uint32_t " + n.a + " = " + n.b + " - " + dec(bl.pre ? bytes : bytes - 4) + "u;\n";
    }
    out += ind + "uint32_t " + n.fb + " = " + n.b + (bl.up ? " + " : " - ") + dec(bytes) + "u;\n";
    // The current address moves during the transfer, so the first one is kept for the prefetch
    // adjustment.
    out += ind + "uint32_t " + n.lo + " = " + n.a + ";\n";
    out += ind + "uint32_t " + n.ba + " = 0u;\n";
    const bool pc_loaded = bl.load && (bl.rlist & 0x8000u);
    // A base that is itself loaded keeps the loaded value, so its writeback text stays empty.
    const bool base_loaded = bl.load && (bl.rlist & (1u << bl.rn));
    const std::string writeback =
        bl.writeback && !base_loaded ? ind + "g_cpu.R[" + dec(bl.rn) + "] = " + n.fb + ";\n" : std::string();
    // The list is not empty at this point, so the search below stops at a set bit.
    uint32_t highest = 15;
    while (!(bl.rlist & (1u << highest))) --highest;
    bool first = true;
    for (uint32_t k = 0; k < 16; ++k) {
        if (!(bl.rlist & (1u << k))) continue;
        // The first access is non-sequential and the following ones are sequential.
        out += ind + n.ba + " += runtime_mem_cycles(" + n.a + " & ~3u, 4u, " + (first ? "0u" : "1u") + ");\n";
        first = false;
        // Charged ahead of the last transfer, because an exception return emitted there ticks the
        // counter and leaves.
        if (k == highest) {
            out += ind + cyc_var_for(ins.addr) + " += " + n.ba + ";\n";
            out += prefetch_adjust_stmt(ins, bl.load ? n.ba + " + 1u" : n.ba, n.lo, ind, ctx);
        }
        // A loaded R15 is the last word: the base goes back first, into the bank of the mode an
        // exception return is about to leave.
        if (k == 15 && pc_loaded) out += writeback;
        emit_transfer(out, ins, ctx, n, k, ind);
        out += ind + n.a + " += 4u;\n";
    }
    if (pc_loaded) {
        // A load of R15 through R13 is the usual stack return, so it gets the return check; other
        // bases go straight to dispatch.
        leave_through_pc(out, ins, bl.rn == 13, ind);
        return;
    }
    out += writeback;
    if (!writeback.empty() && bl.rn == 15) out += base_pc_exit(ins, n.fb, ind);
}

}  // namespace armv4t::codegen
