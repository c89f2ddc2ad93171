/*
 * Checks how addresses turn into names and offsets. A code symbol reaches forward to the next one,
 * while a data symbol ends with its size. The cartridge, BIOS and data tables are registered
 * globally: SetUp installs the cartridge code table, single tests add or replace tables, and
 * TearDown unregisters all three.
 */
#include "runtime/diagnostics/symbol_lookup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const GbaSymbol kCart[] = {
    {0x03000100, 0, "ram_fn"},
    {0x08000000, 0, "gf_start_vector"},
    {0x080000C0, 0, "gf_afunc_080000C0"},
    {0x08000200, 0, "gf_tfunc_08000200"},
};
const GbaSymbol kBios[] = {
    {0x00000000, 0, "bios_reset_vector"},
    {0x00000140, 0, "swi_vector"},
};
// The entry of size 0 still covers 32 bytes: 0x0200001F resolves to it and 0x02000020 does not.
const GbaSymbol kData[] = {
    {0x02000000, 0, "unsized"},
    {0x02000100, 8, "pair"},
    {0x03000000, 0x100, "table"},
};

class SymbolLookup : public ::testing::Test {
protected:
    void SetUp() override { gba_symbol_register_cart(kCart, 4); }
    void TearDown() override {
        gba_symbol_register_cart(nullptr, 0);
        gba_symbol_register_bios(nullptr, 0);
        gba_data_symbol_register_cart(nullptr, 0);
    }
};

// Turns a null result into text, because a std::string must not be built from a null pointer.
std::string lookup(uint32_t address, uint32_t* offset) {
    const char* name = gba_symbol_lookup(address, offset);
    return name ? name : "(null)";
}

std::string data_lookup(uint32_t address, uint32_t* offset) {
    const char* name = gba_data_symbol_lookup(address, offset);
    return name ? name : "(null)";
}

}  // namespace

TEST_F(SymbolLookup, CodeAddressesResolveToTheEnclosingFunction) {
    struct Case {
        uint32_t address;
        const char* name;
        uint32_t offset;
    };
    // 0x080000BE still belongs to the symbol at 0x08000000, as the next starts at 0x080000C0. The
    // last symbol has no upper end here: 0x09FFFFFF - 0x08000200 = 0x01FFFDFF. Addresses below the
    // first entry have no name.
    const Case cases[] = {
        {0x08000000, "gf_start_vector", 0},    {0x080000BE, "gf_start_vector", 0xBE},
        {0x080000C0, "gf_afunc_080000C0", 0}, {0x08000236, "gf_tfunc_08000200", 0x36},
        {0x09FFFFFF, "gf_tfunc_08000200", 0x01FFFDFF}, {0x03000104, "ram_fn", 4},
        {0x030000FF, "(null)", 0},             {0x00000000, "(null)", 0},
    };
    for (const Case& c : cases) {
        // The odd start value shows that a failed lookup sets the offset to 0 instead of leaving
        // it alone.
        uint32_t offset = 0xDEAD;
        EXPECT_EQ(lookup(c.address, &offset), c.name) << std::hex << c.address;
        EXPECT_EQ(offset, c.offset) << std::hex << c.address;
    }
    EXPECT_STREQ(gba_symbol_lookup(0x08000204, nullptr), "gf_tfunc_08000200");
}

TEST_F(SymbolLookup, BiosTableAnswersFirstForTheBiosRegion) {
    gba_symbol_register_bios(kBios, 2);
    uint32_t offset = 0;
    EXPECT_EQ(lookup(0x00000150, &offset), "swi_vector");
    EXPECT_EQ(offset, 0x10u);
    EXPECT_EQ(lookup(0x00003FFF, &offset), "swi_vector");
    // Past the BIOS region only the cartridge table is searched.
    EXPECT_EQ(lookup(0x00004000, &offset), "(null)");
    EXPECT_EQ(lookup(0x08000010, &offset), "gf_start_vector");
}

TEST_F(SymbolLookup, BiosAddressFallsBackToACartridgeSymbolBelowIt) {
    const GbaSymbol low[] = {{0x00000100, 0, "low"}};
    gba_symbol_register_cart(low, 1);
    // Registers only swi_vector at 0x140. Address 0x120 lies below it, so the BIOS table has no
    // answer and the cartridge symbol at 0x100 gives offset 0x20.
    gba_symbol_register_bios(kBios + 1, 1);
    uint32_t offset = 0;
    EXPECT_EQ(lookup(0x00000120, &offset), "low");
    EXPECT_EQ(offset, 0x20u);
}

TEST_F(SymbolLookup, NoTableNoName) {
    gba_symbol_register_cart(nullptr, 0);
    uint32_t offset = 7;
    EXPECT_EQ(gba_symbol_lookup(0x08000000, &offset), nullptr);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(gba_data_symbol_lookup(0x02000000, &offset), nullptr);
}

TEST_F(SymbolLookup, DataSymbolsCoverTheirSize) {
    gba_data_symbol_register_cart(kData, 3);
    struct Case {
        uint32_t address;
        const char* name;
        uint32_t offset;
    };
    // The sized entries end exactly: pair has 8 bytes from 0x02000100, so 0x02000107 is its last
    // address and 0x02000108 has no name.
    const Case cases[] = {
        {0x02000000, "unsized", 0}, {0x0200001F, "unsized", 31}, {0x02000020, "(null)", 0},
        {0x02000028, "(null)", 0},  {0x02000107, "pair", 7},      {0x02000108, "(null)", 0},
        {0x030000FF, "table", 0xFF}, {0x01FFFFFF, "(null)", 0},
    };
    for (const Case& c : cases) {
        uint32_t offset = 0xDEAD;
        EXPECT_EQ(data_lookup(c.address, &offset), c.name) << std::hex << c.address;
        EXPECT_EQ(offset, c.offset) << std::hex << c.address;
    }
}
