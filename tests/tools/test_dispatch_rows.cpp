// The dispatch tables the translator writes: sorted, one entry row per function, and interior
// rows that are exactly each function's resume points, which are every further instruction of
// the function. Checked on guest programs of ours and on outside test ROMs and the BIOS.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "support/files/paths.h"
#include "tools/kelvarune/config_lists.h"
#include "tools/kelvarune/translation.h"
#include "tools/kelvarune/units.h"

namespace {

using kvtool::CodeImage;
using kvtool::NamedFunction;
using kvtool::TableRow;

struct Program {
    const char* label;
    bool guest;  // else a file under the outside test-ROM folder
    const char* name;
};

constexpr Program kPrograms[] = {
    {"busy", true, "translate_busy"},
    {"calls", true, "translate_calls"},
    {"switch", true, "finder_switch"},
    {"arm.gba", false, "jsmolka-gba-tests/arm/arm.gba"},
    {"FuzzARM", false, "fuzzarm/FuzzARM.gba"},
};

// Every instruction address of the function's ranges except its entry.
std::set<uint32_t> instruction_addresses(const kelvarune::Function& f) {
    // One width serves the whole function, as its mode applies to all its blocks.
    const uint32_t step = kelvarune::instruction_width(f.mode);
    std::set<uint32_t> out;
    for (uint32_t p = f.entry; p < f.end; p += step) out.insert(p);
    for (const kelvarune::FunctionBlock& b : f.blocks) {
        for (uint32_t p = b.start; p < b.end; p += step) out.insert(p);
    }
    // The entry has a row of its own kind, so it must not count among the interior addresses.
    out.erase(f.entry);
    return out;
}

// Compares three views of each function: its dispatch rows, its resume points and the instruction
// addresses of its ranges. Rows are matched to functions by pointer, so they must refer to the
// elements of image.functions and not to copies.
void check_invariants(const CodeImage& image, const std::string& label) {
    SCOPED_TRACE(label);
    ASSERT_FALSE(image.functions.empty());
    const std::vector<TableRow> rows = kvtool::dispatch_rows(image);
    std::map<const NamedFunction*, int> entries;
    std::map<const NamedFunction*, std::set<uint32_t>> interior;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TableRow& r = rows[i];
        if (i > 0) {
            const TableRow& p = rows[i - 1];
            // Order is by address, then mode, then entry before interior. Equal neighbours pass
            // here; repeated rows are caught by the set insertion and the entry count below.
            EXPECT_LE(std::tie(p.addr, p.thumb, p.interior), std::tie(r.addr, r.thumb, r.interior)) << "row " << i;
        }
        // Thumb rows need bit 0 clear, ARM rows bits 0 and 1: an address ending in 2 is fine for
        // Thumb and fails for ARM.
        EXPECT_EQ(r.addr & (r.thumb ? 1u : 3u), 0u) << "misaligned row at " << std::hex << r.addr;
        EXPECT_EQ(r.thumb, r.function->function.mode == kelvarune::CpuMode::Thumb ? 1 : 0);
        if (r.interior) {
            EXPECT_TRUE(interior[r.function].insert(r.addr).second) << r.function->name << " twice at " << std::hex << r.addr;
        } else {
            EXPECT_EQ(r.addr, r.function->function.entry);
            ++entries[r.function];
        }
    }
    std::set<std::string> names;
    for (const NamedFunction& f : image.functions) {
        EXPECT_TRUE(names.insert(f.name).second) << "name used twice: " << f.name;
        // A function without an entry row gets a count of 0 from the map lookup, so missing and
        // doubled rows both fail.
        EXPECT_EQ(entries[&f], 1) << f.name;
        const std::set<uint32_t> resume(f.function.resume_points.begin(), f.function.resume_points.end());
        // Together with the next check this ties the table to the code: the rows equal the resume
        // points, and those equal every instruction after the entry.
        EXPECT_EQ(interior[&f], resume) << f.name;
        EXPECT_EQ(resume, instruction_addresses(f.function)) << f.name;
    }
}

// Address and mode together identify a function. The pointer leads into `image` and is valid only
// as long as its function list is unchanged; null means no match.
const NamedFunction* find(const CodeImage& image, uint32_t entry, kelvarune::CpuMode mode) {
    for (const NamedFunction& f : image.functions) {
        if (f.function.entry == entry && f.function.mode == mode) return &f;
    }
    return nullptr;
}

TEST(DispatchRows, HoldTheirInvariantsForEveryProgram) {
    int checked = 0;
    for (const Program& p : kPrograms) {
        // Outside ROMs may be absent and are then skipped, whereas an unreadable guest program
        // fails the test below.
        if (!p.guest && !kvtest::missing_testrom(p.name).empty()) continue;
        const std::vector<uint8_t> rom = kvtest::read_bytes(p.guest ? kvtest::guest(p.name) : kvtest::testrom(p.name));
        ASSERT_FALSE(rom.empty()) << p.label;
        const CodeImage image = kvtool::find_game_functions(rom);
        check_invariants(image, p.label);
        // 0x08000000 is where cartridge ROM begins on the GBA and where execution enters it, in
        // ARM state.
        const NamedFunction* start = find(image, 0x08000000, kelvarune::CpuMode::Arm);
        ASSERT_NE(start, nullptr) << p.label;
        EXPECT_EQ(start->name, "gf_start_vector");
        ++checked;
    }
    // The three guest programs are not skippable, so fewer than three means the loop did not do
    // its work.
    EXPECT_GE(checked, 3);
}

// Reads `width` bytes, lowest first: 70 47 with width 2 gives 0x4770. There is no bounds check, so
// the caller must keep offset + width within the data.
uint32_t le_word(const std::vector<uint8_t>& bytes, uint32_t offset, uint32_t width) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) v |= uint32_t{bytes[offset + i]} << (8 * i);
    return v;
}

// A listed jump table gives one gf_jumptab_ function per entry, with the usual rows; routines of
// the listed code copies become templates whose entries are their instructions keyed by bytes,
// and have no row of their own.
TEST(DispatchRows, ListedJumpTablesAndCodeCopiesGiveTheirFunctionsAndTemplates) {
    kvtool::TranslationLists lists;
    std::string error;
    ASSERT_TRUE(kvtool::read_translation_lists(KV_TABLES_TOML, &lists, &error)) << error;
    // The exact counts are pinned because the checks below index the first table and expect a
    // fixed number of templates.
    ASSERT_EQ(lists.jump_tables.size(), 1u);
    ASSERT_EQ(lists.code_copies.size(), 2u);
    const std::vector<uint8_t> rom = kvtest::read_bytes(kvtest::guest("translate_tables"));
    CodeImage image;
    ASSERT_TRUE(kvtool::find_game_functions(rom, lists, &image, &error)) << error;
    check_invariants(image, "tables");
    // Work RAM lies below 0x08000000, so a row for a copied routine at its RAM address would fail
    // here.
    for (const TableRow& r : kvtool::dispatch_rows(image)) EXPECT_GE(r.addr, 0x08000000u) << r.function->name;

    const kvtool::ListedJumpTable& t = lists.jump_tables[0];
    for (uint32_t i = 0; i < t.count; ++i) {
        // Subtracting the ROM base turns the address into a file offset: a table at 0x08000200
        // with stride 4 has entry 2 at 0x208.
        const uint32_t value = le_word(rom, t.address - 0x08000000 + i * t.stride, 4);
        // Bit 0 of a code pointer selects Thumb, as for BX: 0x08000101 means the Thumb function at
        // 0x08000100, while a clear bit means ARM.
        const kelvarune::CpuMode mode = (value & 1u) ? kelvarune::CpuMode::Thumb : kelvarune::CpuMode::Arm;
        const NamedFunction* f = find(image, value & ~1u, mode);
        ASSERT_NE(f, nullptr) << "entry " << i;
        char name[48];
        std::snprintf(name, sizeof name, "gf_jumptab_%08X_%02u", t.address, i);
        EXPECT_EQ(f->name, name);
    }

    ASSERT_EQ(image.templates.size(), 3u) << "the EWRAM routine and the IWRAM routine, split at its loop head";
    std::set<std::string> names;
    for (const kvtool::NativeRamTemplate& tmpl : image.templates) {
        SCOPED_TRACE(tmpl.function.name);
        EXPECT_TRUE(names.insert(tmpl.function.name).second);
        EXPECT_EQ(tmpl.function.name.rfind("ram_aot_", 0), 0u);
        // Every template has the same nominal entry, so the unique name tells them apart and not
        // the address.
        EXPECT_EQ(tmpl.function.function.entry, kvtool::kTemplateNominalBase);
        const bool thumb = tmpl.function.function.mode == kelvarune::CpuMode::Thumb;
        const uint32_t width = thumb ? 2 : 4;
        ASSERT_GE(tmpl.bytes.size(), 2u);
        ASSERT_LE(tmpl.bytes.size(), size_t{kvtool::kTemplateMaxLength});
        // An empty mask means all bytes are compared; otherwise it has one mask byte for each code
        // byte, which the indexing below relies on.
        EXPECT_TRUE(tmpl.mask.empty() || tmpl.mask.size() == tmpl.bytes.size());
        ASSERT_EQ(tmpl.keys.size(), tmpl.bytes.size() / width) << "one entry per instruction";
        bool masked = false;
        for (size_t k = 0; k < tmpl.keys.size(); ++k) {
            const uint32_t offset = tmpl.keys[k].offset;
            EXPECT_EQ(offset, k * width);
            const uint32_t opcode = le_word(tmpl.bytes, offset, width);
            // The bytes are little-endian, so 00 F0 drops bits 0 to 11 of the instruction, the
            // 12-bit immediate, and keeps bits 12 to 15.
            const bool live = !tmpl.mask.empty() && tmpl.mask[offset] == 0x00 && tmpl.mask[offset + 1] == 0xF0;
            masked |= live;
            // An exact key is the opcode shifted left by one with the Thumb flag in bit 0: Thumb
            // 0x4770 gives 0x8EE1. A live key clears the low 12 opcode bits first, so ARM
            // 0xE59F0010 gives 0x1CB3E0000 instead of 0x1CB3E0020. These need 33 bits, hence the
            // 64-bit type.
            const uint64_t expected = live ? uint64_t{opcode >> 12} << 13 : (uint64_t{opcode} << 1) | (thumb ? 1u : 0u);
            EXPECT_EQ(tmpl.keys[k].key, expected) << "offset " << offset;
            EXPECT_TRUE(!thumb || !live) << "a Thumb instruction always has the exact guard";
        }
        EXPECT_EQ(masked, !tmpl.mask.empty()) << "a mask exactly when an immediate is read live";
    }
    const std::vector<kvtool::TemplateEntry> entries = kvtool::template_entries(image);
    size_t instructions = 0;
    for (const kvtool::NativeRamTemplate& tmpl : image.templates) instructions += tmpl.keys.size();
    // The flat list must hold each instruction of each template, with none merged even when keys
    // are equal.
    ASSERT_EQ(entries.size(), instructions);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            // Equal keys are allowed, since the same instruction can occur more than once.
            EXPECT_LE(entries[i - 1].key, entries[i].key) << "entry " << i;
        }
        // This must stop the test on failure, because the next line uses the index.
        ASSERT_LT(entries[i].template_index, image.templates.size());
        EXPECT_LT(entries[i].offset, image.templates[entries[i].template_index].bytes.size());
    }
}

TEST(DispatchRows, HoldForTheReplacementBiosWithItsVectorNames) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const CodeImage bios = kvtool::find_bios_functions(kvtest::read_bytes(kvtest::testrom("cult-of-gba-bios/bios.bin")));
    check_invariants(bios, "bios");
    // Each row gives a vector address, the name of the function there and the name of the function
    // its branch leads to.
    const struct {
        uint32_t entry;
        const char* name;
        const char* body;
    } kVectors[] = {{0x00, "bios_reset_vector", "reset_vector"},
                    {0x08, "bios_swi_vector", "swi_vector"},
                    {0x18, "bios_irq_vector", "irq_vector"}};
    for (const auto& v : kVectors) {
        const NamedFunction* f = find(bios, v.entry, kelvarune::CpuMode::Arm);
        ASSERT_NE(f, nullptr) << v.name;
        EXPECT_EQ(f->name, v.name);
        // The vector holds B <body>: cond AL, offset in words from the vector + 8.
        const uint32_t word = le_word(bios.bytes, v.entry, 4);
        // The top byte 0xEA is condition AL with a branch that does not link; the target
        // arithmetic below holds only for that form.
        ASSERT_EQ(word >> 24, 0xEAu) << v.name << " is a plain branch in this BIOS";
        // Shifting left by 8 moves the sign of the 24-bit offset into bit 31; the arithmetic shift
        // right by 6 then leaves it sign-extended and multiplied by 4. For 0xEA000010 at 0x08 that
        // is 0x40, so the target is 0x08 + 8 + 0x40 = 0x50. For 0xEAFFFFFE it is -8, a branch to
        // itself.
        const uint32_t target = v.entry + 8 + (static_cast<uint32_t>(static_cast<int32_t>(word << 8) >> 6));
        const NamedFunction* body = find(bios, target, kelvarune::CpuMode::Arm);
        ASSERT_NE(body, nullptr) << v.body;
        EXPECT_EQ(body->name, v.body);
    }
    for (const NamedFunction& f : bios.functions) {
        // The GBA BIOS occupies 16 KiB from address 0, so an entry at 0x4000 or above lies outside
        // it.
        EXPECT_LT(f.function.entry, 0x4000u) << f.name;
        EXPECT_NE(f.name.rfind("gf_", 0), 0u) << "BIOS names carry no game prefix: " << f.name;
    }
}

}  // namespace
