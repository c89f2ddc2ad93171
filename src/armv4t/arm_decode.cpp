/*
 * Turns one ARM word into an Instr: the encoding table picks a decode function, which starts from
 * base(), directly or through transfer() or decode_undefined(), and then adds the fields its own
 * class uses. Fields that a class does not use keep their zero defaults, so a reader must look at
 * op before trusting them. Halfword forms that are neither a load nor a store are passed on to
 * decode_undefined(). No state is kept between calls; the result depends on the word and its
 * address alone.
 */
#include "armv4t/arm_decode.h"

#include "armv4t/alu_rules.h"
#include "armv4t/decode_bits.h"
#include "armv4t/instr_shapes.h"

namespace armv4t {
namespace {

using decode_bits::bit;
using decode_bits::field;
using decode_bits::sign_extend;
using shapes::op_code;

// Maps the opcode in bits 21-24 to an IrOp number. The ops follow the hardware order, one higher
// because Und takes 0: opcode 13 (MOV) gives 14, which is IrOp::Mov.
constexpr uint16_t dp_ops[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The condition is copied without a check, and op stays Und until the caller sets it.
Instr base(uint32_t word, uint32_t addr) {
    Instr in;
    in.addr = addr;
    in.raw = word;
    in.thumb = 0;
    in.cond = static_cast<uint8_t>(field(word, 28, 4));
    return in;
}

// Used where R15 receives a computed or loaded value; target stays 0 because the address is known
// only at run time.
void mark_pc_write(Instr& in) {
    in.is_branch = 1;
    in.is_indirect = 1;
    in.pc_is_dest = 1;
}

// Register shift fields common to data processing and single transfers; ROR #0 means RRX.
uint8_t immediate_shift_kind(uint32_t word) {
    // The seven bits hold the type in the low two and the amount above them, so 3 is ROR with
    // amount 0. ROR #4 reads as 4 * 4 + 3 = 19 and stays ROR.
    if (field(word, 5, 7) == 3) return static_cast<uint8_t>(ShiftType::Rrx);
    return static_cast<uint8_t>(field(word, 5, 2));
}

// Register and indexing fields of single and halfword transfers; post-indexing always writes
// the base back.
Instr transfer(uint32_t word, uint32_t addr, IrOp o) {
    Instr in = base(word, addr);
    in.op = op_code(o);
    in.rd = static_cast<uint8_t>(field(word, 12, 4));
    in.mem.rn = static_cast<uint8_t>(field(word, 16, 4));
    in.mem.pre = bit(word, 24);
    in.mem.up = bit(word, 23);
    in.mem.writeback = bit(word, 21) | (in.mem.pre ^ 1);
    return in;
}

}  // namespace

Instr ArmDecoder::decode(uint32_t word, uint32_t addr) {
    for (const ArmEncoding& row : kArmEncodings) {
        if ((word & row.mask) == row.match) return row.decode(word, addr);
    }
    return decode_undefined(word, addr);
}

Op2 ArmDecoder::decode_op2(uint32_t word) {
    Op2 o;
    if (bit(word, 25)) {
        o.imm = rules::arm_immediate(word);
        // An unrotated immediate leaves C alone, hence the 2. Otherwise the carry is bit 31 of the
        // result: 0xFF rotated right by 8 is 0xFF000000, carry 1.
        o.imm_carry = field(word, 8, 4) == 0 ? 2 : static_cast<int32_t>(o.imm >> 31);
        return o;
    }
    o.is_reg = 1;
    o.rm = static_cast<uint8_t>(field(word, 0, 4));
    // With bit 4 set, shift_amount holds a register number instead of a count, and ROR stays ROR
    // because RRX exists only for an immediate 0.
    if (bit(word, 4)) {
        o.shift = static_cast<uint8_t>(field(word, 5, 2));
        o.shift_by_reg = 1;
        o.shift_amount = static_cast<uint8_t>(field(word, 8, 4));
    } else {
        o.shift = immediate_shift_kind(word);
        // The amount is kept as encoded, so for LSR and ASR a 0 still stands for a shift by 32.
        o.shift_amount = static_cast<uint8_t>(field(word, 7, 5));
    }
    return o;
}

Instr ArmDecoder::decode_data_processing(uint32_t word, uint32_t addr) {
    Instr in = base(word, addr);
    in.op = dp_ops[field(word, 21, 4)];
    in.set_flags = bit(word, 20);
    in.rd = static_cast<uint8_t>(field(word, 12, 4));
    in.rn = static_cast<uint8_t>(field(word, 16, 4));
    in.op2 = decode_op2(word);
    // TST, TEQ, CMP and CMN write no register, so a 15 in their rd field is not a jump.
    if (in.rd == 15 && !shapes::is_compare(in.op)) mark_pc_write(in);
    return in;
}

Instr ArmDecoder::decode_branch(uint32_t word, uint32_t addr) {
    Instr in = base(word, addr);
    const uint8_t link = bit(word, 24);
    // Bl directly follows B in IrOp, so adding the link bit selects it: 17 or 18.
    in.op = static_cast<uint16_t>(op_code(IrOp::B) + link);
    in.link = link;
    in.is_call = link;
    in.is_branch = 1;
    // The offset counts words from the PC, which reads 8 bytes ahead. A field of 0xFFFFFE is -2,
    // giving addr + 8 - 8: a branch to itself.
    in.target = addr + 8 + (sign_extend(field(word, 0, 24), 24) << 2);
    return in;
}

Instr ArmDecoder::decode_branch_exchange(uint32_t word, uint32_t addr) {
    Instr in = base(word, addr);
    in.op = op_code(IrOp::Bx);
    in.rm = static_cast<uint8_t>(field(word, 0, 4));
    in.exchange = 1;
    in.is_branch = 1;
    in.is_indirect = 1;
    in.is_return = in.rm == 14;
    return in;
}

Instr ArmDecoder::decode_single_data_transfer(uint32_t word, uint32_t addr) {
    const uint8_t load = bit(word, 20);
    const uint8_t byte = bit(word, 22);
    static constexpr IrOp ops[2][2] = {{IrOp::Str, IrOp::Strb}, {IrOp::Ldr, IrOp::Ldrb}};
    Instr in = transfer(word, addr, ops[load][byte]);
    in.mem.byte = byte;
    in.mem.reg_offset = bit(word, 25);
    // A set bit 25 means a register offset here, the reverse of data processing, where it means an
    // immediate. That is why decode_op2() cannot be used.
    if (in.mem.reg_offset) {
        in.mem.rm = static_cast<uint8_t>(field(word, 0, 4));
        in.mem.shift = immediate_shift_kind(word);
        in.mem.shift_amount = static_cast<uint8_t>(field(word, 7, 5));
    } else {
        in.mem.imm = field(word, 0, 12);
    }
    // A store with rd 15 merely reads R15, so it does not count as a branch.
    if (load && in.rd == 15) mark_pc_write(in);
    return in;
}

Instr ArmDecoder::decode_halfword_transfer(uint32_t word, uint32_t addr) {
    // Indexed by SH; 0 marks the encodings ARMv4T leaves undefined (SWP space, doublewords).
    static constexpr IrOp loads[4] = {IrOp::Und, IrOp::Ldrh, IrOp::Ldrsb, IrOp::Ldrsh};
    static constexpr IrOp stores[4] = {IrOp::Und, IrOp::Strh, IrOp::Und, IrOp::Und};
    const unsigned sh = field(word, 5, 2);
    const IrOp o = bit(word, 20) ? loads[sh] : stores[sh];
    if (o == IrOp::Und) return decode_undefined(word, addr);
    Instr in = transfer(word, addr, o);
    // Bit 22 set selects the immediate form, so the flag is its inverse.
    in.mem.reg_offset = bit(word, 22) ^ 1;
    if (in.mem.reg_offset) {
        in.mem.rm = static_cast<uint8_t>(field(word, 0, 4));
    } else {
        // The offset is split around the SH bits: nibbles 0xA and 0x4 join to 0xA4.
        in.mem.imm = (field(word, 8, 4) << 4) | field(word, 0, 4);
    }
    return in;
}

Instr ArmDecoder::decode_block_data_transfer(uint32_t word, uint32_t addr) {
    Instr in = base(word, addr);
    in.block.load = bit(word, 20);
    in.op = op_code(in.block.load ? IrOp::Ldm : IrOp::Stm);
    in.block.rn = static_cast<uint8_t>(field(word, 16, 4));
    in.block.pre = bit(word, 24);
    in.block.up = bit(word, 23);
    in.block.psr = bit(word, 22);
    in.block.writeback = bit(word, 21);
    in.block.rlist = static_cast<uint16_t>(field(word, 0, 16));
    // An empty list transfers R15 on this core.
    if (in.block.load && (in.block.rlist == 0 || (in.block.rlist & 0x8000u))) {
        mark_pc_write(in);
        in.is_return = 1;
    }
    return in;
}

Instr ArmDecoder::decode_swap(uint32_t word, uint32_t addr) {
    Instr in = base(word, addr);
    in.op = op_code(bit(word, 22) ? IrOp::Swpb : IrOp::Swp);
    in.rn = static_cast<uint8_t>(field(word, 16, 4));
    in.rd = static_cast<uint8_t>(field(word, 12, 4));
    in.rm = static_cast<uint8_t>(field(word, 0, 4));
    return in;
}

namespace {

// The register fields differ from data processing: rd is in bits 16-19 and rn in 12-15. For MLA rn
// is the addend; for long multiplies rd and rn take the high and low words of the result.
void multiply_registers(Instr& in, uint32_t word) {
    in.set_flags = bit(word, 20);
    in.rd = static_cast<uint8_t>(field(word, 16, 4));
    in.rn = static_cast<uint8_t>(field(word, 12, 4));
    in.rs = static_cast<uint8_t>(field(word, 8, 4));
    in.rm = static_cast<uint8_t>(field(word, 0, 4));
}

}  // namespace

Instr ArmDecoder::decode_multiply(uint32_t word, uint32_t addr) {
    Instr in = base(word, addr);
    in.op = op_code(bit(word, 21) ? IrOp::Mla : IrOp::Mul);
    multiply_registers(in, word);
    return in;
}

Instr ArmDecoder::decode_multiply_long(uint32_t word, uint32_t addr) {
    Instr in = base(word, addr);
    // Bit 22 means signed and bit 21 accumulate, matching the enum order; both set gives Umull +
    // 3, which is Smlal.
    in.op = static_cast<uint16_t>(op_code(IrOp::Umull) + 2 * bit(word, 22) + bit(word, 21));
    multiply_registers(in, word);
    return in;
}

Instr ArmDecoder::decode_psr_transfer(uint32_t word, uint32_t addr) {
    Instr in = base(word, addr);
    in.use_spsr = bit(word, 22);
    // Bit 21 clear is MRS, which has no source operand, so it returns with psr_mask and op2 still
    // zero.
    if (!bit(word, 21)) {
        in.op = op_code(IrOp::Mrs);
        in.rd = static_cast<uint8_t>(field(word, 12, 4));
        return in;
    }
    in.op = op_code(IrOp::Msr);
    in.psr_mask = static_cast<uint8_t>(field(word, 16, 4));
    if (bit(word, 25)) {
        in.op2 = decode_op2(word);
    } else {
        // The register form takes no shift, so op2 is filled here and its shift fields stay at LSL
        // #0.
        in.op2.is_reg = 1;
        in.op2.rm = static_cast<uint8_t>(field(word, 0, 4));
    }
    return in;
}

Instr ArmDecoder::decode_software_interrupt(uint32_t word, uint32_t addr) {
    Instr in = base(word, addr);
    in.op = op_code(IrOp::Swi);
    in.imm = field(word, 0, 24);
    return in;
}

Instr ArmDecoder::decode_undefined(uint32_t word, uint32_t addr) {
    Instr in = base(word, addr);
    in.is_undefined = 1;
    return in;
}

}  // namespace armv4t
