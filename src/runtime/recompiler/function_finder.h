/*
 * Holds the results and working state for a walk that starts from seeds and finds functions in an
 * ARM and Thumb code image. Seeds, data ranges, code copies, exclusions and relative tables go in
 * through the add calls, and run() then traces from them. FunctionTrace is a friend and works
 * directly on these members: it reads the registered tables and the window, and writes index
 * bounds, offsets and counters back. What one trace learns is therefore visible to later ones, and
 * the order of tracing can matter.
 */
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "armv4t/arm_ir.h"
#include "runtime/recompiler/function_records.h"

namespace kelvarune {

// Both read the process environment once; set to any value, even empty, means on.
bool jump_table_detection_enabled();
bool jt_report_enabled();

// Discovers the ARM and Thumb functions reachable from its seeds in one code image. The image is
// read in place and must outlive the finder; one thread uses a finder at a time, and it is run once.
class FunctionFinder {
public:
    // An index limit carried along a branch to its target. CMP r0, #5 followed by BLS stores {0,
    // 5} for the target address, meaning r0 is at most 5 there.
    struct SeedBound {
        uint8_t reg = 0;
        uint32_t bound = 0;
    };

    FunctionFinder(const uint8_t* image, uint64_t image_size, uint32_t image_base);

    void add_seed(const FunctionSeed& seed);
    void add_data_range(uint32_t start, uint32_t end, const std::string& reason);
    void add_code_copy(uint32_t dest, uint32_t source, uint32_t length, const std::string& reason);
    void add_exclude(uint32_t address, const std::string& reason);
    // Register a table before the trace reaches its ADD PC, because the match is made at that
    // instruction by comparing `base` with its address + 4.
    void add_thumb_relative_table(uint32_t table, uint32_t entry_size, uint32_t count, uint32_t base);

    void run(uint64_t budget);
    void discover_one(uint32_t address, CpuMode mode, const std::string& name, uint32_t source,
                      bool speculative);

    bool map_addr_to_source(uint32_t address, uint32_t* out) const;
    // Tracing code asks this before calling decode_at, and also before it accepts a register's
    // constant as the base of a word table.
    bool can_read_at(uint32_t address, uint32_t n) const;
    uint32_t read_u32(uint32_t address) const;
    uint16_t read_u16(uint32_t address) const;
    uint32_t read_u32_public(uint32_t address) const;
    bool addr_in_data_range(uint32_t address) const;
    const DataRange* find_data_range(uint32_t address) const;  // null when none holds it
    bool looks_like_code(uint32_t address, CpuMode mode, bool strict) const;
    bool is_arm_func_prologue(uint32_t address) const;
    bool is_thumb_func_prologue(uint32_t address) const;
    bool is_thumb_ram_leaf(uint32_t address, uint32_t* ram_address) const;
    // Decodes the instruction at a readable address, read through the code copies.
    armv4t::Instr decode_at(uint32_t address, CpuMode mode) const;

    void record_collision(uint32_t address, uint32_t function_entry, const std::string& name,
                          const std::string& context);

    std::vector<FunctionSeed> collect_code_copy_seeds() const;
    std::vector<FunctionSeed> collect_referenced_callback_seeds();
    void harvest_aot_reference(uint32_t reference);
    void harvest_relative_callbacks();

    const uint8_t* image = nullptr;
    uint64_t image_size = 0;
    uint32_t image_base = 0;
    std::vector<FunctionSeed> seeds;
    std::vector<Function> functions;
    std::unordered_map<uint64_t, uint64_t> visited;
    std::unordered_set<uint64_t> secondary_entries;
    std::vector<JumpTable> jump_tables;
    std::unordered_set<uint32_t> examined_table_bases;
    // Searched in full at each ADD PC, so two entries with the same base are both scanned.
    std::vector<ThumbRelativeTable> thumb_relative_tables;
    // Keyed by branch target alone, without the CPU mode. A later branch to the same target
    // replaces the earlier bound.
    std::unordered_map<uint32_t, SeedBound> seed_bounds;
    FinderStats stats;
    std::vector<DataRange> data_ranges;
    std::vector<CodeCopy> code_copies;
    std::vector<RamPatchSite> ram_patch_sites;
    std::vector<Collision> collisions;
    std::unordered_set<uint32_t> excluded;
    std::unordered_map<uint32_t, std::string> exclude_reasons;
    std::vector<FunctionSeed> pending_target_seeds;
    std::vector<FunctionSeed> pending_pointer_seeds;
    std::vector<FunctionSeed> pending_reference_seeds;
    std::unordered_set<uint32_t> scanned_tables;
    std::unordered_set<uint64_t> harvested_keys;
    std::unordered_set<uint32_t> referenced_words;
    // Immediates of loads whose result is added to their own base register and called through a BX
    // veneer. They are multiples of 4 from 0 to 256.
    std::unordered_set<uint32_t> relative_offsets;
    // Set to 1 when a trace adds an offset that relative_offsets did not hold yet; a repeated
    // offset leaves it unchanged.
    uint8_t references_dirty = 0;
    uint8_t seed_pointer_constants = 1;
    uint8_t label_every_instruction = 1;
    uint32_t window_start = 0;
    uint32_t window_end = 0;
    uint8_t speculative_trace = 0;
    uint8_t collision_seen = 0;

private:
    // The defaults of 0 and 0 mean no window, and so does a start at or past the end. Without one,
    // the trace collects no relative callback offsets.
    bool has_window() const { return window_start < window_end; }
    bool in_window(uint32_t address, uint32_t tail) const;
    bool decodes_cleanly(uint32_t address, CpuMode mode, int count) const;
    void seed_reference(uint32_t address, CpuMode mode);
    void scan_pointer_table(uint32_t reference);
    void examine_callback_record(uint32_t record, std::unordered_set<uint64_t>* keys,
                                 std::unordered_set<uint32_t>* ram, std::vector<FunctionSeed>* out);
    void seed_harvested_thumb(uint32_t address, std::unordered_set<uint64_t>* keys,
                              std::vector<FunctionSeed>* out);
    void finish_run(const std::unordered_map<uint64_t, uint8_t>& origin);
    void clip_ends();
    void merge_secondary_entries();
    void fill_resume_points();
    friend class FunctionTrace;
};

}  // namespace kelvarune
