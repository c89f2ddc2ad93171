/*
 * Names a guest address by binary search in one of three tables: cartridge code, BIOS code and
 * cartridge data. Registering stores only the pointer and count, so the rows must outlive every
 * lookup.
 */
#include "runtime/diagnostics/symbol_lookup.h"

#include <algorithm>

namespace {

struct SymbolTable {
    const GbaSymbol* rows = nullptr;
    uint32_t count = 0;

    // The last row whose address is at or below `address`.
    const GbaSymbol* floor_row(uint32_t address) const {
        if (!rows) return nullptr;
        const GbaSymbol* end = rows + count;
        // upper_bound finds the first row above the address, so the one before it is the answer:
        // with rows at 0x100 and 0x200, 0x1FF gives the first and 0x200 the second.
        const GbaSymbol* above = std::upper_bound(
            rows, end, address, [](uint32_t a, const GbaSymbol& row) { return a < row.address; });
        return above == rows ? nullptr : above - 1;
    }
};

SymbolTable g_cart_code;
SymbolTable g_bios_code;
SymbolTable g_cart_data;

constexpr uint32_t kBiosEnd = 0x3FFF;
constexpr uint32_t kUnsizedDataSpan = 32;

const char* found(const GbaSymbol* row, uint32_t address, uint32_t* offset) {
    if (offset) *offset = address - row->address;
    return row->name;
}

}  // namespace

extern "C" {

void gba_symbol_register_cart(const GbaSymbol* rows, uint32_t count) { g_cart_code = {rows, count}; }

void gba_symbol_register_bios(const GbaSymbol* rows, uint32_t count) { g_bios_code = {rows, count}; }

void gba_data_symbol_register_cart(const GbaSymbol* rows, uint32_t count) { g_cart_data = {rows, count}; }

const char* gba_symbol_lookup(uint32_t address, uint32_t* offset) {
    if (offset) *offset = 0;
    // Code lookups ignore the row's size, so an address far past the last symbol still gets its
    // name, with a large offset.
    const GbaSymbol* row = address <= kBiosEnd ? g_bios_code.floor_row(address) : nullptr;
    if (!row) row = g_cart_code.floor_row(address);
    return row ? found(row, address, offset) : nullptr;
}

const char* gba_data_symbol_lookup(uint32_t address, uint32_t* offset) {
    if (offset) *offset = 0;
    const GbaSymbol* row = g_cart_data.floor_row(address);
    if (!row) return nullptr;
    const uint32_t span = row->size ? row->size : kUnsizedDataSpan;
    // The row is at or below address, so the subtraction cannot wrap; an unsized row covers
    // offsets 0 to 31.
    return address - row->address < span ? found(row, address, offset) : nullptr;
}

}  // extern "C"
