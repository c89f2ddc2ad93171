#pragma once
// Names of guest addresses for traces, profiles and miss reports, from the symbol tables that
// are generated with the translated code and registered before main.
#include <cstdint>

extern "C" {

struct GbaSymbol {
    uint32_t address;
    uint32_t size;  // bytes; 0 = unknown
    const char* name;
};

// Each call replaces its table. Rows must be sorted ascending by address.
void gba_symbol_register_cart(const GbaSymbol* rows, uint32_t count);
void gba_symbol_register_bios(const GbaSymbol* rows, uint32_t count);
void gba_data_symbol_register_cart(const GbaSymbol* rows, uint32_t count);

// The code symbol at or below address (BIOS table first for the BIOS region), or null.
// *offset receives the distance from the symbol, 0 when none is found.
const char* gba_symbol_lookup(uint32_t address, uint32_t* offset);
// The data symbol that covers address (a size of 0 covers 32 bytes), or null.
const char* gba_data_symbol_lookup(uint32_t address, uint32_t* offset);

}  // extern "C"
