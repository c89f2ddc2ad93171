/*
 * Builds the text by passing the record's fields one after another to put_field, which appends to
 * a single string, so the order of the calls is the order of the output. A name missing from the
 * text stands for a zero value. A field added to the record needs a call of its own here, or
 * comparisons of this text cannot notice it.
 */
#pragma once
// Compact text of a decoded record for table tests: every non-zero field except the
// always-present addr, raw and thumb, in record order, as "name=value" separated by blanks.
#include <cstdio>
#include <string>

#include "armv4t/arm_ir.h"

namespace kvtest {

inline void put_field(std::string& out, const char* name, long long value, bool hex = false) {
    if (value == 0) return;
    char buf[48];
    // Both formats take the same two arguments. The longest names passed below have 16 characters,
    // so even a full 64-bit value fits the buffer.
    std::snprintf(buf, sizeof buf, hex ? "%s=0x%llx" : "%s=%lld", name, value);
    // The blank goes before a field, so the text neither starts nor ends with one.
    if (!out.empty()) out += ' ';
    out += buf;
}

inline std::string instr_fields(const armv4t::Instr& in) {
    std::string s;
    // Condition 0 leaves no entry, while 14 shows as "cond=14".
    put_field(s, "cond", in.cond);
    put_field(s, "op", in.op);
    put_field(s, "set_flags", in.set_flags);
    put_field(s, "rd", in.rd);
    put_field(s, "rn", in.rn);
    put_field(s, "rs", in.rs);
    put_field(s, "rm", in.rm);
    put_field(s, "op2.is_reg", in.op2.is_reg);
    put_field(s, "op2.imm", in.op2.imm, true);
    put_field(s, "op2.imm_carry", in.op2.imm_carry);
    put_field(s, "op2.rm", in.op2.rm);
    put_field(s, "op2.shift", in.op2.shift);
    put_field(s, "op2.shift_by_reg", in.op2.shift_by_reg);
    put_field(s, "op2.shift_amount", in.op2.shift_amount);
    put_field(s, "mem.rn", in.mem.rn);
    put_field(s, "mem.pre", in.mem.pre);
    put_field(s, "mem.up", in.mem.up);
    put_field(s, "mem.writeback", in.mem.writeback);
    put_field(s, "mem.byte", in.mem.byte);
    put_field(s, "mem.reg_offset", in.mem.reg_offset);
    put_field(s, "mem.imm", in.mem.imm, true);
    put_field(s, "mem.rm", in.mem.rm);
    put_field(s, "mem.shift", in.mem.shift);
    put_field(s, "mem.shift_amount", in.mem.shift_amount);
    put_field(s, "block.rn", in.block.rn);
    put_field(s, "block.pre", in.block.pre);
    put_field(s, "block.up", in.block.up);
    put_field(s, "block.psr", in.block.psr);
    put_field(s, "block.writeback", in.block.writeback);
    put_field(s, "block.load", in.block.load);
    // Hex keeps the register bits readable: r4 and r14 give "block.rlist=0x4010".
    put_field(s, "block.rlist", in.block.rlist, true);
    put_field(s, "target", in.target, true);
    put_field(s, "link", in.link);
    put_field(s, "exchange", in.exchange);
    put_field(s, "imm", in.imm, true);
    put_field(s, "psr_mask", in.psr_mask);
    put_field(s, "use_spsr", in.use_spsr);
    put_field(s, "is_branch", in.is_branch);
    put_field(s, "is_call", in.is_call);
    put_field(s, "is_return", in.is_return);
    put_field(s, "is_indirect", in.is_indirect);
    put_field(s, "pc_is_dest", in.pc_is_dest);
    put_field(s, "is_undefined", in.is_undefined);
    return s;
}

}  // namespace kvtest
