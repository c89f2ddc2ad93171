/*
 * Keeps the image and the facts registered about it, and answers address questions from them.
 * Reads turn an address into an image offset through map_addr_to_source, which applies the code
 * copies first. Lookups see only what has been added so far, so ranges and copies must be
 * registered before the traces that depend on them.
 */
#include "runtime/recompiler/function_finder.h"

namespace kelvarune {

// Only the pointer is kept, so the buffer must outlive the finder.
FunctionFinder::FunctionFinder(const uint8_t* image_bytes, uint64_t size, uint32_t base)
    : image(image_bytes), image_size(size), image_base(base) {}

// Duplicate seeds are kept here; discover_one skips an address and mode it has already visited.
void FunctionFinder::add_seed(const FunctionSeed& seed) {
    if (seed.secondary_entry) secondary_entries.insert(function_key(seed.address, seed.mode));
    seeds.push_back(seed);
}

void FunctionFinder::add_data_range(uint32_t start, uint32_t end, const std::string& reason) {
    data_ranges.push_back({start, end, reason});
}

void FunctionFinder::add_code_copy(uint32_t dest, uint32_t source, uint32_t length,
                                   const std::string& reason) {
    code_copies.push_back({dest, source, length, reason});
}

// Excluding an address again replaces its reason.
void FunctionFinder::add_exclude(uint32_t address, const std::string& reason) {
    excluded.insert(address);
    exclude_reasons[address] = reason;
}

// The table is also marked as data, so a trace that runs into it collides instead of decoding
// entries. Ten entries of 2 bytes cover 20 bytes from table.
void FunctionFinder::add_thumb_relative_table(uint32_t table, uint32_t entry_size, uint32_t count,
                                              uint32_t base) {
    thumb_relative_tables.push_back({table, entry_size, count, base});
    add_data_range(table, table + entry_size * count, "Thumb relative jump_table");
}

// The first copy containing the address wins, and its result is not mapped again. With a copy from
// 0x08001000 to 0x03000000, 0x03000010 becomes 0x08001010. On failure out is left untouched.
bool FunctionFinder::map_addr_to_source(uint32_t address, uint32_t* out) const {
    for (const CodeCopy& copy : code_copies) {
        if (copy.contains(address)) {
            address = address - copy.dest + copy.source;
            break;
        }
    }
    if (address < image_base || address - image_base >= image_size) return false;
    *out = address;
    return true;
}

bool FunctionFinder::can_read_at(uint32_t address, uint32_t n) const {
    uint32_t mapped = 0;
    if (!map_addr_to_source(address, &mapped)) return false;
    return static_cast<uint32_t>(mapped - image_base + n) <= image_size;
}

// Needs a successful can_read_at first, since a failed mapping is ignored here. Bytes are joined
// in little-endian order, so neither alignment nor the host's byte order matters.
uint32_t FunctionFinder::read_u32(uint32_t address) const {
    uint32_t mapped = address;
    map_addr_to_source(address, &mapped);
    const uint8_t* p = image + (mapped - image_base);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t FunctionFinder::read_u16(uint32_t address) const {
    uint32_t mapped = address;
    map_addr_to_source(address, &mapped);
    const uint8_t* p = image + (mapped - image_base);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Returns 0 when the word is unreadable, which a caller cannot tell from a stored zero.
uint32_t FunctionFinder::read_u32_public(uint32_t address) const {
    return can_read_at(address, 4) ? read_u32(address) : 0;
}

bool FunctionFinder::addr_in_data_range(uint32_t address) const {
    return find_data_range(address) != nullptr;
}

// Overlapping ranges resolve to the one added first. The pointer refers into data_ranges, so don't
// hold it while ranges are being added.
const DataRange* FunctionFinder::find_data_range(uint32_t address) const {
    for (const DataRange& range : data_ranges) {
        if (range.contains(address)) return &range;
    }
    return nullptr;
}

void FunctionFinder::record_collision(uint32_t address, uint32_t function_entry,
                                      const std::string& name, const std::string& context) {
    // A speculative trace only raises the flag; discover_one then discards the function, and no
    // collision is reported.
    if (speculative_trace) {
        collision_seen = 1;
        return;
    }
    Collision c{address, function_entry, name, context, 0, 0, {}};
    if (const DataRange* range = find_data_range(address)) {
        c.range_start = range->start;
        c.range_end = range->end;
        c.range_reason = range->reason;
    }
    collisions.push_back(std::move(c));
}

}  // namespace kelvarune
