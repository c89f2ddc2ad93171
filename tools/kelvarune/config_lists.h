#pragma once
// The lists of game.toml that guide the translator beyond what its finder sees from the start
// vector: further function entries, jump tables and routines the game copies into work RAM.
//
//   [[extra_func]]  addr = 0x08001234  mode = "thumb"
//   [[jump_table]]  addr = 0x08004000  stride = 4  count = 12  format = "abs32"  entries_mode = "auto"
//   [[code_copy]]   dest = 0x03000000  source = 0x08002000  length = 48  mode = "arm"
//
// Every entry also takes a `note`, which the translator ignores.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/recompiler/function_records.h"

namespace kvtool {

struct ExtraFunction {
    uint32_t address = 0;
    kelvarune::CpuMode mode = kelvarune::CpuMode::Arm;
};

// How the mode of a jump-table entry is chosen: "auto" takes Thumb from bit 0 of the entry.
enum class EntriesMode : uint8_t { Auto, Arm, Thumb };

// A table of absolute code addresses, one in the first word of every `stride` bytes.
struct ListedJumpTable {
    uint32_t address = 0;
    uint32_t stride = 4;
    uint32_t count = 0;
    EntriesMode entries = EntriesMode::Auto;
};

// `length` bytes at `source` in the ROM that the game copies to `dest` and enters there in `mode`.
struct ListedCodeCopy {
    uint32_t dest = 0;
    uint32_t source = 0;
    uint32_t length = 0;
    kelvarune::CpuMode mode = kelvarune::CpuMode::Arm;
};

struct TranslationLists {
    std::vector<ExtraFunction> extra_functions;
    std::vector<ListedJumpTable> jump_tables;
    std::vector<ListedCodeCopy> code_copies;
};

// Reads the three lists of the file; every other section is left to the session's reader. A
// malformed entry fails with a message naming the file, the line and the fault.
bool read_translation_lists(const std::string& path, TranslationLists* out, std::string* error);

}  // namespace kvtool
