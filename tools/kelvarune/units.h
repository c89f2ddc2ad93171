#pragma once
// The generated translation units: file names and their whole text, made in memory first so
// that a failure writes nothing.
#include <cstdint>
#include <map>
#include <string>

#include "tools/kelvarune/translation.h"

namespace kvtool {

struct RomIdentity {
    std::string sha1;  // lower-case hex
    uint32_t crc32 = 0;
};

using Units = std::map<std::string, std::string>;

// translated_functions.h, recompiled_000.cpp .. (unit_count of them), bios_recompiled.cpp,
// native_ram_templates.cpp, dispatch_table.cpp and symbol_map.cpp. Code generator errors (std::invalid_argument) pass
// through, naming the function.
Units generate_units(const CodeImage& game, const CodeImage& bios, const RomIdentity& rom, uint32_t unit_count);

// The dispatch rows of one image: the entry of each function, then one interior row for each of
// its resume points, sorted by (address, state, interior). Each row names its function.
struct TableRow {
    uint32_t addr;
    uint8_t thumb;
    uint8_t interior;
    const NamedFunction* function;
};
std::vector<TableRow> dispatch_rows(const CodeImage& image);

// The entries of the native-RAM template table: one per instruction of every template, ascending
// by key.
struct TemplateEntry {
    uint64_t key;
    uint32_t template_index;
    uint32_t offset;
};
std::vector<TemplateEntry> template_entries(const CodeImage& game);

// Writes every unit into `folder` (created when missing), each whole through a temporary file
// and a rename; a unit whose file already holds the same text is left alone.
bool write_units(const std::string& folder, const Units& units, std::string* error);

}  // namespace kvtool
