#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "armv4t/arm_ir.h"
#include "runtime/recompiler/function_finder.h"

namespace kelvarune {

// What the trace knows about one register. Facts made from literals carry the generation they
// were made in and are trusted only while it is current (no call or SWI since).
struct RegisterFacts {
    bool constant = false;
    uint32_t value = 0;
    uint64_t constant_generation = 0;

    bool alias = false;
    uint8_t alias_base = 0;
    int32_t alias_offset = 0;

    bool bounded = false;  // index bound: the register is at most `bound`
    uint32_t bound = 0;
    uint64_t bound_generation = 0;

    bool shifted = false;  // holds shift_source << shift
    uint8_t shift = 0;
    bool shifted_bounded = false;
    uint32_t shifted_bound = 0;
    uint8_t shift_source = 0xFF;
    uint64_t source_bound_generation = 0;
    bool source_link = false;

    bool scaled = false;  // holds scaled_base + index * scale
    uint32_t scaled_base = 0;
    uint32_t scale = 0;  // 0: not determined
    bool scaled_bounded = false;
    uint32_t scaled_bound = 0;

    bool struct_index = false;  // a loaded byte (tag) times a multiplier
    uint32_t tag = 0;
    uint32_t multiplier = 0;

    bool struct_address = false;  // struct_base + index * element_size
    uint32_t struct_base = 0;
    uint32_t element_size = 0;

    void clear_table_shapes() {
        shifted = false;
        scaled = false;
    }
};

struct MemorySlot {
    bool valid = false;
    uint8_t base = 0;
    int32_t offset = 0;
    uint32_t value = 0;
};

struct CompareTracker {
    bool active = false;
    uint8_t reg = 0;
    uint32_t imm = 0;
    uint32_t address = 0;
};

struct PendingTable {
    bool active = false;
    uint32_t base = 0;
    uint32_t stride = 0;
    uint8_t reg = 0;
    bool bounded = false;
    uint32_t count = 0;
    uint8_t kind = 0;  // 0 code addresses, 1 records holding a code pointer
};

struct RelativeTableState {
    bool active = false;
    uint8_t stage = 0;  // 0 after the load, 1 after the shift
    uint8_t reg = 0;
    uint32_t table = 0;
    uint32_t entry_size = 0;
    uint32_t count = 0;
    uint32_t expected_pc = 0;
};

bool may_clobber_register(const armv4t::Instr& in, uint8_t reg);
// Offset from the base of the word an LDM/STM moves for `reg`; after write-back, from the new base.
bool slot_offset(const armv4t::Instr& in, uint8_t reg, bool after_writeback, int32_t* offset);

// The linear trace of one function: state of one discover_one call.
struct CaseHelper;

class FunctionTrace {
public:
    FunctionTrace(FunctionFinder& finder, Function& fn, bool speculative);
    void seed_bound(uint8_t reg, uint32_t bound);
    void run();

private:
    // Instruction loop and blocks (discover_one.cpp).
    bool fetch(uint32_t address, uint32_t width, uint32_t* value) const;
    bool step();
    void direct_target(uint32_t target);
    void thumb_bl_pair(const armv4t::Instr& in);
    bool call_target(const armv4t::Instr& in, uint32_t* target) const;
    void veneer_call(const armv4t::Instr& in);

    // Calls of the compiler's switch helpers (case_helpers.cpp).
    const CaseHelper* case_helper_at(uint32_t address) const;
    bool case_table_call(const armv4t::Instr& hi);
    bool next_block();
    void clear_block_state();
    void add_target(uint32_t target, CpuMode mode);

    // Computed transfers, values and memory slots (value_tracking.cpp).
    uint32_t pc_alu_value() const;
    uint32_t pc_load_value() const;
    uint32_t pc_store_value() const;
    bool operand_constant(uint8_t reg, bool load_form, uint32_t* value) const;
    bool load_address(const armv4t::Instr& in, uint32_t* address) const;
    uint32_t rotated_word(uint32_t address) const;
    void resolve_indirect(const armv4t::Instr& in);
    void resolve_alu(const armv4t::Instr& in);
    void resolve_load(const armv4t::Instr& in);
    void resolve_block(const armv4t::Instr& in);
    void resolve_bx(const armv4t::Instr& in);
    void hand_set_return(const armv4t::Instr& in);
    void track_values(const armv4t::Instr& in);
    void track_destination(const armv4t::Instr& in);
    void forget_register(uint8_t reg);
    void drop_based_on(uint8_t reg);
    void track_slots(const armv4t::Instr& in);
    void irq_handler_store(const armv4t::Instr& in);
    void track_block_store(const armv4t::Instr& in);
    void slot_key(uint8_t base, int32_t offset, uint8_t* key_base, int32_t* key_offset) const;
    const MemorySlot* find_slot(uint8_t base, int32_t offset) const;
    void store_slot(uint8_t base, int32_t offset, bool known, uint32_t value);
    void seed_pointer_constant(uint32_t value);
    void ram_patch_site(const armv4t::Instr& in);
    bool lookahead(uint32_t address, CpuMode mode, armv4t::Instr* out) const;

    // Jump tables (jump_table_facts.cpp, jump_table_scan.cpp).
    void track_compare(const armv4t::Instr& in);
    void track_table_shapes(const armv4t::Instr& in, const std::array<RegisterFacts, 16>& before);
    void track_struct_shapes(const armv4t::Instr& in, const std::array<RegisterFacts, 16>& before);
    void track_pending_table(const armv4t::Instr& in);
    bool dispatch_pending_table(const armv4t::Instr& in);
    bool veneer_dispatch(const armv4t::Instr& in);
    void table_dispatch(uint32_t site, bool exchange);
    void track_relative_table(const armv4t::Instr& in);
    bool relative_load(const armv4t::Instr& in);
    void registered_relative_tables(const armv4t::Instr& in, bool* matched);
    void relative_callback_offset(const armv4t::Instr& in);
    void table_scan(uint32_t base, uint32_t stride, uint32_t site, bool exchange, uint32_t bound);
    uint32_t pre_entry_limit(uint32_t base, bool exchange) const;
    void record_pointer_scan(uint32_t base, uint32_t stride);
    void relative_table_scan(uint32_t table, uint32_t entry_size, uint32_t count, uint32_t site,
                             bool registered);

    FunctionFinder& f_;
    Function& fn_;
    bool speculative_;
    uint32_t width_;
    uint32_t pc_ = 0;
    uint32_t block_start_ = 0;
    bool block_open_ = false;
    uint64_t block_count_ = 0;
    std::vector<uint32_t> worklist_;
    size_t worklist_pos_ = 0;
    std::unordered_set<uint32_t> labels_;
    uint64_t generation_ = 1;
    std::array<RegisterFacts, 16> regs_{};
    std::array<MemorySlot, 8> slots_{};
    CompareTracker compare_;
    PendingTable pending_;
    RelativeTableState relative_;
    bool finished_ = false;
    bool case_call_ = false;  // the BL pair being traced calls a switch helper
};

}  // namespace kelvarune
