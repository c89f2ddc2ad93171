#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kelvarune {

// Only the value 1 means Thumb; a caller holding a bool stores it unchanged.
enum class CpuMode : uint8_t { Arm = 0, Thumb = 1 };

// A function or seed is named by address * 2, plus 1 for Thumb.
inline uint64_t function_key(uint32_t address, CpuMode mode) {
    return static_cast<uint64_t>(address) * 2u + (mode == CpuMode::Thumb ? 1u : 0u);
}

inline uint32_t instruction_width(CpuMode mode) { return mode == CpuMode::Thumb ? 2u : 4u; }

// A request to trace a function.
struct FunctionSeed {
    uint32_t address = 0;
    CpuMode mode = CpuMode::Arm;
    std::string name;        // empty: the automatic "afunc_"/"tfunc_" name
    uint32_t source = 0;     // image address of the bytes; 0 maps `address` through the code copies
    uint8_t speculative = 0; // a guess: dropped silently if its trace runs into data
    uint8_t secondary_entry = 0;  // merged into the function that contains it
};

// One further code range of a function, end exclusive.
struct FunctionBlock {
    uint32_t start = 0;
    uint32_t end = 0;
};

struct Function {
    uint32_t entry = 0;
    uint32_t source = 0;  // equals entry unless the function runs from a code copy
    CpuMode mode = CpuMode::Arm;
    std::string name;
    uint32_t end = 0;         // main range [entry, end); the run may lower it
    uint32_t traced_end = 0;  // the end as the trace found it
    std::vector<uint32_t> call_targets;
    uint8_t has_indirect = 0;
    std::vector<uint32_t> resume_points;  // ascending, unique once the run returns
    std::vector<FunctionBlock> blocks;    // code ranges outside [entry, end)
    uint8_t absorbed = 0;
};

struct DataRange {
    uint32_t start = 0;
    uint32_t end = 0;  // exclusive
    std::string reason;
    bool contains(uint32_t a) const { return start <= a && a < end; }
};

// Bytes at `source` in the image that the guest runs at `dest`.
struct CodeCopy {
    uint32_t dest = 0;
    uint32_t source = 0;
    uint32_t length = 0;
    std::string reason;
    bool contains(uint32_t a) const { return a >= dest && a - dest < length; }
};

// Code that ran into a data range.
struct Collision {
    uint32_t address = 0;
    uint32_t function_entry = 0;  // 0 when a seed itself lies in the range
    std::string name;
    std::string context;  // "seed" or "branch"
    uint32_t range_start = 0;
    uint32_t range_end = 0;
    std::string range_reason;
};

struct JumpTable {
    uint32_t base = 0;
    uint32_t entry_size = 0;
    uint32_t count = 0;
    uint32_t site = 0;
    uint8_t mode = 0;
    uint8_t exchange = 0;
    uint8_t bounded = 0;
};

struct ThumbRelativeTable {
    uint32_t table = 0;
    uint32_t entry_size = 0;
    uint32_t count = 0;
    uint32_t base = 0;  // what the offsets are added to: the ADD PC's address + 4
};

// Self-modifying RAM code: a guarded store of an instruction word into a RAM table.
struct RamPatchSite {
    uint32_t address = 0;
    uint32_t expected = 0;
    uint32_t instruction = 0;
};

struct FinderStats {
    uint64_t functions_found = 0;
    uint64_t arm_functions = 0;
    uint64_t thumb_functions = 0;
    uint64_t indirect_transfers = 0;
    uint64_t direct_targets = 0;
    uint64_t undefined_instructions = 0;
    uint64_t jump_tables_accepted = 0;
    uint64_t jump_table_entries = 0;
    uint64_t table_register_jumps = 0;
    uint64_t tables_rejected_unbounded = 0;
    uint64_t tables_rejected_bounded = 0;
    uint64_t tables_rejected_overlap = 0;
    uint64_t caller_seeds = 0;
    uint64_t reference_only_functions = 0;
    uint64_t seeded_and_referenced_functions = 0;
    uint64_t seed_only_functions = 0;
    uint64_t excluded_functions = 0;
    uint64_t pointer_constants_examined = 0;
    uint64_t pointer_constants_seeded = 0;
    uint64_t table_seeds_with_prologue = 0;
    uint64_t tables_with_seeds = 0;
    uint64_t table_seeds_without_prologue = 0;
    uint64_t code_copy_seeds = 0;
    uint64_t callback_pairs = 0;
    uint64_t reference_seeds = 0;
    uint64_t resume_points_total = 0;
    uint64_t functions_with_resume_points = 0;
};

}  // namespace kelvarune
