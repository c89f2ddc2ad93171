/*
 * Turns a Thumb halfword into the Instr record that ARM code also uses, so the same interpreter
 * can run both. decode tries the rows of kThumbEncodings in order and hands the halfword to the
 * format method of the first match. The format methods start from base, directly or through
 * mem_access, block or branch, and then add what their own bits select. No state is kept between
 * calls and no register or memory is read, so operands stay register numbers for the interpreter
 * to resolve, while direct branch targets are computed here from addr.
 */
#include "armv4t/thumb_decode.h"

#include "armv4t/decode_bits.h"
#include "armv4t/instr_shapes.h"

namespace armv4t {
namespace {

using decode_bits::bit;
using decode_bits::field;
using decode_bits::sign_extend;
using shapes::op_code;

// The condition is Al because Thumb instructions carry none; fmt16_cond_branch alone replaces it.
// The thumb mark makes step_decoded advance R15 by 2 instead of 4.
Instr base(uint16_t half, uint32_t addr) {
    Instr in;
    in.addr = addr;
    in.raw = half;
    in.thumb = 1;
    in.cond = static_cast<uint8_t>(Cond::Al);
    return in;
}

// Three bits reach only r0 to r7; fmt5_hi_reg adds the fourth bit itself.
uint8_t reg(uint16_t half, unsigned lo) { return static_cast<uint8_t>(field(half, lo, 3)); }

// Callers pass the value already scaled.
Op2 imm_op2(uint32_t value) {
    Op2 o;
    o.imm = value;
    o.imm_carry = 2;  // Thumb immediates never touch the shifter carry
    return o;
}

// When by_reg is set, amount holds the number of the register that supplies the shift, not a
// count.
Op2 reg_op2(uint8_t rm, ShiftType shift, uint8_t amount, uint8_t by_reg) {
    Op2 o;
    o.is_reg = 1;
    o.rm = rm;
    o.shift = static_cast<uint8_t>(shift);
    o.shift_amount = amount;
    o.shift_by_reg = by_reg;
    return o;
}

Instr mem_access(uint16_t half, uint32_t addr, IrOp o, uint8_t rd, uint8_t rn) {
    Instr in = base(half, addr);
    in.op = op_code(o);
    in.rd = rd;
    in.mem.rn = rn;
    in.mem.pre = 1;
    in.mem.up = 1;
    return in;
}

// Both users update the base register, so writeback is set here, while the direction is left to
// the caller.
Instr block(uint16_t half, uint32_t addr, uint8_t rn, uint8_t load, uint16_t rlist) {
    Instr in = base(half, addr);
    in.op = op_code(load ? IrOp::Ldm : IrOp::Stm);
    in.block.rn = rn;
    in.block.load = load;
    in.block.writeback = 1;
    in.block.rlist = rlist;
    return in;
}

// In Thumb state R15 reads 4 bytes ahead, hence addr + 4. The sum is unsigned and wraps, so a
// sign-extended negative offset branches backwards.
Instr branch(uint16_t half, uint32_t addr, uint32_t offset) {
    Instr in = base(half, addr);
    in.op = op_code(IrOp::B);
    in.target = addr + 4 + offset;
    in.is_branch = 1;
    return in;
}

// Format 4 opcodes; the four shifts and NEG are rewritten after the lookup.
constexpr IrOp alu_ops[16] = {
    IrOp::And, IrOp::Eor, IrOp::Mov, IrOp::Mov, IrOp::Mov, IrOp::Adc, IrOp::Sbc, IrOp::Mov,
    IrOp::Tst, IrOp::Rsb, IrOp::Cmp, IrOp::Cmn, IrOp::Orr, IrOp::Mul, IrOp::Bic, IrOp::Mvn,
};

// True for exactly the alu_ops slots where Mov stands for a shift.
bool alu_shift(unsigned index, ShiftType* shift) {
    switch (index) {
        case 2: *shift = ShiftType::Lsl; return true;
        case 3: *shift = ShiftType::Lsr; return true;
        case 4: *shift = ShiftType::Asr; return true;
        case 7: *shift = ShiftType::Ror; return true;
        default: return false;
    }
}

}  // namespace

Instr ThumbDecoder::decode(uint16_t half, uint32_t addr) {
    for (const ThumbEncoding& row : kThumbEncodings) {
        if ((half & row.mask) == row.match) return row.decode(half, addr);
    }
    // The rows cover all halfword values, so this is reached only if one is removed or narrowed.
    return undefined(half, addr);
}

Instr ThumbDecoder::fmt1_shift_imm(uint16_t half, uint32_t addr) {
    Instr in = base(half, addr);
    in.op = op_code(IrOp::Mov);
    in.set_flags = 1;
    in.rd = reg(half, 0);
    // Type 3 would be Ror, but the table gives those halfwords to fmt2_add_sub first. The amount
    // is stored as encoded, 0 included.
    in.op2 = reg_op2(reg(half, 3), static_cast<ShiftType>(field(half, 11, 2)),
                     static_cast<uint8_t>(field(half, 6, 5)), 0);
    return in;
}

Instr ThumbDecoder::fmt2_add_sub(uint16_t half, uint32_t addr) {
    Instr in = base(half, addr);
    in.op = op_code(bit(half, 9) ? IrOp::Sub : IrOp::Add);
    in.set_flags = 1;
    in.rd = reg(half, 0);
    in.rn = reg(half, 3);
    // Bit 10 makes bits 6 to 8 a small immediate instead of a register: 0x1C48 is ADD r0, r1, #1.
    in.op2 = bit(half, 10) ? imm_op2(field(half, 6, 3)) : reg_op2(reg(half, 6), ShiftType::Lsl, 0, 0);
    return in;
}

Instr ThumbDecoder::fmt3_alu_imm(uint16_t half, uint32_t addr) {
    static constexpr IrOp ops[4] = {IrOp::Mov, IrOp::Cmp, IrOp::Add, IrOp::Sub};
    Instr in = base(half, addr);
    in.op = op_code(ops[field(half, 11, 2)]);
    in.set_flags = 1;
    in.rd = reg(half, 8);
    // Rd is also the first operand, so ADD r2, #5 is recorded as r2 = r2 + 5.
    in.rn = in.rd;
    in.op2 = imm_op2(field(half, 0, 8));
    return in;
}

Instr ThumbDecoder::fmt4_alu_reg(uint16_t half, uint32_t addr) {
    const unsigned index = field(half, 6, 4);
    Instr in = base(half, addr);
    in.op = op_code(alu_ops[index]);
    in.set_flags = 1;
    in.rd = reg(half, 0);
    in.rn = in.rd;
    const uint8_t rs = reg(half, 3);
    ShiftType shift = ShiftType::Lsl;
    // Multiplication takes its factors from rm and rs, not from op2, and computes Rd = Rd * Rs.
    if (in.op == op_code(IrOp::Mul)) {
        in.rm = in.rd;
        in.rs = rs;
    } else if (in.op == op_code(IrOp::Rsb)) {
        in.rn = rs;  // NEG Rd, Rs is RSB Rd, Rs, #0
        in.op2 = imm_op2(0);
    } else if (alu_shift(index, &shift)) {
        // LSL r0, r1 becomes MOV r0, r0, LSL r1: the value shifted is Rd and Rs gives the amount.
        in.op2 = reg_op2(in.rd, shift, rs, 1);
    } else {
        in.op2 = reg_op2(rs, ShiftType::Lsl, 0, 0);
    }
    return in;
}

Instr ThumbDecoder::fmt5_hi_reg(uint16_t half, uint32_t addr) {
    static constexpr IrOp ops[4] = {IrOp::Add, IrOp::Cmp, IrOp::Mov, IrOp::Bx};
    Instr in = base(half, addr);
    const IrOp o = ops[field(half, 8, 2)];
    in.op = op_code(o);
    const uint8_t rm = static_cast<uint8_t>(field(half, 3, 4));
    if (o == IrOp::Bx) {
        in.rm = rm;
        in.exchange = 1;
        in.is_branch = 1;
        in.is_indirect = 1;
        // BX r14 (0x4770) counts as a return; BX through another register is only an indirect
        // branch.
        in.is_return = rm == 14;
        return in;
    }
    // Bit 7 is the top bit of Rd, apart from the lower three, whereas the four bits of rm are
    // adjacent.
    in.rd = static_cast<uint8_t>(bit(half, 7) * 8 + reg(half, 0));
    in.rn = in.rd;
    in.op2 = reg_op2(rm, ShiftType::Lsl, 0, 0);
    if (o == IrOp::Cmp) {
        // Of the operations in this format only CMP changes the flags; ADD and MOV leave them
        // alone.
        in.set_flags = 1;
    } else if (in.rd == 15) {
        // ADD or MOV into R15 jumps to a computed address, so it must be marked as a branch. CMP
        // is excluded because it writes no register.
        in.is_branch = 1;
        in.is_indirect = 1;
        in.pc_is_dest = 1;
    }
    return in;
}

Instr ThumbDecoder::fmt6_pc_rel_load(uint16_t half, uint32_t addr) {
    Instr in = mem_access(half, addr, IrOp::Ldr, reg(half, 8), 15);
    // The offset counts words and only goes forward, from 0 to 1020 bytes.
    in.mem.imm = field(half, 0, 8) * 4;
    return in;
}

Instr ThumbDecoder::fmt7_ldst_reg(uint16_t half, uint32_t addr) {
    static constexpr IrOp ops[2][2] = {{IrOp::Str, IrOp::Strb}, {IrOp::Ldr, IrOp::Ldrb}};
    const uint8_t byte = bit(half, 10);
    Instr in = mem_access(half, addr, ops[bit(half, 11)][byte], reg(half, 0), reg(half, 3));
    in.mem.byte = byte;
    in.mem.reg_offset = 1;
    in.mem.rm = reg(half, 6);
    return in;
}

Instr ThumbDecoder::fmt8_ldst_sext_reg(uint16_t half, uint32_t addr) {
    // Indexed by S (bit 10) then H (bit 11).
    static constexpr IrOp ops[2][2] = {{IrOp::Strh, IrOp::Ldrh}, {IrOp::Ldrsb, IrOp::Ldrsh}};
    Instr in = mem_access(half, addr, ops[bit(half, 10)][bit(half, 11)], reg(half, 0), reg(half, 3));
    in.mem.reg_offset = 1;
    in.mem.rm = reg(half, 6);
    return in;
}

Instr ThumbDecoder::fmt9_ldst_imm(uint16_t half, uint32_t addr) {
    static constexpr IrOp ops[2][2] = {{IrOp::Str, IrOp::Strb}, {IrOp::Ldr, IrOp::Ldrb}};
    const uint8_t byte = bit(half, 12);
    Instr in = mem_access(half, addr, ops[bit(half, 11)][byte], reg(half, 0), reg(half, 3));
    // The offset counts units of the access size, so a field of 31 means 31 bytes for a byte and
    // 124 for a word.
    in.mem.imm = field(half, 6, 5) * (byte ? 1 : 4);
    return in;
}

Instr ThumbDecoder::fmt10_ldst_halfword_imm(uint16_t half, uint32_t addr) {
    const IrOp o = bit(half, 11) ? IrOp::Ldrh : IrOp::Strh;
    Instr in = mem_access(half, addr, o, reg(half, 0), reg(half, 3));
    in.mem.imm = field(half, 6, 5) * 2;
    return in;
}

Instr ThumbDecoder::fmt11_sp_rel(uint16_t half, uint32_t addr) {
    const IrOp o = bit(half, 11) ? IrOp::Ldr : IrOp::Str;
    Instr in = mem_access(half, addr, o, reg(half, 8), 13);
    in.mem.imm = field(half, 0, 8) * 4;
    return in;
}

Instr ThumbDecoder::fmt12_load_address(uint16_t half, uint32_t addr) {
    Instr in = base(half, addr);
    in.op = op_code(IrOp::Add);
    in.rd = reg(half, 8);
    // Bit 11 chooses SP or R15 as the base. No flags are set, unlike in the other immediate
    // additions of formats 2 and 3.
    in.rn = bit(half, 11) ? 13 : 15;
    in.op2 = imm_op2(field(half, 0, 8) * 4);
    return in;
}

Instr ThumbDecoder::fmt13_add_sub_sp(uint16_t half, uint32_t addr) {
    Instr in = base(half, addr);
    in.op = op_code(bit(half, 7) ? IrOp::Sub : IrOp::Add);
    in.rd = 13;
    in.rn = 13;
    // The seven bits are a magnitude in words, up to 508 bytes; bit 7 above gives the sign.
    in.op2 = imm_op2(field(half, 0, 7) * 4);
    return in;
}

Instr ThumbDecoder::fmt14_pushpop(uint16_t half, uint32_t addr) {
    const uint8_t pop = bit(half, 11);
    uint16_t rlist = static_cast<uint16_t>(field(half, 0, 8));
    // Bit 8 adds R15 to a POP and R14 to a PUSH: 0xB510 gives the list 0x4010, r4 and r14.
    if (bit(half, 8)) rlist = static_cast<uint16_t>(rlist | (pop ? 0x8000u : 0x4000u));
    Instr in = block(half, addr, 13, pop, rlist);
    // POP is LDMIA sp!, PUSH is STMDB sp!.
    in.block.pre = pop ^ 1;
    in.block.up = pop;
    // Popping R15 ends a function, so it is marked as an indirect return.
    if (pop && (rlist & 0x8000u)) {
        in.is_branch = 1;
        in.is_return = 1;
        in.is_indirect = 1;
        in.pc_is_dest = 1;
    }
    return in;
}

Instr ThumbDecoder::fmt15_multi_ldst(uint16_t half, uint32_t addr) {
    // The register list is passed on unchanged, even when it is empty or contains the base.
    Instr in = block(half, addr, reg(half, 8), bit(half, 11), static_cast<uint16_t>(field(half, 0, 8)));
    in.block.up = 1;
    return in;
}

Instr ThumbDecoder::fmt16_cond_branch(uint16_t half, uint32_t addr) {
    const uint8_t cond = static_cast<uint8_t>(field(half, 8, 4));
    // Condition 15 encodes SWI. The table already catches it in an earlier row, so this serves
    // direct callers.
    if (cond == static_cast<uint8_t>(Cond::Nv)) return fmt17_swi(half, addr);
    // The offset counts halfwords: 0xD0FE holds -2, which is -4 bytes, so the target is addr
    // itself.
    Instr in = branch(half, addr, sign_extend(field(half, 0, 8), 8) << 1);
    in.cond = cond;
    return in;
}

Instr ThumbDecoder::fmt17_swi(uint16_t half, uint32_t addr) {
    Instr in = base(half, addr);
    in.op = op_code(IrOp::Swi);
    in.imm = field(half, 0, 8);
    return in;
}

Instr ThumbDecoder::fmt18_uncond_branch(uint16_t half, uint32_t addr) {
    // Eleven bits reach from -2048 to +2046 bytes around addr + 4.
    return branch(half, addr, sign_extend(field(half, 0, 11), 11) << 1);
}

Instr ThumbDecoder::fmt19_long_branch(uint16_t half, uint32_t addr) {
    Instr in = base(half, addr);
    if (bit(half, 11)) {
        in.op = op_code(IrOp::BlLo);
        // This half knows only the low offset bits. For 0xF000 0xF802 at 0x100, the first half
        // gives 0x104 and this one 4, so the call goes to 0x108.
        in.imm = field(half, 0, 11) * 2;
    } else {
        // Partial target: the interpreter writes it to R14 and the second half adds to it.
        in.op = op_code(IrOp::BlHi);
        in.target = addr + 4 + (sign_extend(field(half, 0, 11), 11) << 12);
    }
    in.link = 1;
    in.is_branch = 1;
    in.is_call = 1;
    return in;
}

Instr ThumbDecoder::undefined(uint16_t half, uint32_t addr) {
    Instr in = base(half, addr);
    // The raw bits and address remain available, but consumers must test this mark before op, as
    // plain_dp_form does.
    in.is_undefined = 1;
    return in;
}

}  // namespace armv4t
