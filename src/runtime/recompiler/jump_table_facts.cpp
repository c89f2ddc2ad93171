/*
 * Recognises jumps through tables by carrying facts about registers from one instruction to the
 * next. A compare and branch bounds an index, shifts and adds combine it with a constant base, and
 * a load from that address leaves a pending table. A MOV PC, a BX or a call to a BX veneer using
 * the loaded register then starts the scan. Thumb tables of byte or halfword offsets follow a
 * separate state machine that ends at ADD PC. The shape trackers read sources from `before`,
 * because the destination's facts are overwritten while they work and it may also be a source.
 */
#include "armv4t/instr_shapes.h"
#include "runtime/recompiler/function_trace.h"

namespace kelvarune {

using namespace armv4t::shapes;
using armv4t::Cond;
using armv4t::Instr;
using armv4t::IrOp;

namespace {

// Multipliers of a byte index must keep index * multiplier within 32 bits.
bool byte_scale_fits(uint64_t multiplier) { return multiplier * 255u <= 0xFFFFFFFFull; }

bool is_add_pc_register(const Instr& in) {
    return is_op(in, IrOp::Add) && in.rd == 15 && in.rn == 15 && is_plain_register(in.op2) &&
           in.op2.shift == 0;
}

// Post-indexed transfers access the unmodified base, so their offset is 0. A downward offset of 8
// becomes 0xFFFFFFF8, which is -8 after the cast and subtracts correctly when added to a 32-bit
// base.
int32_t signed_offset(const Instr& in) {
    return in.mem.pre ? static_cast<int32_t>(in.mem.up ? in.mem.imm : 0u - in.mem.imm) : 0;
}

}  // namespace

void FunctionTrace::track_compare(const Instr& in) {
    // Only the instruction directly after the compare counts. compare_ is reset on each call, so
    // anything in between loses the bound.
    if (compare_.active && in.is_branch && in.addr == compare_.address + width_) {
        const auto cond = static_cast<Cond>(in.cond);
        const uint32_t imm = compare_.imm;
        bool known = false;
        uint32_t bound = 0;
        if (cond == Cond::Hi || cond == Cond::Ls) known = true, bound = imm;
        // CS and CC split at the immediate itself: after CMP r0, #6 the in-range side has r0 at
        // most 5. An immediate of 0 leaves no valid index, and 0 - 1 would wrap to a huge bound.
        if ((cond == Cond::Cs || cond == Cond::Cc) && imm != 0) known = true, bound = imm - 1;
        // HI and CS leave when the index is too large, LS and CC jump when it is in range.
        if (known && (cond == Cond::Hi || cond == Cond::Cs)) {
            RegisterFacts& r = regs_[compare_.reg];
            r.bounded = true;
            r.bound = bound;
            r.bound_generation = generation_;
        } else if (known && in.target != 0) {
            // The index is in range at the target and not on the fall-through path, so the bound
            // is filed under the target address instead of the current register.
            f_.seed_bounds[in.target] = {compare_.reg, bound};
        }
    }
    compare_ = {};
    if (is_op(in, IrOp::Cmp) && !in.op2.is_reg) compare_ = {true, in.rn, in.op2.imm, in.addr};
}

void FunctionTrace::track_table_shapes(const Instr& in, const std::array<RegisterFacts, 16>& before) {
    RegisterFacts& rd = regs_[in.rd];
    // A branch writes no rd, so its rd field must not erase a bound such as the one track_compare
    // sets at that branch.
    if (!in.is_branch) rd.bounded = false;
    rd.clear_table_shapes();
    const auto& op2 = in.op2;
    if (is_op(in, IrOp::Mov) && is_lsl_by(op2) && op2.shift_amount != 0) {
        const RegisterFacts& src = before[op2.rm];
        rd.shifted = true;
        rd.shift = op2.shift_amount;
        rd.shifted_bounded = src.bounded;
        // The bound stays that of the unshifted index: with r0 at most 5, LSL r1, r0, #2 records
        // shift 2 and bound 5, not 20.
        rd.shifted_bound = src.bound;
        rd.shift_source = op2.rm;
        rd.source_bound_generation = src.bound_generation;
        rd.source_link = op2.rm != in.rd;
    } else if (is_op(in, IrOp::Mov) && is_plain_register(op2) && op2.rm != in.rd) {
        // A plain register copy passes on both shapes with their bounds, so a table address moved
        // before its load is still recognised.
        const RegisterFacts& src = before[op2.rm];
        if (src.shifted) {
            rd.shifted = true;
            rd.shift = src.shift;
            rd.shifted_bounded = src.shifted_bounded;
            rd.shifted_bound = src.shifted_bound;
            rd.shift_source = src.shift_source;
            rd.source_bound_generation = src.source_bound_generation;
            rd.source_link = src.source_link;
        }
        if (src.scaled) {
            rd.scaled = true;
            rd.scaled_base = src.scaled_base;
            rd.scale = src.scale;
            rd.scaled_bounded = src.scaled_bounded;
            rd.scaled_bound = src.scaled_bound;
        }
    } else if (is_op(in, IrOp::Add) && is_lsl_by(op2)) {
        auto table_base = [&](uint8_t reg) {
            return reg < 15 && before[reg].constant && f_.can_read_at(before[reg].value, 4);
        };
        auto set_scaled = [&](uint32_t base, uint32_t scale, bool bounded, uint32_t bound) {
            rd.scaled = true;
            rd.scaled_base = base;
            rd.scale = scale;
            rd.scaled_bounded = bounded;
            rd.scaled_bound = bound;
        };
        const uint8_t rn = in.rn, rm = op2.rm;
        // Base and shifted index in one instruction: with r2 = 0x08001000 and r0 at most 5, ADD
        // r1, r2, r0, LSL #2 gives that base, scale 4 and bound 5. Only rn can be the base, as the
        // shift applies to rm.
        if (op2.shift_amount != 0) {
            if (table_base(rn))
                set_scaled(before[rn].value, 1u << op2.shift_amount, before[rm].bounded, before[rm].bound);
            return;
        }
        auto shifted_bound = [&](const RegisterFacts& r, bool* bounded, uint32_t* bound) {
            *bounded = r.shifted_bounded;
            *bound = r.shifted_bound;
            // When the shift came before the compare, the shifted value has no bound of its own,
            // so the one its source register has now is used.
            if (!*bounded && r.shift_source < 16) {
                *bounded = before[r.shift_source].bounded;
                *bound = before[r.shift_source].bound;
            }
        };
        for (auto [base, index] : {std::pair{rn, rm}, std::pair{rm, rn}}) {
            if (!table_base(base) || !before[index].shifted) continue;
            bool bounded = false;
            uint32_t bound = 0;
            shifted_bound(before[index], &bounded, &bound);
            set_scaled(before[base].value, 1u << before[index].shift, bounded, bound);
            return;
        }
        // A table base plus an unknown value gets scale 0, which track_pending_table accepts as a
        // possible word table without a bound. Two constants are left out, since their sum is a
        // fixed address and not an indexed one.
        if (table_base(rn) && !before[rm].constant) set_scaled(before[rn].value, 0, false, 0);
        else if (table_base(rm) && !before[rn].constant) set_scaled(before[rm].value, 0, false, 0);
    }
}

// Follows a loaded byte through shifts and adds until it is an offset into an array of records.
// From a byte in r0, ADD r1, r0, r0, LSL #1 gives multiplier 3, LSL #2 makes it 12, and adding an
// image address yields records of 12 bytes. The tag, the address of the LDRB, ensures that both
// terms of a sum come from the same load.
void FunctionTrace::track_struct_shapes(const Instr& in, const std::array<RegisterFacts, 16>& before) {
    for (uint8_t r = 0; r < 16; ++r) {
        if (!may_clobber_register(in, r)) continue;
        regs_[r].struct_index = false;
        regs_[r].struct_address = false;
    }
    // A conditional instruction may not execute, so its old facts are dropped above and no new
    // ones are made.
    if (in.rd >= 15 || !is_always(in)) return;
    RegisterFacts& rd = regs_[in.rd];
    const auto& op2 = in.op2;
    const bool shifted_operand = is_lsl_by(op2) && op2.rm < 15 && op2.shift_amount < 24;
    const uint8_t k = op2.shift_amount;
    auto in_image = [&](const RegisterFacts& r) {
        return r.constant && r.value >= f_.image_base && uint64_t{r.value} - f_.image_base < f_.image_size;
    };
    if (is_op(in, IrOp::Ldrb)) {
        rd.struct_index = true;
        rd.tag = in.addr;
        rd.multiplier = 1;
    } else if (is_op(in, IrOp::Mov) && shifted_operand && before[op2.rm].struct_index) {
        // Computed in 64 bits so that the range test sees the full product. The largest multiplier
        // that passes is 0x01010101, as 255 times it is 0xFFFFFFFF.
        const uint64_t m = uint64_t{before[op2.rm].multiplier} << k;
        if (byte_scale_fits(m)) rd.struct_index = true, rd.tag = before[op2.rm].tag, rd.multiplier = uint32_t(m);
    } else if (is_op(in, IrOp::Add) && shifted_operand && in.rn < 15) {
        const RegisterFacts& n = before[in.rn];
        const RegisterFacts& m = before[op2.rm];
        if (n.struct_index && m.struct_index && n.tag == m.tag) {
            const uint64_t mult = n.multiplier + (uint64_t{m.multiplier} << k);
            if (byte_scale_fits(mult)) rd.struct_index = true, rd.tag = n.tag, rd.multiplier = uint32_t(mult);
        } else if (in_image(n) && m.struct_index) {
            const uint64_t size = uint64_t{m.multiplier} << k;
            if (byte_scale_fits(size)) rd.struct_address = true, rd.struct_base = n.value, rd.element_size = uint32_t(size);
        } else if (k == 0 && in_image(m) && n.struct_index) {
            // The mirrored operand order is accepted only without a shift, because a shifted rm
            // would no longer be the base address.
            rd.struct_address = true;
            rd.struct_base = m.value;
            rd.element_size = n.multiplier;
        }
    }
}

// Dispatch is tried first, since the jump uses the register loaded earlier. A load that starts a
// new table returns before the clobber test, which would otherwise discard the table for writing
// its own register.
void FunctionTrace::track_pending_table(const Instr& in) {
    if (pending_.active && dispatch_pending_table(in)) {
        pending_ = {};
        return;
    }
    if (jump_table_detection_enabled() && is_op(in, IrOp::Ldr)) {
        const auto& m = in.mem;
        if (m.reg_offset && m.shift == 0 && (m.shift_amount == 0 || m.shift_amount == 2)) {
            if (m.rn < 15 && regs_[m.rn].constant && f_.can_read_at(regs_[m.rn].value, 4)) {
                const RegisterFacts& index = regs_[m.rm];
                const bool bounded = m.shift_amount == 2 && index.bounded;
                // The bound is inclusive, so an index of at most 5 gives 6 entries. Without LSL #2
                // in the load the index is already scaled, and its bound would not be an entry
                // count.
                pending_ = {true, regs_[m.rn].value, 4, in.rd, bounded, bounded ? index.bound + 1 : 0, 0};
                return;
            }
        } else if (!m.reg_offset && regs_[m.rn].scaled &&
                   (regs_[m.rn].scale == 0 || regs_[m.rn].scale == 4)) {
            const RegisterFacts& x = regs_[m.rn];
            const bool bounded = x.scale == 4 && x.scaled_bounded;
            pending_ = {true, x.scaled_base + static_cast<uint32_t>(signed_offset(in)), 4, in.rd,
                        bounded, bounded ? x.scaled_bound + 1 : 0, 0};
            return;
        } else if (!m.reg_offset && !m.writeback && m.rn < 15 && in.rd < 15 && regs_[m.rn].struct_address) {
            const RegisterFacts& x = regs_[m.rn];
            const uint32_t address = x.struct_base + static_cast<uint32_t>(signed_offset(in));
            // Records must be larger than one word, otherwise this is a plain pointer table. With
            // base 0x08002000, size 12 and a load at #8, the pointers start at 0x08002008 and lie
            // 12 bytes apart.
            if (address % 4 == 0 && x.element_size > 4 && x.element_size % 4 == 0) {
                pending_ = {true, address, x.element_size, in.rd, false, 0, 1};
                return;
            }
        }
    }
    if (pending_.active && may_clobber_register(in, pending_.reg)) pending_ = {};
}

bool FunctionTrace::dispatch_pending_table(const Instr& in) {
    if (is_op(in, IrOp::Mov) && in.rd == 15 && is_plain_register(in.op2) && in.op2.rm == pending_.reg) {
        ++f_.stats.table_register_jumps;
        // MOV PC stays in the current instruction set, so exchange is false. A record table is
        // counted and dropped here without a scan.
        if (pending_.kind == 0) table_dispatch(in.addr, false);
        return true;
    }
    if (is_bx_to(in, pending_.reg)) {
        ++f_.stats.table_register_jumps;
        table_dispatch(in.addr, true);
        return true;
    }
    return veneer_dispatch(in);
}

// A call to a BX Rx veneer dispatches like the BX itself. The veneer is decoded in the caller's
// instruction set, so ARM code reaches ARM veneers.
bool FunctionTrace::veneer_dispatch(const Instr& in) {
    uint32_t target = 0;
    if (!call_target(in, &target)) return false;
    if (target == 0 || !f_.can_read_at(target, 2) || !f_.can_read_at(target, width_)) return false;
    if (!is_bx_to(f_.decode_at(target, fn_.mode), pending_.reg)) return false;
    ++f_.stats.table_register_jumps;
    // The site is the address of the call, not that of the veneer, which many calls may share.
    table_dispatch(in.addr, true);
    return true;
}

void FunctionTrace::table_dispatch(uint32_t site, bool exchange) {
    if (pending_.kind == 1) {
        if (exchange) record_pointer_scan(pending_.base, pending_.stride);
        return;
    }
    // A bound of 0 tells the scan that the number of entries is unknown.
    table_scan(pending_.base, pending_.stride, site, exchange, pending_.bounded ? pending_.count : 0);
}

// Matches three adjacent Thumb instructions: the load, LSL #1 on the same register, and ADD PC. A
// load at 0x08000100 expects the shift at 0x08000102 and the ADD at 0x08000104. Registered tables
// are looked up at any ADD PC, whether or not a sequence is active.
void FunctionTrace::track_relative_table(const Instr& in) {
    bool matched = false;
    const bool add_pc = is_add_pc_register(in);
    if (add_pc) registered_relative_tables(in, &matched);
    if (relative_.active) {
        const bool at_expected = in.addr == relative_.expected_pc;
        const uint8_t reg = relative_.reg;
        if (relative_.stage == 0 && at_expected && is_op(in, IrOp::Mov) && in.rd == reg &&
            is_lsl_by(in.op2) && in.op2.rm == reg && in.op2.shift_amount == 1) {
            relative_.stage = 1;
            relative_.expected_pc += 2;
            return;
        }
        const RelativeTableState state = relative_;
        // Cleared before the last test, so a broken sequence leaves nothing behind, while the
        // instruction that broke it can still start a new one in relative_load.
        relative_ = {};
        if (state.stage == 1 && at_expected && add_pc && in.op2.rm == reg) {
            // A registered table has already been scanned for this ADD, so the inferred one is
            // skipped.
            if (matched) return;
            ++f_.stats.table_register_jumps;
            if (jump_table_detection_enabled())
                relative_table_scan(state.table, state.entry_size, state.count, in.addr, false);
            return;
        }
    }
    relative_load(in);
}

bool FunctionTrace::relative_load(const Instr& in) {
    const bool byte = is_op(in, IrOp::Ldrb);
    if (!byte && !is_op(in, IrOp::Ldrh)) return false;
    const auto& m = in.mem;
    if (!m.reg_offset || m.shift_amount != 0 || !m.pre || !m.up || m.writeback) return false;
    if (m.rn >= 15 || in.rd >= 15 || m.rm >= 15) return false;
    const RegisterFacts& base = regs_[m.rn];
    if (!base.constant || base.constant_generation != generation_) return false;
    const RegisterFacts& index = regs_[m.rm];
    bool bounded = false;
    uint32_t bound = 0;
    if (byte) {
        bounded = index.bounded && index.bound_generation == generation_;
        bound = index.bound;
    } else if (index.shifted && index.shift == 1) {
        if (index.shifted_bounded && index.source_bound_generation == generation_) {
            bounded = true;
            bound = index.shifted_bound;
        } else if (index.source_link && index.shift_source < 16) {
            // The shift came before the compare, so the bound is read from the source register.
            // source_link says that the shift itself did not overwrite that register.
            const RegisterFacts& src = regs_[index.shift_source];
            bounded = src.bounded && src.bound_generation == generation_;
            bound = src.bound;
        }
    }
    // Unlike the word tables, an offset table is dropped when its index has no bound. The largest
    // bound is refused too, as adding 1 would wrap the entry count to 0.
    if (!bounded || bound == 0xFFFFFFFFu) return false;
    relative_ = {true, 0, in.rd, base.value, byte ? 1u : 2u, bound + 1, in.addr + 2};
    return true;
}

void FunctionTrace::registered_relative_tables(const Instr& in, bool* matched) {
    for (const ThumbRelativeTable& t : f_.thumb_relative_tables) {
        if (t.base != in.addr + 4) continue;
        relative_table_scan(t.table, t.entry_size, t.count, in.addr, true);
        *matched = true;
    }
}

// Finds callbacks stored as an offset from their own record: LDR rd, [rb, #imm], then ADD of rb
// and rd, then a BL pair to a BX of the sum. It decodes the three following halfwords ahead of the
// trace and keeps only the immediate.
void FunctionTrace::relative_callback_offset(const Instr& in) {
    if (width_ != 2 || !f_.has_window() || !is_op(in, IrOp::Ldr)) return;
    const auto& m = in.mem;
    const uint8_t rb = m.rn, rd = in.rd;
    // rb and rd must differ, because the load would otherwise destroy the base that the ADD needs.
    if (m.reg_offset || !m.pre || !m.up || m.writeback || rb >= 15 || rd >= 15 || rb == rd) return;
    if (m.imm > 256 || m.imm % 4 != 0) return;
    Instr add, hi, lo;
    if (!lookahead(in.addr + 2, CpuMode::Thumb, &add) || !lookahead(in.addr + 4, CpuMode::Thumb, &hi) ||
        !lookahead(in.addr + 6, CpuMode::Thumb, &lo))
        return;
    const bool sum = is_op(add, IrOp::Add) && is_plain_register(add.op2) && add.rd < 15 &&
                     ((add.rn == rb && add.op2.rm == rd) || (add.rn == rd && add.op2.rm == rb));
    if (!sum || !is_op(hi, IrOp::BlHi) || !is_op(lo, IrOp::BlLo)) return;
    // The first BL half carries the upper part of the target and the second adds the low offset.
    // Bit 0 is cleared to get the address to decode.
    const uint32_t target = (hi.target + lo.imm) & ~1u;
    if (!f_.can_read_at(target, 2) || !is_bx_to(f_.decode_at(target, CpuMode::Thumb), add.rd)) return;
    if (f_.relative_offsets.insert(m.imm).second) f_.references_dirty = 1;
}

}  // namespace kelvarune
