/*
 * Judges whether an address holds code, and what kind, by decoding the bytes there; no finder
 * state changes. The broad test, looks_like_code, checks alignment, readability and data ranges
 * before it decodes, and is_thumb_ram_leaf starts from it to match one narrow function shape.
 * Reads go through the code-copy mapping, so copied code is tested at the address it runs from.
 */
#include "armv4t/arm_decode.h"
#include "armv4t/instr_shapes.h"
#include "armv4t/thumb_decode.h"
#include "runtime/recompiler/function_finder.h"

namespace kelvarune {

using namespace armv4t::shapes;
using armv4t::Instr;
using armv4t::IrOp;

// Does no range check of its own, so callers must first pass can_read_at for the width of the
// mode.
armv4t::Instr FunctionFinder::decode_at(uint32_t address, CpuMode mode) const {
    if (mode == CpuMode::Thumb) return armv4t::ThumbDecoder::decode(read_u16(address), address);
    return armv4t::ArmDecoder::decode(read_u32(address), address);
}

// Up to `count` defined instructions in a row; the image ending after the first one still passes.
bool FunctionFinder::decodes_cleanly(uint32_t address, CpuMode mode, int count) const {
    const uint32_t width = instruction_width(mode);
    for (int i = 0; i < count; ++i) {
        const uint32_t pc = address + width * static_cast<uint32_t>(i);
        if (!can_read_at(pc, width)) return i > 0;
        if (decode_at(pc, mode).is_undefined) return false;
    }
    return true;
}

// Strict asks for six instructions instead of one: 12 bytes in Thumb, 24 in ARM.
bool FunctionFinder::looks_like_code(uint32_t address, CpuMode mode, bool strict) const {
    const uint32_t width = instruction_width(mode);
    if (address % width != 0) return false;
    if (!can_read_at(address, width)) return false;
    if (addr_in_data_range(address)) return false;
    return decodes_cleanly(address, mode, strict ? 6 : 1);
}

// The push may be the first or second word, so one instruction may precede it. It must save LR,
// which is bit 14 of the register list.
bool FunctionFinder::is_arm_func_prologue(uint32_t address) const {
    for (uint32_t pc : {address, address + 4}) {
        if (!can_read_at(pc, 4)) return false;
        const armv4t::Instr in = decode_at(pc, CpuMode::Arm);
        if (is_full_descending_push(in) && (in.block.rlist & (1u << 14))) return true;
    }
    return false;
}

bool FunctionFinder::is_thumb_func_prologue(uint32_t address) const {
    if (!can_read_at(address, 2)) return false;
    // The high byte 0xB5 is PUSH with LR and the low byte lists R0-R7, so 0xB510, PUSH {R4, LR},
    // passes, while 0xB410, without LR, does not.
    return (read_u16(address) >> 8) == 0xB5;
}

namespace {

bool low(uint8_t reg) { return reg <= 3; }

// What a RAM leaf may do besides storing: ALU and transfers on R0-R3 only.
bool leaf_alu_allowed(const Instr& in) {
    switch (op_of(in)) {
    case IrOp::And: case IrOp::Eor: case IrOp::Sub: case IrOp::Rsb: case IrOp::Add: case IrOp::Adc:
    case IrOp::Sbc: case IrOp::Orr: case IrOp::Mov: case IrOp::Bic: case IrOp::Mvn: break;
    default: return false;
    }
    if (!low(in.rn)) return false;
    if (!in.op2.is_reg) return true;
    // With a shift by register, shift_amount is checked as a register number, so it must be R0-R3
    // too.
    return low(in.op2.rm) && (!in.op2.shift_by_reg || low(in.op2.shift_amount));
}

bool leaf_transfer_allowed(const Instr& in) {
    if (!is_single_transfer(in)) return false;
    // R15 is allowed as a base so that further literal pool loads pass.
    if (!low(in.mem.rn) && in.mem.rn != 15) return false;
    if (in.mem.reg_offset && !low(in.mem.rm)) return false;
    return !in.mem.writeback;
}

}  // namespace

// Matches a short function that loads a RAM address from its literal pool into R0-R3, stores at
// least once and returns with BX LR. ram_address may be null and is written only on a match.
bool FunctionFinder::is_thumb_ram_leaf(uint32_t address, uint32_t* ram_address) const {
    if (!looks_like_code(address, CpuMode::Thumb, false)) return false;
    const Instr first = decode_at(address, CpuMode::Thumb);
    if (!is_op(first, IrOp::Ldr) || first.rd > 3 || first.mem.rn != 15 || first.mem.reg_offset ||
        first.mem.writeback)
        return false;
    // Thumb reads PC as the instruction address plus 4, rounded down to a word: at 0x08000102 with
    // an offset of 8, the literal is at 0x0800010C.
    const uint32_t literal = ((address + 4) & ~3u) + first.mem.imm;
    if (!can_read_at(literal, 4)) return false;
    const uint32_t value = read_u32(literal);
    if (value < 0x02000000u || value > 0x03FFFFFFu) return false;
    bool stored = false;
    // Up to 15 more instructions are looked at, and the return must be among them.
    for (uint32_t pc = address + 2; pc < address + 32; pc += 2) {
        if (pc >= window_end || !can_read_at(pc, 2) || addr_in_data_range(pc)) return false;
        const Instr in = decode_at(pc, CpuMode::Thumb);
        if (in.is_undefined) return false;
        if (is_bx_to(in, 14)) {
            if (stored && ram_address) *ram_address = value;
            return stored;
        }
        if (in.is_branch || in.is_call || in.rd > 3) return false;
        if (!leaf_alu_allowed(in) && !leaf_transfer_allowed(in)) return false;
        stored = stored || is_store(in);
    }
    return false;
}

}  // namespace kelvarune
