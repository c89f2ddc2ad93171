#include <cstdio>

#include "armv4t/alu_rules.h"
#include "armv4t/codegen/codegen.h"

namespace armv4t {
namespace {

constexpr uint32_t kFetchWaitLimit = 0x0FFFFFFFu;

std::string hex_digits(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// Regions whose wait states the game can change at run time: EWRAM and the cartridge.
bool region_has_table_waits(uint32_t region) { return region == 0x02 || (region >= 0x08 && region <= 0x0E); }

std::string table_name(bool halfword, bool sequential) {
    return std::string("(uint32_t)g_runtime_waits.") + (sequential ? 's' : 'n') + (halfword ? "16" : "32");
}

}  // namespace

std::string fmt_hex32(uint32_t v) { return "0x" + hex_digits(v) + "u"; }

std::string uniq_suffix(const Instr& ins) { return "_" + hex_digits(ins.addr); }

std::string cyc_var_for(uint32_t address) { return "_cyc_" + hex_digits(address); }

std::string pc_expr(uint32_t v, const CodegenCtx& ctx) {
    if (ctx.pc_base.empty()) return fmt_hex32(v);
    return "(" + ctx.pc_base + " + " + fmt_hex32(v - ctx.block_start) + ")";
}

std::string read_reg_expr(uint32_t reg, const Instr& ins, const CodegenCtx& ctx) {
    if (reg == 15) return pc_expr(ins.addr + (ins.thumb ? 4u : 8u), ctx);
    return "g_cpu.R[" + std::to_string(reg) + "]";
}

std::string fetch_wait_expr(uint32_t address, bool halfword, bool sequential) {
    if (address > kFetchWaitLimit) return "0u";
    const uint32_t region = address >> 24;
    if (region_has_table_waits(region)) return table_name(halfword, sequential) + "[" + std::to_string(region) + "]";
    // Palette RAM and VRAM sit on a 16-bit bus: a word fetch waits one cycle.
    return !halfword && (region == 0x05 || region == 0x06) ? "1u" : "0u";
}

std::string cost_with_fetch(uint32_t base, uint32_t address, bool thumb, bool sequential, const CodegenCtx& ctx) {
    const std::string wait = ctx.pc_base.empty()
                                 ? fetch_wait_expr(address, thumb, sequential)
                                 : table_name(thumb, sequential) + "[(" + ctx.pc_base + " >> 24) & 15u]";
    if (wait == "0u") return std::to_string(base) + "u";
    if (wait == "1u") return std::to_string(base + 1) + "u";
    return std::to_string(base) + "u + " + wait;
}

namespace {
bool prefetch_adjusts(const Instr& ins) {
    const uint32_t region = ins.addr >> 24;
    return region >= 0x08 && region <= 0x0D;
}
}  // namespace

std::string prefetch_adjust_stmt(const Instr& ins, const std::string& cycles, const std::string& address,
                                 const std::string& indent, const CodegenCtx& ctx) {
    if (!prefetch_adjusts(ins)) return "";
    return indent + cyc_var_for(ins.addr) + " += runtime_prefetch_adjust(" + cycles + ", " + address + ", " +
           pc_expr(ins.addr, ctx) + ", " + (ins.thumb ? "1u" : "0u") + ");\n";
}

// The stall model leaves max(c, a) - a + s - n of c data cycles, a >= s + 1 and c >= 1: the
// difference is at most s - 1, s the sequential halfword wait of the code's region.
std::string prefetch_adjust_most(const Instr& ins) {
    if (!prefetch_adjusts(ins)) return "";
    return "(uint32_t)g_runtime_waits.s16[" + std::to_string(ins.addr >> 24) + "]";
}

std::string dynamic_refill_stmt(uint32_t address, const std::string& target, const std::string& thumb,
                                const std::string& indent) {
    return indent + cyc_var_for(address) + " += runtime_refill_cycles(" + target + ", " + thumb + ");\n";
}

// The amount is known now, so the shifter's rule for it is chosen here: each case is one
// constant expression for the value and one for the carry.
ShiftText immediate_shift_text(ShiftType type, uint32_t amount, const std::string& value, const std::string& result) {
    const rules::ImmediateShift s = rules::immediate_shift(type, amount);
    const std::string& v = value;
    const std::string n = std::to_string(s.amount);
    const auto bit = [&v](uint32_t b) { return "(" + v + " >> " + std::to_string(b) + ") & 1u"; };
    switch (s.type) {
    case ShiftType::Lsl:
        if (s.amount == 0) return {v, "cpsr_c()"};
        return {v + " << " + n, bit(32 - s.amount)};
    case ShiftType::Lsr:
        if (s.amount == 32) return {"0u", bit(31)};
        return {v + " >> " + n, bit(s.amount - 1)};
    case ShiftType::Asr:
        if (s.amount == 32) return {"(" + v + " & 0x80000000u) ? 0xFFFFFFFFu : 0u", bit(31)};
        return {"(uint32_t)((int32_t)" + v + " >> " + n + ")", bit(s.amount - 1)};
    case ShiftType::Ror:
        return {"(" + v + " >> " + n + ") | (" + v + " << " + std::to_string(32 - s.amount) + ")",
                "(" + result + " >> 31) & 1u"};
    default: return {"(" + v + " >> 1) | (cpsr_c() << 31)", v + " & 1u"};  // RRX
    }
}

}  // namespace armv4t
