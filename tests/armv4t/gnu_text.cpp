/*
 * Reduces a decoded record and a line of objdump output to the same string form, so that plain
 * equality shows whether two decoders agree. On the record side gnu_text chooses an operand layout
 * from the op number and leaves the larger groups to helpers. On the objdump side
 * normalise_objdump cuts the line into mnemonic and operands, rewrites aliases step by step and
 * puts the pieces back together. Both sides hold the mnemonic as a GnuMnemonic and finish with
 * join, so a spelling changed on one side has to change on the other too.
 */
#include "gnu_text.h"

#include <cstdio>
#include <cstring>
#include <regex>
#include <vector>

namespace kvtest {
namespace {

using armv4t::Instr;
using armv4t::IrOp;

// Mnemonic split into its parts.
struct GnuMnemonic {
    // Includes the addressing mode of a block transfer, as in "ldmia", once block or
    // fold_block_alias has run.
    std::string base;
    // Printed before the condition, as unified syntax wants: "add", s and "eq" give "addseq".
    bool s = false;
    std::string cond;
};

// Indexed by the condition field. Entry 14, always, is empty, so join adds nothing for it.
const char* const kConds[16] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc",
                                "hi", "ls", "ge", "lt", "gt", "le", "", "nv"};

// The format must consume exactly one long long, hence the "ll" in the callers' "%llx".
std::string fmt(const char* f, long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

std::string reg(unsigned r) { return "r" + std::to_string(r); }

// Prints the 32 bits as a signed number, so 0xff000000 becomes "#-16777216". fold_rotation uses it
// as well, which keeps both sides on the same sign convention.
std::string imm(uint32_t v) { return "#" + std::to_string(static_cast<int32_t>(v)); }

bool is_op(const Instr& in, IrOp op) { return in.op == static_cast<uint16_t>(op); }

std::string join(const GnuMnemonic& m) { return m.base + (m.s ? "s" : "") + m.cond; }

const char* const kShiftNames[5] = {"lsl", "lsr", "asr", "ror", "rrx"};

// ", lsl #3" style suffix of a register operand; empty for LSL #0.
std::string shift_suffix(uint8_t shift, uint8_t amount, bool by_reg) {
    // With by_reg set, amount is a register number and not a count, so it must not go through the
    // zero-means-32 rule below.
    if (by_reg) return std::string(", ") + kShiftNames[shift] + " " + reg(amount);
    if (shift == 4) return ", rrx";
    if (shift == 0 && amount == 0) return "";
    const unsigned n = amount == 0 ? 32 : amount;  // LSR/ASR #0 mean 32
    return std::string(", ") + kShiftNames[shift] + " #" + std::to_string(n);
}

std::string op2_text(const armv4t::Op2& o) {
    if (!o.is_reg) return imm(o.imm);
    return reg(o.rm) + shift_suffix(o.shift, o.shift_amount, o.shift_by_reg);
}

std::string data_processing(const Instr& in, GnuMnemonic m) {
    // This range of op numbers holds the compares. They have no destination and set the flags by
    // nature, so neither Rd nor an "s" is printed for them.
    const bool compare = in.op >= 9 && in.op <= 12;
    m.s = in.set_flags && !compare;
    const armv4t::Op2& o = in.op2;
    // A register move with LSL #0 is a plain copy and stays "mov". Anything else takes the shift's
    // name: LSR with amount 0 gives "lsr r0, r1, #32".
    if (is_op(in, IrOp::Mov) && o.is_reg && !(o.shift == 0 && o.shift_amount == 0 && !o.shift_by_reg)) {
        // UAL writes a shifted move as the shift itself.
        m.base = kShiftNames[o.shift];
        std::string ops = reg(in.rd) + ", " + reg(o.rm);
        if (o.shift_by_reg) {
            // Here shift_amount holds the number of the register that supplies the count.
            ops += ", " + reg(o.shift_amount);
        } else if (o.shift != 4) {
            ops += ", #" + std::to_string(o.shift_amount == 0 ? 32 : o.shift_amount);
        }
        return join(m) + " " + ops;
    }
    if (compare) return join(m) + " " + reg(in.rn) + ", " + op2_text(o);
    // Moves have a single source, so Rn is left out instead of being printed as r0.
    if (is_op(in, IrOp::Mov) || is_op(in, IrOp::Mvn)) return join(m) + " " + reg(in.rd) + ", " + op2_text(o);
    return join(m) + " " + reg(in.rd) + ", " + reg(in.rn) + ", " + op2_text(o);
}

std::string transfer(const Instr& in, const GnuMnemonic& m) {
    const armv4t::MemOperand& a = in.mem;
    std::string offset;
    if (a.reg_offset) {
        // The sign belongs to the register and comes before its shift, as in "-r5, ror #7".
        offset = std::string(", ") + (a.up ? "" : "-") + reg(a.rm) + shift_suffix(a.shift, a.shift_amount, false);
    } else if (a.imm != 0 || !a.up || !a.pre) {
        // A zero offset is dropped only for the pre-indexed, upward form "[r1]". The others keep
        // it, as "[r1, #-0]" and "[r1], #0". The sign is a separate string because an integer
        // cannot carry minus zero.
        offset = ", #" + std::string(a.up ? "" : "-") + std::to_string(a.imm);
    }
    std::string addr = "[" + reg(a.rn);
    // Pre-indexing puts the offset inside the brackets, with "!" for write-back. Post-indexing
    // puts it behind them, where write-back is implied and gets no mark.
    addr += a.pre ? offset + "]" + (a.writeback ? "!" : "") : "]" + offset;
    return join(m) + " " + reg(in.rd) + ", " + addr;
}

std::string reg_list(uint16_t rlist) {
    std::string s = "{";
    for (unsigned r = 0; r < 16; ++r) {
        if (!(rlist & (1u << r))) continue;
        // A length above 1 means a register already follows the brace. Mask 0x4010 gives "{r4,
        // r14}".
        if (s.size() > 1) s += ", ";
        s += reg(r);
    }
    return s + "}";
}

std::string block(const Instr& in, GnuMnemonic m) {
    const armv4t::BlockOperand& b = in.block;
    // Indexed by pre, then up: before and downward, [1][0], is "db".
    static const char* const modes[2][2] = {{"da", "ia"}, {"db", "ib"}};
    m.base += modes[b.pre][b.up];
    // The Thumb disassembler drops "!" when the base is loaded, as later cores do not write back.
    const bool wb = b.writeback && !(in.thumb && b.load && (b.rlist & (1u << b.rn)));
    return join(m) + " " + reg(b.rn) + (wb ? "!" : "") + ", " + reg_list(b.rlist) + (b.psr ? "^" : "");
}

std::string msr(const Instr& in, const GnuMnemonic& m) {
    std::string fields = in.use_spsr ? "SPSR_" : "CPSR_";
    static const char order[4] = {'f', 's', 'x', 'c'};
    for (int i = 0; i < 4; ++i) {
        // The mask's top bit is f and its lowest is c, so psr_mask 9 gives "CPSR_fc". Letters come
        // out in this fixed order.
        if (in.psr_mask & (8 >> i)) fields += order[i];
    }
    return join(m) + " " + fields + ", " + (in.op2.is_reg ? reg(in.op2.rm) : imm(in.op2.imm));
}

}  // namespace

std::string gnu_text(const Instr& in) {
    // Tested first, so that no other field of an undefined record is interpreted.
    if (in.is_undefined) return "undefined";
    GnuMnemonic m;
    m.base = armv4t::ir_op_name(static_cast<IrOp>(in.op));
    m.cond = in.cond < 16 ? kConds[in.cond] : "??";
    // This range and the next rely on the numeric order of IrOp. Renumbering the enum would send
    // records to the wrong layout without a compile error.
    if (in.op >= 1 && in.op <= 16) return data_processing(in, m);
    if (in.op >= 23 && in.op <= 30) return transfer(in, m);
    switch (static_cast<IrOp>(in.op)) {
        case IrOp::B:
        case IrOp::Bl: return join(m) + " " + fmt("0x%llx", in.target);
        case IrOp::Bx: return join(m) + " " + reg(in.rm);
        case IrOp::Ldm:
        case IrOp::Stm: return block(in, m);
        case IrOp::Swp:
        case IrOp::Swpb: return join(m) + " " + reg(in.rd) + ", " + reg(in.rm) + ", [" + reg(in.rn) + "]";
        case IrOp::Mul:
        case IrOp::Mla: {
            m.s = in.set_flags;
            std::string t = join(m) + " " + reg(in.rd) + ", " + reg(in.rm) + ", " + reg(in.rs);
            // The accumulate form has the addend as a fourth operand, taken from rn.
            return is_op(in, IrOp::Mla) ? t + ", " + reg(in.rn) : t;
        }
        case IrOp::Umull:
        case IrOp::Umlal:
        case IrOp::Smull:
        case IrOp::Smlal:
            m.s = in.set_flags;
            // GNU syntax names the low half of the product first, which this record keeps in rn,
            // and the high half, rd, second.
            return join(m) + " " + reg(in.rn) + ", " + reg(in.rd) + ", " + reg(in.rm) + ", " + reg(in.rs);
        case IrOp::Swi:
            m.base = "svc";
            // The two instruction sets print the number differently: 5 is "5" in Thumb, while
            // 0x123456 is "0x00123456" in ARM.
            return join(m) + " " + (in.thumb ? std::to_string(in.imm) : fmt("0x%08llx", in.imm));
        case IrOp::Mrs: return join(m) + " " + reg(in.rd) + ", " + (in.use_spsr ? "SPSR" : "CPSR");
        case IrOp::Msr: return msr(in, m);
        default: return "unsupported " + join(m);
    }
}

namespace {

struct BaseInfo {
    const char* name;
    // True where an "s" after the name may be the flag-setting suffix.
    bool has_s;
};

// Every name stands before the shorter names it begins with, so that "ldrsb" is not read as
// "ldr" + "sb".
const BaseInfo kBases[] = {
    {"tstp", false},  {"teqp", false},  {"cmpp", false},  {"cmnp", false},  {"ldmia", false},
    {"ldmib", false}, {"ldmda", false}, {"ldmdb", false}, {"ldmfd", false},
    {"ldmfa", false}, {"ldmed", false}, {"ldmea", false}, {"stmia", false}, {"stmib", false},
    {"stmda", false}, {"stmdb", false}, {"stmfd", false}, {"stmfa", false}, {"stmed", false},
    {"stmea", false}, {"ldrsb", false}, {"ldrsh", false}, {"ldrbt", false}, {"strbt", false},
    {"umull", true},  {"umlal", true},  {"smull", true},  {"smlal", true},  {"ldrh", false},
    {"ldrb", false},  {"ldrt", false},  {"strh", false},  {"strb", false},  {"strt", false},
    {"swpb", false},  {"push", false},  {"ldr", false},   {"str", false},   {"ldm", false},
    {"stm", false},   {"pop", false},   {"swp", false},   {"mul", true},    {"mla", true},
    {"svc", false},   {"mrs", false},   {"msr", false},   {"and", true},    {"eor", true},
    {"sub", true},    {"rsb", true},    {"add", true},    {"adc", true},    {"sbc", true},
    {"rsc", true},    {"tst", false},   {"teq", false},   {"cmp", false},   {"cmn", false},
    {"orr", true},    {"mov", true},    {"bic", true},    {"mvn", true},    {"lsl", true},
    {"lsr", true},    {"asr", true},    {"ror", true},    {"rrx", true},    {"neg", true},
    {"nop", false},   {"udf", false},   {"bx", false},    {"bl", false},    {"b", false},
};

// Accepts a whole condition suffix or nothing. An empty one means always; on failure *cond is left
// as it was.
bool parse_cond(const std::string& s, std::string* cond) {
    if (s.empty()) {
        cond->clear();
        return true;
    }
    for (int i = 0; i < 16; ++i) {
        if (i != 14 && s == kConds[i]) {
            *cond = s;
            return true;
        }
    }
    // Synonyms for carry set and carry clear, mapped to the spellings in kConds so that both sides
    // match.
    if (s == "hs" || s == "lo") {
        *cond = s == "hs" ? "cs" : "cc";
        return true;
    }
    return false;
}

bool parse_mnemonic(std::string text, GnuMnemonic* out) {
    for (const char* suffix : {".n", ".w"}) {
        const size_t at = text.rfind(suffix);
        // Both width suffixes are two characters long and count only at the very end of the
        // mnemonic.
        if (at != std::string::npos && at + 2 == text.size()) text.erase(at);
    }
    for (const BaseInfo& b : kBases) {
        const size_t len = std::strlen(b.name);
        // A matching prefix is only a candidate. "bls" first matches "bl", but "s" is no
        // condition, so the search goes on to "b" with "ls".
        if (text.compare(0, len, b.name) != 0) continue;
        std::string rest = text.substr(len);
        GnuMnemonic m;
        m.base = b.name;
        // The flag suffix is tried before a bare condition. This is unambiguous, since no
        // condition name begins with "s".
        if (b.has_s && !rest.empty() && rest[0] == 's' && parse_cond(rest.substr(1), &m.cond)) {
            m.s = true;
            *out = m;
            return true;
        }
        if (parse_cond(rest, &m.cond)) {
            *out = m;
            return true;
        }
    }
    return false;
}

std::vector<std::string> split_operands(const std::string& ops) {
    // Commas inside [] and {} stay with their group.
    std::vector<std::string> parts;
    std::string cur;
    int depth = 0;
    for (char c : ops) {
        if (c == '[' || c == '{') ++depth;
        if (c == ']' || c == '}') --depth;
        // "r0, [r1, #4]" therefore gives two operands, not three.
        if (c == ',' && depth == 0) {
            parts.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    parts.push_back(cur);
    std::vector<std::string> trimmed;
    for (const std::string& p : parts) {
        const size_t first = p.find_first_not_of(" \t");
        // Blank pieces are dropped, so an empty operand string yields an empty vector and not one
        // empty operand.
        if (first == std::string::npos) continue;
        trimmed.push_back(p.substr(first, p.find_last_not_of(" \t") - first + 1));
    }
    return trimmed;
}

std::string join_operands(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& p : parts) s += (s.empty() ? "" : ", ") + p;
    return s;
}

std::string rename_registers(const std::string& ops) {
    // The word boundaries keep "sp" from matching inside "spsr". The regexes are static so that
    // they are built only once.
    static const std::regex sp("\\bsp\\b"), lr("\\blr\\b"), pc("\\bpc\\b");
    return std::regex_replace(std::regex_replace(std::regex_replace(ops, sp, "r13"), lr, "r14"), pc, "r15");
}

// Two-operand Thumb forms "op rd, x" that mean "op rd, rd, x".
bool is_two_operand_alu(const std::string& base) {
    static const char* const names[] = {"and", "eor", "lsl", "lsr", "asr", "ror", "adc", "sbc",
                                        "orr", "bic", "mul", "add", "sub"};
    for (const char* n : names) {
        if (base == n) return true;
    }
    return false;
}

void fold_block_alias(GnuMnemonic& m, std::vector<std::string>& ops) {
    if (m.base == "push" || m.base == "pop") {
        // block prints the base register explicitly, so the implied stack pointer is added: "push
        // {r4, r14}" becomes "stmdb r13!, {r4, r14}".
        ops.insert(ops.begin(), "r13!");
        m.base = m.base == "push" ? "stmdb" : "ldmia";
        return;
    }
    if (m.base == "ldm" || m.base == "stm") {
        m.base += "ia";
        return;
    }
    // Stack-named modes: full/empty, descending/ascending.
    static const char* const aliases[][2] = {{"ldmfd", "ldmia"}, {"ldmfa", "ldmda"}, {"ldmed", "ldmib"},
                                             {"ldmea", "ldmdb"}, {"stmfd", "stmdb"}, {"stmfa", "stmib"},
                                             {"stmed", "stmda"}, {"stmea", "stmia"}};
    for (const auto& a : aliases) {
        // The loop can run on after a hit, because no replacement name appears in the alias
        // column.
        if (m.base == a[0]) m.base = a[1];
    }
}

// objdump shows an immediate whose rotation is not the smallest one as "#imm8, rotation".
void fold_rotation(std::vector<std::string>& ops) {
    if (ops.size() < 2) return;
    const std::string& rot = ops.back();
    const std::string& value = ops[ops.size() - 2];
    // The rotation is a bare number without "#", which tells it apart from an ordinary last
    // operand such as "#3" or "r2".
    if (rot.empty() || rot.find_first_not_of("0123456789") != std::string::npos || value.size() < 2 || value[0] != '#') {
        return;
    }
    const uint32_t v = static_cast<uint32_t>(std::stoul(value.substr(1)));
    const unsigned r = static_cast<unsigned>(std::stoul(rot)) & 31;
    // "#255, 8" gives 0xff000000. Zero is handled apart because shifting a 32-bit value by 32 is
    // undefined. Both numbers are read before pop_back, which destroys the string rot refers to.
    const uint32_t rotated = r == 0 ? v : (v >> r) | (v << (32 - r));
    ops.pop_back();
    ops.back() = imm(rotated);
}

}  // namespace

std::string normalise_objdump(const std::string& text, bool thumb) {
    if (text.find("<UNDEFINED>") != std::string::npos) return "undefined";
    std::string body = text;
    std::string comment;
    const size_t at = body.find('@');
    if (at != std::string::npos) {
        // Kept aside because the nop case below needs it.
        comment = body.substr(at);
        body.erase(at);
    }
    const size_t tab = body.find('\t');
    const std::string mnemonic = body.substr(0, tab);
    std::vector<std::string> ops =
        split_operands(tab == std::string::npos ? "" : rename_registers(body.substr(tab + 1)));
    GnuMnemonic m;
    // The original text stays in the result, so a mismatch report shows which line was not
    // understood.
    if (!parse_mnemonic(mnemonic, &m)) return "unparsed " + text;
    if (m.base == "udf") return "undefined";
    if (m.base == "nop") {
        // The comment names the move it stands for, "(mov r8, r8)".
        static const std::regex mov("\\(mov (r\\d+), (r\\d+)\\)");
        std::smatch hit;
        if (!std::regex_search(comment, hit, mov)) return "unparsed " + text;
        return "mov " + std::string(hit[1]) + ", " + std::string(hit[2]);
    }
    if (m.base == "tstp" || m.base == "teqp" || m.base == "cmpp" || m.base == "cmnp") {
        m.base.pop_back();  // the 26-bit "P" spelling of a compare whose Rd field is 15
    }
    if (thumb && !ops.empty()) {
        // The Thumb side spells out a zero offset.
        std::string& last = ops.back();
        const size_t zero = last.find(", #0]");
        // transfer omits a zero offset, so "[r1, #0]" is cut to "[r1]". The 5 is the length of ",
        // #0]", and the comparison ties the match to the operand's end.
        if (zero != std::string::npos && zero + 5 == last.size()) last.replace(zero, 5, "]");
    }
    if (m.base == "ldrt" || m.base == "ldrbt" || m.base == "strt" || m.base == "strbt") {
        m.base.erase(m.base.size() - 1);  // user-mode access is not modelled
    }
    // Runs before the operand count is tested below, since a separate rotation would count as an
    // operand.
    fold_rotation(ops);
    fold_block_alias(m, ops);
    if (thumb && ops.size() == 2 && is_two_operand_alu(m.base) && ops[1].find('[') == std::string::npos) {
        // Repeats the destination as first source: "ands r0, r1" becomes "ands r0, r0, r1". Forms
        // that already have three operands are left alone.
        ops.insert(ops.begin() + 1, ops[0]);
    }
    // Negation is a subtraction from zero, so "negs r2, r3" becomes "rsbs r2, r3, #0".
    if (thumb && m.base == "neg") {
        m.base = "rsb";
        ops.push_back("#0");
    }
    return join(m) + (ops.empty() ? "" : " " + join_operands(ops));
}

}  // namespace kvtest
