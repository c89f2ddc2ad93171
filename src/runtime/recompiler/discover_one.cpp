/*
 * Traces one function from its entry and records its blocks and targets. discover_one registers
 * the function and runs a FunctionTrace, whose loop calls step for each instruction and next_block
 * when a stretch of code ends. The trace writes into the Function and also into finder state:
 * statistics, collisions and pending seeds. Register facts hold only within a block, and
 * generation_ marks bounds that a call has made stale.
 */
#include <cstdio>

#include "armv4t/arm_decode.h"
#include "armv4t/instr_shapes.h"
#include "armv4t/thumb_decode.h"
#include "runtime/recompiler/function_trace.h"

namespace kelvarune {

using namespace armv4t::shapes;
using armv4t::IrOp;

namespace {

// Counted per block, as next_block resets the count; reaching it ends the block, not the trace.
constexpr uint64_t kBlockInstructionLimit = 4096;

// The prefix keeps the two modes apart at one address: Thumb at 0x08000100 gives tfunc_08000100.
std::string automatic_name(uint32_t address, CpuMode mode) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s_%08X", mode == CpuMode::Thumb ? "tfunc" : "afunc", address);
    return buf;
}

}  // namespace

void FunctionFinder::discover_one(uint32_t address, CpuMode mode, const std::string& name,
                                  uint32_t source, bool speculative) {
    uint32_t mapped = source;
    // A nonzero source says where the bytes lie and overrides the code copies; zero means look the
    // address up. An entry outside the image is dropped silently.
    if (source != 0) {
        if (source < image_base || uint64_t{source} - image_base >= image_size) return;
    } else if (!map_addr_to_source(address, &mapped)) {
        return;
    }
    const uint64_t key = function_key(address, mode);
    if (visited.count(key)) return;
    speculative_trace = speculative ? 1 : 0;
    collision_seen = 0;

    Function fn;
    fn.entry = address;
    fn.source = mapped;
    fn.mode = mode;
    fn.name = name.empty() ? automatic_name(address, mode) : name;
    fn.end = address;
    // This is the index the function will get at the push_back below, so nothing may be added to
    // functions while the trace runs.
    visited[key] = functions.size();

    FunctionTrace trace(*this, fn, speculative);
    const auto bound = seed_bounds.find(address);
    // Bounds are found by address alone, whatever the mode. The register check keeps the index
    // within R0-R15.
    if (bound != seed_bounds.end() && bound->second.reg < 16)
        trace.seed_bound(bound->second.reg, bound->second.bound);
    trace.run();

    // Set only by a speculative trace. Forgetting the visit lets the address be tried again later.
    // The clears empty the whole lists, so seeds of earlier traces must have been taken out before
    // this one starts.
    if (collision_seen) {
        visited.erase(key);
        pending_target_seeds.clear();
        pending_pointer_seeds.clear();
        pending_reference_seeds.clear();
        collision_seen = 0;
        return;
    }
    fn.traced_end = fn.end;
    functions.push_back(std::move(fn));
}

FunctionTrace::FunctionTrace(FunctionFinder& finder, Function& fn, bool speculative)
    : f_(finder), fn_(fn), speculative_(speculative), width_(instruction_width(fn.mode)),
      pc_(fn.entry) {}

// case_table_call accepts a bound only while its generation equals generation_, so this one serves
// only until a call, SWI or new block raises the count past 1.
void FunctionTrace::seed_bound(uint8_t reg, uint32_t bound) {
    regs_[reg].bounded = true;
    regs_[reg].bound = bound;
    regs_[reg].bound_generation = 1;
}

void FunctionTrace::run() {
    // A false step ends just the current block, unless finished_ is set, as a run into data does;
    // then queued addresses are left untraced.
    while (step() || (!finished_ && next_block())) {
    }
    // Closes the block that was open when a collision stopped the loop. The start comparison
    // avoids adding it twice when next_block has already closed it and found no more work.
    if (block_open_ && block_start_ < pc_ &&
        (fn_.blocks.empty() || fn_.blocks.back().start != block_start_))
        fn_.blocks.push_back({block_start_, pc_});
}

// Instruction bytes are read through the function's own placement, not the code copies.
bool FunctionTrace::fetch(uint32_t address, uint32_t width, uint32_t* value) const {
    // Signed 64-bit arithmetic keeps addresses below the entry from wrapping. With entry
    // 0x03000000 and source 0x08001000, 0x03000004 is read from 0x08001004.
    const int64_t mapped = int64_t{address} - fn_.entry + fn_.source;
    if (mapped < int64_t{f_.image_base} || mapped > 0xFFFFFFFFll) return false;
    const uint64_t offset = static_cast<uint64_t>(mapped) - f_.image_base;
    if (offset + width > f_.image_size) return false;
    const uint8_t* p = f_.image + offset;
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) v |= uint32_t{p[i]} << (8 * i);
    *value = v;
    return true;
}

bool FunctionTrace::lookahead(uint32_t address, CpuMode mode, armv4t::Instr* out) const {
    uint32_t raw = 0;
    if (!fetch(address, instruction_width(mode), &raw)) return false;
    *out = mode == CpuMode::Thumb ? armv4t::ThumbDecoder::decode(static_cast<uint16_t>(raw), address)
                                  : armv4t::ArmDecoder::decode(raw, address);
    return true;
}

bool FunctionTrace::step() {
    if (block_count_ >= kBlockInstructionLimit) return false;
    armv4t::Instr in;
    if (!lookahead(pc_, fn_.mode, &in)) return false;
    if (f_.addr_in_data_range(pc_)) {
        f_.record_collision(pc_, fn_.entry, fn_.name, "branch");
        finished_ = true;
        return false;
    }
    ++block_count_;
    // pc_ has not moved yet, so the undefined instruction stays outside the block.
    if (in.is_undefined) {
        ++f_.stats.undefined_instructions;
        return false;
    }
    if (fn_.mode == CpuMode::Thumb) track_relative_table(in);
    const bool bl_half = is_op(in, IrOp::BlHi) || is_op(in, IrOp::BlLo);
    // Half of a Thumb BL does not give the whole target, so pairs are left to thumb_bl_pair.
    if (in.is_branch && !in.is_indirect && in.target != 0 && !bl_half) direct_target(in.target);
    if (is_op(in, IrOp::BlHi)) thumb_bl_pair(in);
    veneer_call(in);
    const bool swi = is_op(in, IrOp::Swi);
    if (swi) add_target(pc_ + width_, fn_.mode);
    if (in.is_indirect) {
        ++f_.stats.indirect_transfers;
        fn_.has_indirect = 1;
        resolve_indirect(in);
    }
    // Must follow the handlers above, which need the register values from before this instruction.
    track_values(in);

    pc_ += width_;
    if (in.is_call || swi) {
        // The callee may change registers, so bounds found before the call no longer count.
        ++generation_;
        relative_ = {};
        for (RegisterFacts& r : regs_) r.source_link = false;
    }
    // Only the first run, from the entry, moves fn_.end; later blocks are kept in fn_.blocks, so
    // entry to end stays one contiguous range.
    if (!block_open_) fn_.end = pc_;

    if (in.is_return || in.is_indirect) {
        // A conditional return or jump may fall through, and pc_ already points at the next
        // instruction.
        if (!is_always(in)) add_target(pc_, fn_.mode);
        return false;
    }
    // A switch helper goes on at a case, never after its call.
    if (is_op(in, IrOp::BlLo) && case_call_) {
        // The flag was set at the first half of the BL, so both halves are inside the block when
        // it ends here.
        case_call_ = false;
        return false;
    }
    // Conditional branches and calls continue with the next instruction; an unconditional branch
    // that is not a call ends the block.
    return !in.is_branch || !is_always(in) || in.is_call;
}

void FunctionTrace::direct_target(uint32_t target) {
    if (f_.addr_in_data_range(target)) {
        f_.record_collision(target, fn_.entry, fn_.name, "branch");
        return;
    }
    fn_.call_targets.push_back(target);
    ++f_.stats.direct_targets;
}

void FunctionTrace::thumb_bl_pair(const armv4t::Instr& in) {
    armv4t::Instr low;
    if (lookahead(in.addr + 2, CpuMode::Thumb, &low) && is_op(low, IrOp::BlLo)) {
        // The first half carries the upper part of the target and the second adds the rest:
        // 0x08001004 plus 0x20 gives 0x08001024.
        const uint32_t target = (in.target + low.imm) & ~1u;
        if (target != 0 && f_.can_read_at(target, 2)) direct_target(target);
    }
    case_call_ = case_table_call(in);
    if (!case_call_ && f_.can_read_at(in.addr + 4, 2)) add_target(in.addr + 4, CpuMode::Thumb);
}

// The target of an ARM BL or of a Thumb BL pair starting at in.
bool FunctionTrace::call_target(const armv4t::Instr& in, uint32_t* target) const {
    if (is_op(in, IrOp::Bl)) {
        *target = in.target;
        return true;
    }
    // A first half counts as a call only if the second directly follows; otherwise target is left
    // unwritten.
    armv4t::Instr low;
    if (!is_op(in, IrOp::BlHi) || !lookahead(in.addr + 2, CpuMode::Thumb, &low) || !is_op(low, IrOp::BlLo))
        return false;
    *target = (in.target + low.imm) & ~1u;
    return true;
}

// A call to a shared BX Rx veneer (the compiler's call-through-register stub) goes where Rx
// points at the call: start-up code reaches main so, with its address from a literal pool.
void FunctionTrace::veneer_call(const armv4t::Instr& in) {
    uint32_t veneer = 0;
    if (!call_target(in, &veneer) || veneer == 0 || !f_.can_read_at(veneer, width_)) return;
    const armv4t::Instr bx = f_.decode_at(veneer, fn_.mode);
    // LR is ruled out because the BL itself overwrites it, so its tracked value would be out of
    // date at the veneer.
    if (!is_op(bx, IrOp::Bx) || bx.rm >= 14 || !regs_[bx.rm].constant) return;
    const uint32_t target = regs_[bx.rm].value;
    // Bit 0 selects the mode as BX does: 0x08000101 means Thumb code at 0x08000100, and add_target
    // removes the bit.
    add_target(target, (target & 1u) ? CpuMode::Thumb : CpuMode::Arm);
}

bool FunctionTrace::next_block() {
    // The run from the entry is not added here, since block_open_ is still false for it.
    if (block_open_ && block_start_ < pc_) fn_.blocks.push_back({block_start_, pc_});
    while (worklist_pos_ < worklist_.size()) {
        const uint32_t address = worklist_[worklist_pos_++];
        // Ranges exclude their end: after a block from 0x100 to 0x140, address 0x120 is skipped
        // but 0x140 starts a new block.
        bool covered = fn_.entry <= address && address < fn_.end;
        for (const FunctionBlock& b : fn_.blocks) covered = covered || (b.start <= address && address < b.end);
        if (covered) continue;
        pc_ = block_start_ = address;
        block_open_ = true;
        block_count_ = 0;
        // The block can be reached by other paths, so register facts from the previous one must
        // not carry over.
        clear_block_state();
        ++generation_;
        return true;
    }
    return false;
}

void FunctionTrace::clear_block_state() {
    case_call_ = false;
    regs_ = {};
    slots_ = {};
    compare_ = {};
    pending_ = {};
    relative_ = {};
}

void FunctionTrace::add_target(uint32_t target, CpuMode mode) {
    // Both 0 and 1 are dropped, as bit 0 only carries the mode.
    if ((target & ~1u) == 0) return;
    target &= ~1u;
    uint32_t mapped = 0;
    // An unreadable target is ignored silently, while one in a data range is reported as a
    // collision.
    if (!f_.map_addr_to_source(target, &mapped) || !f_.can_read_at(target, instruction_width(mode)))
        return;
    if (f_.addr_in_data_range(target)) {
        f_.record_collision(target, fn_.entry, fn_.name, "branch");
        return;
    }
    if (mode == fn_.mode) {
        fn_.call_targets.push_back(target);
    } else {
        // A function has a single mode, so a target in the other mode becomes a seed for a
        // separate function and inherits the speculative mark.
        f_.pending_target_seeds.push_back({target, mode, {}, 0, static_cast<uint8_t>(speculative_), 0});
    }
    ++f_.stats.direct_targets;
}

}  // namespace kelvarune
