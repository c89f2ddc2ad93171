/*
 * Writes the C text for single loads, stores and swaps. For a load or store, emit_memory puts the
 * address into locals, charges the memory cycles and the prefetch adjustment, and then hands over
 * to the load or store emitter for the access and base write-back. Cycles are added to the
 * variable named by cyc_var_for, which the caller's text must already have declared. Ordinary
 * paths leave the final tick to that caller, while paths that write R15 tick and dispatch
 * themselves.
 */
#include "armv4t/codegen/emitters.h"
#include "armv4t/instr_shapes.h"

namespace armv4t::codegen {
namespace {

using namespace armv4t::shapes;

// Names of the C locals that one instruction's text declares. All carry that instruction's suffix,
// and the address, load and store emitters must be given the same set.
struct Names {
    std::string base, off, morm, ea, post, mc, v;
};

Names names_for(const Instr& ins) {
    const std::string s = uniq_suffix(ins);
    return {"_base" + s, "_off" + s, "_morm" + s, "_ea" + s, "_post" + s, "_mc" + s, "_v" + s};
}

// Declares both candidate addresses: ea is where the access goes, post is always the base moved by
// the offset. With base 0x1000, offset 4 and a downward post-indexed form, ea is 0x1000 and post
// is 0xFFC; pre-indexed, both are 0xFFC.
void emit_address(std::string& out, const Instr& ins, const CodegenCtx& ctx, const Names& n, const std::string& ind) {
    const MemOperand& m = ins.mem;
    // A Thumb PC-relative load uses the PC rounded down to a word, so a PC value of 0x08000106
    // gives the base 0x08000104.
    const bool pc_literal = ins.thumb && m.rn == 15;
    out += ind + "uint32_t " + n.base + " = " + read_reg_expr(m.rn, ins, ctx) + (pc_literal ? " & ~3u" : "") + ";\n";
    out += ind + "uint32_t " + n.off + ";\n";
    if (!m.reg_offset) {
        out += ind + n.off + " = " + fmt_hex32(m.imm) + ";\n";
    } else {
        out += ind + "uint32_t " + n.morm + " = " + read_reg_expr(m.rm, ins, ctx) + ";\n";
        const auto type = static_cast<ShiftType>(m.shift);
        // Only the shifted value is taken. The shifter's carry is dropped because loads and stores
        // leave the flags alone.
        out += ind + n.off + " = " + immediate_shift_text(type, m.shift_amount, n.morm, n.off).value + ";\n";
    }
    const std::string moved = n.base + (m.up ? " + " : " - ") + n.off;
    out += ind + "uint32_t " + n.ea + " = " + (m.pre ? moved : n.base) + ";\n";
    out += ind + "uint32_t " + n.post + " = " + moved + ";\n";
}

// A misaligned word load reads the aligned word and rotates it: 0x44332211 read at an address
// ending in 1 gives 0x11443322. Zero rotation is a separate case since a C shift by 32 is
// undefined. An odd halfword load rotates likewise, 0x2211 becoming 0x11000022. Ldrsh gets no text
// here because emit_load handles it.
std::string load_stmt(IrOp op, const std::string& ea, const std::string& v) {
    switch (op) {
    case IrOp::Ldr:
        return "{ uint32_t _w = bus_read_u32(" + ea + " & ~3u); uint32_t _rot = (" + ea + " & 3u) * 8u; " + v +
               " = (_rot == 0u) ? _w : ((_w >> _rot) | (_w << (32u - _rot))); }\n";
    case IrOp::Ldrb: return v + " = bus_read_u8(" + ea + ");\n";
    case IrOp::Ldrh:
        return "{ uint32_t _h = bus_read_u16(" + ea + " & ~1u); if (" + ea + " & 1u) " + v +
               " = ((_h >> 8) | (_h << 24)); else " + v + " = _h; }\n";
    case IrOp::Ldrsb: return v + " = (uint32_t)(int32_t)(int8_t)bus_read_u8(" + ea + ");\n";
    default: return "";
    }
}

void emit_load(std::string& out, const Instr& ins, const Names& n, const std::string& ind) {
    const auto op = static_cast<IrOp>(ins.op);
    const MemOperand& m = ins.mem;
    out += ind + "uint32_t " + n.v + ";\n";
    // At an odd address the signed halfword load becomes a signed byte load of that address, so a
    // byte 0x80 there gives 0xFFFFFF80.
    if (op == IrOp::Ldrsh) {
        out += ind + "if (" + n.ea + " & 1u) " + n.v + " = (uint32_t)(int32_t)(int8_t)bus_read_u8(" + n.ea + ");\n";
        out += ind + "else " + n.v + " = (uint32_t)(int32_t)(int16_t)bus_read_u16(" + n.ea + ");\n";
    } else {
        out += ind + load_stmt(op, n.ea, n.v);
    }
    const std::string moved = m.writeback && m.pre ? n.ea : n.post;
    // Post-indexed forms move the base even when the writeback flag is clear. When base and
    // destination are the same register the update is skipped, so the loaded value wins.
    if (m.writeback || !m.pre) {
        out += ind + "if (" + dec(m.rn) + "u != " + dec(ins.rd) + "u) g_cpu.R[" + dec(m.rn) + "] = " + moved + ";\n";
    }
    if (ins.rd != 15) {
        out += ind + "g_cpu.R[" + dec(ins.rd) + "] = " + n.v + ";\n";
        // A load's write-back into R15 is no branch: the code goes on one instruction past it.
        if (m.rn == 15 && (m.writeback || !m.pre)) out += base_pc_exit(ins, moved, ind);
        return;
    }
    // Only bit 0 of the loaded value is cleared and the T bit is left alone, as an ARMv4T load
    // into R15 does not change state. The tick has to stand here, before the dispatch leaves the
    // text and bypasses the caller's closing tick.
    out += ind + "g_cpu.R[15] = " + n.v + " & ~1u;\n";
    out += dynamic_refill_stmt(ins.addr, n.v + " & ~1u", thumb_text(ins), ind);
    out += ind + "runtime_tick(" + cyc_var_for(ins.addr) + ");\n";
    out += ind + "KELVARUNE_TAIL_DISPATCH(" + n.v + " & ~1u);\n";
}

void emit_store(std::string& out, const Instr& ins, const CodegenCtx& ctx, const Names& n, const std::string& ind) {
    const auto op = static_cast<IrOp>(ins.op);
    const MemOperand& m = ins.mem;
    // A stored R15 reads as the instruction's address plus 12, so a store at 0x08000100 writes
    // 0x0800010C.
    const std::string d = ins.rd == 15 ? pc_expr(ins.addr + 12, ctx) : "g_cpu.R[" + dec(ins.rd) + "]";
    const std::string trace = ind + "if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, " +
                              pc_expr(ins.addr, ctx) + ", ";
    // A run's fast form, entered only with tracing off, has no event to report.
    const bool traced = !ctx.untraced;
    // Stores align the address down and do not rotate the data: a word stored to 0x03000003 goes
    // to 0x03000000. The trace event comes before the bus write and carries the same aligned
    // address and truncated value.
    if (op == IrOp::Str) {
        if (traced) out += trace + n.ea + " & ~3u, " + d + ", 4u);\n";
        out += ind + "bus_write_u32(" + n.ea + " & ~3u, " + d + ");\n";
    } else if (op == IrOp::Strh) {
        if (traced) out += trace + n.ea + " & ~1u, (uint32_t)(" + d + " & 0xFFFFu), 2u);\n";
        out += ind + "bus_write_u16(" + n.ea + " & ~1u, (uint16_t)(" + d + " & 0xFFFFu));\n";
    } else {
        if (traced) out += trace + n.ea + ", (uint32_t)(" + d + " & 0xFFu), 1u);\n";
        out += ind + "bus_write_u8(" + n.ea + ", (uint8_t)(" + d + " & 0xFFu));\n";
    }
    // Write-back comes after the bus write, so a store whose data register is also its base stores
    // the old base.
    if (!m.writeback && m.pre) return;
    const std::string moved = m.pre ? n.ea : n.post;
    if (m.rn != 15) {
        out += ind + "g_cpu.R[" + dec(m.rn) + "] = " + moved + ";\n";
        return;
    }
    // A store's write-back into R15 branches there, with the refill a written PC costs.
    const std::string cyc = cyc_var_for(ins.addr);
    out += ind + "g_cpu.R[15] = " + moved + " & ~3u;\n";
    // The frame's base cost includes refill cycles only where rd is 15, so a store that branches
    // through its base adds them here, before the tick.
    out += ind + cyc + " += 2u;\n";
    out += dynamic_refill_stmt(ins.addr, "g_cpu.R[15]", thumb_text(ins), ind);
    out += ind + "runtime_tick(" + cyc + ");\n";
    out += ind + "KELVARUNE_TAIL_DISPATCH(g_cpu.R[15]);\n";
}

}  // namespace

// Ends a load that wrote back into R15. With a moved base of 0x08000200, ARM code goes on at
// 0x08000204 and Thumb code at 0x08000202. The cycles are ticked here because the dispatch
// bypasses the caller's closing tick.
std::string base_pc_exit(const Instr& ins, const std::string& base, const std::string& ind) {
    return ind + "g_cpu.R[15] = " + base + " + " + (ins.thumb ? "2u" : "4u") + ";\n" + ind + "runtime_tick(" +
           cyc_var_for(ins.addr) + ");\n" + ind + "KELVARUNE_TAIL_DISPATCH(g_cpu.R[15]);\n";
}

// Returns false with nothing appended for other ops, which lets the caller emit its fallback. The
// address text must come first, since the cycle count, the prefetch adjustment and the access all
// use ea.
bool emit_memory(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& ind) {
    if (!is_single_transfer(ins.op)) return false;
    const Names n = names_for(ins);
    const bool load = is_load(ins.op);
    emit_address(out, ins, ctx, n, ind);
    // Inside a counted run: leaves before the prefetch model moves and anything is stored.
    if (!ctx.run_leave.empty()) out += ind + "if (!KELVARUNE_RUN_KEEPS_STORE(" + n.ea + ")) " + ctx.run_leave;
    out += ind + "uint32_t " + n.mc + " = runtime_mem_cycles(" + n.ea + ", " + dec(access_width(ins.op)) + "u, 0u);\n";
    // The run's entry guard reserved at most this many memory cycles for the store. A dearer one
    // leaves before its cycles are charged or its data written, so the one-by-one form can start
    // the store afresh.
    if (!ctx.run_leave.empty()) out += ind + "if (" + n.mc + " > KELVARUNE_RUN_STORE_MOST) " + ctx.run_leave;
    out += ind + cyc_var_for(ins.addr) + " += " + n.mc + ";\n";
    // A load passes one cycle more than its memory cycles, for the internal cycle in which the
    // register is written.
    out += prefetch_adjust_stmt(ins, load ? n.mc + " + 1u" : n.mc, n.ea, ind, ctx);
    if (load) {
        emit_load(out, ins, n, ind);
    } else {
        emit_store(out, ins, ctx, n, ind);
    }
    return true;
}

// Reads memory into a local, writes rm to memory and only then sets rd, so the exchange also works
// when rd is the same register as rm or rn.
bool emit_swap(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& ind) {
    if (!is_swap(ins.op)) return false;
    const bool word = is_op(ins, IrOp::Swp);
    const std::string s = uniq_suffix(ins);
    const std::string a = "_a" + s, o = "_o" + s, sa = "_sa" + s;
    const std::string rm = "g_cpu.R[" + dec(ins.rm) + "]";
    const std::string trace = ind + "if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, " +
                              pc_expr(ins.addr, ctx) + ", ";
    out += ind + "uint32_t " + a + " = g_cpu.R[" + dec(ins.rn) + "];\n";
    out += ind + "uint32_t " + sa + " = runtime_mem_cycles(" + a + (word ? " & ~3u, 4u" : ", 1u") + ", 0u);\n";
    // The read and the write cost the same, so an access of 3 cycles adds 6.
    out += ind + cyc_var_for(ins.addr) + " += 2u * " + sa + ";\n";
    // The prefetch model is adjusted once for the read, with its extra internal cycle, and once
    // for the write.
    out += prefetch_adjust_stmt(ins, sa + " + 1u", a, ind, ctx);
    out += prefetch_adjust_stmt(ins, sa, a, ind, ctx);
    if (word) {
        out += ind + "uint32_t " + o + " = bus_read_u32(" + a + " & ~3u);\n";
        // Misaligned words are rotated as in a plain word load; testing _rot avoids a shift by 32.
        // The store side uses the aligned address with rm unrotated.
        out += ind + "{ uint32_t _rot = (" + a + " & 3u) * 8u; if (_rot) " + o + " = (" + o + " >> _rot) | (" + o +
               " << (32u - _rot)); }\n";
        out += trace + a + " & ~3u, " + rm + ", 4u);\n";
        out += ind + "bus_write_u32(" + a + " & ~3u, " + rm + ");\n";
    } else {
        out += ind + "uint8_t " + o + " = bus_read_u8(" + a + ");\n";
        out += trace + a + ", (uint32_t)(" + rm + " & 0xFFu), 1u);\n";
        out += ind + "bus_write_u8(" + a + ", (uint8_t)(" + rm + " & 0xFFu));\n";
    }
    out += ind + "g_cpu.R[" + dec(ins.rd) + "] = " + o + ";\n";
    return true;
}

}  // namespace armv4t::codegen
