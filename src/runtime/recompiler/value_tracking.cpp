#include <bitset>

#include "armv4t/alu_rules.h"
#include "armv4t/arm_decode.h"
#include "armv4t/instr_shapes.h"
#include "runtime/recompiler/function_trace.h"

namespace kelvarune {

using namespace armv4t::shapes;
using armv4t::Instr;
using armv4t::IrOp;

namespace {

CpuMode mode_of_bit0(uint32_t value) { return (value & 1u) ? CpuMode::Thumb : CpuMode::Arm; }

// The ALU operations a constant target is folded through (none that reads the flags); false
// for the others.
bool fold(IrOp op, uint32_t a, uint32_t b, uint32_t* out) {
    switch (op) {
    case IrOp::And: case IrOp::Eor: case IrOp::Sub: case IrOp::Rsb: case IrOp::Add: case IrOp::Orr: case IrOp::Bic:
        *out = armv4t::rules::data_processing(op, a, {b, false}, false, false).value;
        return true;
    default: return false;
    }
}

bool is_word_load_imm(const Instr& in) {
    return is_op(in, IrOp::Ldr) && !in.mem.reg_offset;
}

}  // namespace

bool may_clobber_register(const Instr& in, uint8_t reg) {
    if (in.is_call) return true;
    switch (op_of(in)) {
    case IrOp::Swi: case IrOp::Und: return true;
    case IrOp::Tst: case IrOp::Teq: case IrOp::Cmp: case IrOp::Cmn: case IrOp::B: case IrOp::Bx:
    case IrOp::Msr: return false;
    case IrOp::Ldr: case IrOp::Ldrb: case IrOp::Ldrh: case IrOp::Ldrsb: case IrOp::Ldrsh:
        return reg == in.rd || (in.mem.writeback && reg == in.mem.rn);
    case IrOp::Str: case IrOp::Strb: case IrOp::Strh:
        return in.mem.writeback && reg == in.mem.rn;
    case IrOp::Ldm:
        return ((in.block.rlist >> reg) & 1u) || (in.block.writeback && reg == in.block.rn);
    case IrOp::Stm:
        return in.block.writeback && reg == in.block.rn;
    case IrOp::Umull: case IrOp::Umlal: case IrOp::Smull: case IrOp::Smlal:
        return reg == in.rd || reg == in.rn;
    default: return reg == in.rd;
    }
}

uint32_t FunctionTrace::pc_alu_value() const { return pc_ + (width_ == 2 ? 4 : 8); }
uint32_t FunctionTrace::pc_load_value() const { return width_ == 2 ? (pc_ & ~3u) + 4 : pc_ + 8; }
uint32_t FunctionTrace::pc_store_value() const { return width_ == 2 ? (pc_ & ~3u) + 4 : pc_ + 12; }

bool FunctionTrace::operand_constant(uint8_t reg, bool load_form, uint32_t* value) const {
    if (reg == 15) {
        *value = load_form ? pc_load_value() : pc_alu_value();
        return true;
    }
    if (!regs_[reg].constant) return false;
    *value = regs_[reg].value;
    return true;
}

// Address of an immediate-offset transfer whose base is PC or a known constant.
bool FunctionTrace::load_address(const Instr& in, uint32_t* address) const {
    uint32_t base = 0;
    if (!operand_constant(in.mem.rn, true, &base)) return false;
    const uint32_t offset = in.mem.up ? in.mem.imm : 0u - in.mem.imm;
    *address = in.mem.pre ? base + offset : base;
    return true;
}

// An unaligned word load rotates the aligned word on this core.
uint32_t FunctionTrace::rotated_word(uint32_t address) const {
    return armv4t::rules::rotate_right(f_.read_u32(address & ~3u), 8 * (address & 3u));
}

void FunctionTrace::resolve_indirect(const Instr& in) {
    if (is_alu(in) && !is_compare(in) && in.rd == 15) resolve_alu(in);
    else if (is_op(in, IrOp::Ldr) && in.rd == 15 && !in.mem.reg_offset) resolve_load(in);
    else if (is_op(in, IrOp::Ldm)) resolve_block(in);
    else if (is_op(in, IrOp::Bx)) resolve_bx(in);
    if (!is_op(in, IrOp::Ldm)) hand_set_return(in);
}

// A return address set by hand before a jump through a register or a load (MOV LR, PC or
// ADD LR, PC, #0 ahead of BX Rn or LDR PC): the code there runs when the callee returns.
void FunctionTrace::hand_set_return(const Instr& in) {
    if (!regs_[14].constant) return;
    const bool alu_from_lr = is_alu(in) && ((in.op2.is_reg && in.op2.rm == 14) || in.rn == 14);
    if (alu_from_lr || (is_op(in, IrOp::Bx) && in.rm == 14)) return;  // the jump is the return itself
    add_target(regs_[14].value, mode_of_bit0(regs_[14].value));
}

void FunctionTrace::resolve_alu(const Instr& in) {
    const IrOp op = op_of(in);
    uint32_t operand = 0;
    if (in.op2.is_reg) {
        if (!is_plain_register(in.op2) || !operand_constant(in.op2.rm, false, &operand)) return;
    } else {
        operand = in.op2.imm;
    }
    uint32_t target = 0;
    if (op == IrOp::Mov) {
        target = operand;
    } else if (op == IrOp::Mvn) {
        target = ~operand;
    } else {
        uint32_t first = 0;
        if (!operand_constant(in.rn, false, &first) || !fold(op, first, operand, &target)) return;
    }
    const bool exchange = !in.op2.is_reg && (target & 1u) && in.rn != 15;
    add_target(target, exchange ? CpuMode::Thumb : fn_.mode);
}

void FunctionTrace::resolve_load(const Instr& in) {
    uint32_t address = 0;
    const bool known = load_address(in, &address);
    if (known && f_.can_read_at(address, 4)) {
        const uint32_t value = rotated_word(address);
        add_target(value, (value & 1u) ? CpuMode::Thumb : fn_.mode);
        return;
    }
    if (in.mem.rn == 15) return;
    const int32_t offset = in.mem.pre ? static_cast<int32_t>(in.mem.up ? in.mem.imm : 0u - in.mem.imm) : 0;
    if (const MemorySlot* slot = find_slot(in.mem.rn, offset))
        add_target(slot->value, (slot->value & 1u) ? CpuMode::Thumb : fn_.mode);
}

void FunctionTrace::resolve_block(const Instr& in) {
    const bool loads_pc = (in.block.rlist & 0x8000u) || in.block.rlist == 0;
    if (!loads_pc || in.block.rn >= 15) return;
    int32_t offset = 0;
    if (!slot_offset(in, 15, false, &offset)) return;
    if (const MemorySlot* slot = find_slot(in.block.rn, offset)) add_target(slot->value, fn_.mode);
}

void FunctionTrace::resolve_bx(const Instr& in) {
    if (in.rm == 15) {
        if (width_ == 2) add_target((pc_ & ~3u) + 4, CpuMode::Arm);
        else add_target(pc_ + 8, mode_of_bit0(pc_));
    } else if (regs_[in.rm].constant) {
        add_target(regs_[in.rm].value, mode_of_bit0(regs_[in.rm].value));
    }
}

void FunctionTrace::track_values(const Instr& in) {
    const std::array<RegisterFacts, 16> before = regs_;
    track_compare(in);
    track_pending_table(in);
    track_table_shapes(in, before);
    track_struct_shapes(in, before);
    ram_patch_site(in);
    relative_callback_offset(in);
    if (may_clobber_register(in, in.rd)) track_destination(in);
    if (is_single_transfer(in) && in.mem.writeback) {
        forget_register(in.mem.rn);
        drop_based_on(in.mem.rn);
    }
    if (is_op(in, IrOp::Ldm)) {
        const uint16_t loaded = in.block.rlist ? in.block.rlist : 0x8000u;
        for (uint8_t r = 0; r < 16; ++r) {
            if (!((loaded >> r) & 1u)) continue;
            forget_register(r);
            drop_based_on(r);
        }
        if (in.block.writeback) {
            forget_register(in.block.rn);
            drop_based_on(in.block.rn);
        }
    }
    track_slots(in);
}

void FunctionTrace::track_destination(const Instr& in) {
    RegisterFacts& rd = regs_[in.rd];
    const IrOp op = op_of(in);
    bool known = false;
    uint32_t value = 0;
    bool literal = false;  // from a PC-relative literal or ADD Rd, PC, #imm
    bool alias = false;
    uint8_t alias_base = 0;
    int32_t alias_offset = 0;
    const uint32_t imm = in.op2.imm;
    if (op == IrOp::Mov && !in.op2.is_reg) {
        known = true;
        value = imm;
    } else if (op == IrOp::Mov && is_plain_register(in.op2)) {
        const uint8_t rm = in.op2.rm;
        if (rm == 15) {
            known = true;
            value = pc_load_value();
        } else {
            known = regs_[rm].constant;
            value = regs_[rm].value;
            alias = true;
            alias_base = regs_[rm].alias ? regs_[rm].alias_base : rm;
            alias_offset = regs_[rm].alias ? regs_[rm].alias_offset : 0;
        }
    } else if (in.rn == 15 && !in.op2.is_reg &&
               (op == IrOp::Add || (op == IrOp::Sub && is_always(in)))) {
        known = true;
        value = op == IrOp::Add ? pc_load_value() + imm : pc_load_value() - imm;
        literal = op == IrOp::Add;
        f_.harvest_aot_reference(value);
    } else if ((op == IrOp::Add || op == IrOp::Sub) && !in.op2.is_reg && in.rn != 15 &&
               regs_[in.rn].constant) {
        known = true;
        value = op == IrOp::Add ? regs_[in.rn].value + imm : regs_[in.rn].value - imm;
    } else if (is_word_load_imm(in) && !in.mem.writeback) {
        uint32_t address = 0;
        if (load_address(in, &address) && f_.can_read_at(address, 4)) {
            known = true;
            value = rotated_word(address);
            literal = in.mem.rn == 15;
            if (literal) {
                seed_pointer_constant(value);
                f_.harvest_aot_reference(value);
            }
        }
    }
    rd.constant = known;
    rd.value = known ? value : 0;
    rd.alias = alias;
    rd.alias_base = alias_base;
    rd.alias_offset = alias_offset;
    rd.constant_generation = known && literal ? generation_ : 0;
    drop_based_on(in.rd);
}

void FunctionTrace::forget_register(uint8_t reg) {
    RegisterFacts& r = regs_[reg];
    r.constant = false;
    r.constant_generation = 0;
    r.alias = false;
    r.shifted = false;
    r.scaled = false;
    r.bounded = false;
    r.bound_generation = 0;
}

void FunctionTrace::drop_based_on(uint8_t reg) {
    for (MemorySlot& s : slots_) {
        if (s.valid && s.base == reg) s.valid = false;
    }
    for (RegisterFacts& r : regs_) {
        if (r.alias && r.alias_base == reg) r.alias = false;
    }
    for (RegisterFacts& r : regs_) {
        if (r.shifted && r.shift_source == reg) r.source_link = false;
    }
}

void FunctionTrace::slot_key(uint8_t base, int32_t offset, uint8_t* key_base, int32_t* key_offset) const {
    *key_base = base;
    *key_offset = offset;
    if (regs_[base].alias) {
        *key_base = regs_[base].alias_base;
        *key_offset = offset + regs_[base].alias_offset;
    }
}

const MemorySlot* FunctionTrace::find_slot(uint8_t base, int32_t offset) const {
    uint8_t kb = 0;
    int32_t ko = 0;
    slot_key(base, offset, &kb, &ko);
    for (const MemorySlot& s : slots_) {
        if (s.valid && s.base == kb && s.offset == ko) return &s;
    }
    return nullptr;
}

// The key is already normalised; a full table overwrites slot 0.
void FunctionTrace::store_slot(uint8_t base, int32_t offset, bool known, uint32_t value) {
    MemorySlot* match = nullptr;
    MemorySlot* free_slot = nullptr;
    for (MemorySlot& s : slots_) {
        if (s.valid && s.base == base && s.offset == offset) match = &s;
        if (!s.valid && !free_slot) free_slot = &s;
    }
    if (!known) {
        if (match) match->valid = false;
        return;
    }
    MemorySlot* slot = match ? match : free_slot ? free_slot : &slots_[0];
    *slot = {true, base, offset, value};
}

// The word the BIOS's interrupt entry jumps through, in ARM state, with LDR PC.
constexpr uint32_t kIrqHandlerPointer = 0x03007FFC;

// A known code address stored where the BIOS finds the interrupt handler is one: handlers rarely
// open with the push that an ARM pointer constant needs to be taken for code.
void FunctionTrace::irq_handler_store(const Instr& in) {
    if (!is_op(in, IrOp::Str) || in.mem.reg_offset || in.rd >= 15 || !regs_[in.rd].constant) return;
    uint32_t address = 0;
    if (in.mem.rn == 15 || !load_address(in, &address) || address != kIrqHandlerPointer) return;
    const uint32_t handler = regs_[in.rd].value & ~3u;
    if (!f_.looks_like_code(handler, CpuMode::Arm, true)) return;
    f_.pending_pointer_seeds.push_back({handler, CpuMode::Arm, {}, 0, 1, 0});
}

void FunctionTrace::track_slots(const Instr& in) {
    irq_handler_store(in);
    if (is_op(in, IrOp::Str)) {
        uint32_t value = 0;
        const bool known = in.rd == 15 ? (value = pc_store_value(), true) : regs_[in.rd].constant;
        if (in.rd != 15) value = regs_[in.rd].value;
        if (in.mem.reg_offset || in.mem.writeback || in.mem.rn >= 15 || !known) {
            slots_ = {};
            return;
        }
        const int32_t offset = in.mem.pre ? static_cast<int32_t>(in.mem.up ? in.mem.imm : 0u - in.mem.imm) : 0;
        uint8_t kb = 0;
        int32_t ko = 0;
        slot_key(in.mem.rn, offset, &kb, &ko);
        store_slot(kb, ko, true, value);
    } else if (is_op(in, IrOp::Strb) || is_op(in, IrOp::Strh)) {
        slots_ = {};
    } else if (is_op(in, IrOp::Stm)) {
        track_block_store(in);
    }
}

void FunctionTrace::track_block_store(const Instr& in) {
    const uint8_t base = in.block.rn;
    if (base >= 15 || in.block.rlist == 0) {
        slots_ = {};
        return;
    }
    if (in.block.writeback) {
        if (regs_[base].alias) {
            slots_ = {};
            return;
        }
        for (MemorySlot& s : slots_) {
            if (s.valid && s.base == base) s.valid = false;
        }
    }
    for (uint8_t r = 0; r < 16; ++r) {
        if (!((in.block.rlist >> r) & 1u)) continue;
        int32_t offset = 0;
        slot_offset(in, r, true, &offset);
        const bool known = r == 15 || regs_[r].constant;
        const uint32_t value = r == 15 ? pc_store_value() : regs_[r].value;
        uint8_t kb = 0;
        int32_t ko = 0;
        slot_key(base, offset, &kb, &ko);
        store_slot(kb, ko, known, value);
    }
}

bool slot_offset(const Instr& in, uint8_t reg, bool after_writeback, int32_t* offset) {
    const auto& b = in.block;
    int32_t start = 0;
    int32_t delta = 0;
    if (b.rlist == 0) {
        // An empty list moves R15 alone and steps the base by 64 bytes.
        if (reg != 15) return false;
        start = b.up ? 4 * b.pre : (b.pre ? -64 : -60);
        delta = b.up ? 64 : -64;
    } else {
        if (!((b.rlist >> reg) & 1u)) return false;
        const int32_t n = static_cast<int32_t>(std::bitset<16>(b.rlist).count());
        const int32_t below = static_cast<int32_t>(std::bitset<16>(b.rlist & ((1u << reg) - 1u)).count());
        if (b.up) start = b.pre ? 4 : 0;
        else start = b.pre ? -4 * n : -4 * n + 4;
        start += 4 * below;
        delta = b.up ? 4 * n : -4 * n;
    }
    *offset = after_writeback && b.writeback ? start - delta : start;
    return true;
}

void FunctionTrace::seed_pointer_constant(uint32_t value) {
    if (!f_.seed_pointer_constants) return;
    ++f_.stats.pointer_constants_examined;
    if ((value & 3u) == 2u) return;
    const CpuMode mode = (value & 1u) ? CpuMode::Thumb : CpuMode::Arm;
    const uint32_t address = value & ~1u;
    if (!f_.looks_like_code(address, mode, true)) return;
    if (mode == CpuMode::Arm && !f_.is_arm_func_prologue(address)) return;
    ++f_.stats.pointer_constants_seeded;
    f_.pending_pointer_seeds.push_back({address, mode, {}, 0, 1, 0});
}

void FunctionTrace::ram_patch_site(const Instr& in) {
    auto indexed_word = [](const Instr& t) {
        const auto& m = t.mem;
        return m.reg_offset && m.pre && m.up && !m.writeback && m.shift == 0 && m.shift_amount == 2;
    };
    if (width_ != 4 || !is_always(in) || !is_op(in, IrOp::Ldr) || !indexed_word(in)) return;
    const uint8_t rt = in.rd, rb = in.mem.rn, ri = in.mem.rm;
    if (rt >= 15 || rb >= 15 || rb == rt || ri == rt || !regs_[rb].constant) return;
    const uint32_t table = regs_[rb].value;
    if ((table >> 24) != 2 && (table >> 24) != 3) return;
    if (!f_.can_read_at(table, 4)) return;
    Instr cmp, store;
    uint32_t unused = 0;
    if (!fetch(in.addr + 4, 4, &unused) || !fetch(in.addr + 8, 4, &unused) ||
        !fetch(in.addr + 12, 4, &unused))
        return;
    lookahead(in.addr + 4, CpuMode::Arm, &cmp);
    lookahead(in.addr + 8, CpuMode::Arm, &store);
    const uint8_t rk = cmp.op2.rm;
    if (!is_op(cmp, IrOp::Cmp) || !is_always(cmp) || cmp.rn != rt || !is_plain_register(cmp.op2) ||
        rk >= 15 || rk == rt || !regs_[rk].constant)
        return;
    const uint8_t rv = store.rd;
    if (!is_op(store, IrOp::Str) || store.cond != static_cast<uint8_t>(armv4t::Cond::Eq) ||
        !indexed_word(store) || store.mem.rn != rb || store.mem.rm != ri || rv >= 15 || rv == rt ||
        !regs_[rv].constant)
        return;
    const Instr patch = armv4t::ArmDecoder::decode(regs_[rv].value, table);
    if (patch.is_undefined || !is_op(patch, IrOp::Str) || !is_always(patch) || patch.mem.reg_offset ||
        patch.rd >= 15 || patch.mem.rn >= 15)
        return;
    f_.ram_patch_sites.push_back({table, regs_[rk].value, regs_[rv].value});
}

}  // namespace kelvarune
