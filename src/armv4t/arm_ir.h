#pragma once
#include <cstdint>
#include <string>

namespace armv4t {

// The numbering is shared with the code generator, which tests ranges of it
// (1-16 data processing, 23-30 single transfers, 35-40 multiplies).
enum class IrOp : uint16_t {
    Und = 0,
    And, Eor, Sub, Rsb, Add, Adc, Sbc, Rsc, Tst, Teq, Cmp, Cmn, Orr, Mov, Bic, Mvn,
    B, Bl, Bx, Blx, BlHi, BlLo,
    Ldr, Str, Ldrb, Strb, Ldrh, Strh, Ldrsb, Ldrsh,
    Ldm, Stm, Swp, Swpb,
    Mul, Mla, Umull, Umlal, Smull, Smlal,
    Swi, Mrs, Msr,
};

enum class Cond : uint8_t {
    Eq = 0, Ne, Cs, Cc, Mi, Pl, Vs, Vc, Hi, Ls, Ge, Lt, Gt, Le, Al, Nv,
};

enum class ShiftType : uint8_t {
    Lsl = 0, Lsr, Asr, Ror,
    Rrx,  // only the decoded form of ROR by the immediate 0
};

// Shifter operand of data processing and MSR.
struct Op2 {
    uint8_t is_reg = 0;
    uint32_t imm = 0;
    int32_t imm_carry = 0;  // 0/1 carry out of the rotation, 2 = C unchanged
    uint8_t rm = 0;
    uint8_t shift = 0;  // ShiftType
    uint8_t shift_by_reg = 0;
    uint8_t shift_amount = 0;  // immediate amount, or the amount register
};

// Single and halfword transfers.
struct MemOperand {
    uint8_t rn = 0;
    uint8_t pre = 0;
    uint8_t up = 0;
    uint8_t writeback = 0;
    uint8_t byte = 0;
    uint8_t reg_offset = 0;
    uint32_t imm = 0;  // already scaled
    uint8_t rm = 0;
    uint8_t shift = 0;  // ShiftType
    uint8_t shift_amount = 0;
};

// LDM/STM, PUSH/POP.
struct BlockOperand {
    uint8_t rn = 0;
    uint8_t pre = 0;
    uint8_t up = 0;
    uint8_t psr = 0;
    uint8_t writeback = 0;
    uint8_t load = 0;
    uint16_t rlist = 0;
};

struct Instr {
    uint32_t addr = 0;
    uint8_t thumb = 0;
    uint32_t raw = 0;
    uint8_t cond = 0;  // Cond
    uint16_t op = 0;   // IrOp
    uint8_t set_flags = 0;
    uint8_t rd = 0;
    uint8_t rn = 0;
    uint8_t rs = 0;
    uint8_t rm = 0;
    Op2 op2;
    MemOperand mem;
    BlockOperand block;
    uint32_t target = 0;
    uint8_t link = 0;
    uint8_t exchange = 0;
    uint32_t imm = 0;
    uint8_t psr_mask = 0;
    uint8_t use_spsr = 0;
    uint8_t is_branch = 0;
    uint8_t is_call = 0;
    uint8_t is_return = 0;
    uint8_t is_indirect = 0;
    uint8_t pc_is_dest = 0;
    uint8_t is_undefined = 0;
};

// Mnemonic texts and timing shared by the interpreter, the bus bridge and the code generator.
const char* cond_text(Cond cond);
const char* ir_op_name(IrOp op);
int instr_cycle_base(IrOp op);
bool next_fetch_nonsequential(IrOp op);
int mul_wait_cycles(uint32_t operand, bool is_signed, uint32_t extra);
std::string format_ir(const Instr& instr);

}  // namespace armv4t
