// The dispatch tables the translator writes: sorted, one entry row per function, and interior
// rows that are exactly each function's resume points, which are every further instruction of
// the function. Checked on guest programs of ours and on outside test ROMs and the BIOS.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "support/paths.h"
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
    const uint32_t step = kelvarune::instruction_width(f.mode);
    std::set<uint32_t> out;
    for (uint32_t p = f.entry; p < f.end; p += step) out.insert(p);
    for (const kelvarune::FunctionBlock& b : f.blocks) {
        for (uint32_t p = b.start; p < b.end; p += step) out.insert(p);
    }
    out.erase(f.entry);
    return out;
}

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
            EXPECT_LE(std::tie(p.addr, p.thumb, p.interior), std::tie(r.addr, r.thumb, r.interior)) << "row " << i;
        }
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
        EXPECT_EQ(entries[&f], 1) << f.name;
        const std::set<uint32_t> resume(f.function.resume_points.begin(), f.function.resume_points.end());
        EXPECT_EQ(interior[&f], resume) << f.name;
        EXPECT_EQ(resume, instruction_addresses(f.function)) << f.name;
    }
}

const NamedFunction* find(const CodeImage& image, uint32_t entry, kelvarune::CpuMode mode) {
    for (const NamedFunction& f : image.functions) {
        if (f.function.entry == entry && f.function.mode == mode) return &f;
    }
    return nullptr;
}

TEST(DispatchRows, HoldTheirInvariantsForEveryProgram) {
    int checked = 0;
    for (const Program& p : kPrograms) {
        if (!p.guest && !kvtest::missing_testrom(p.name).empty()) continue;
        const std::vector<uint8_t> rom = kvtest::read_bytes(p.guest ? kvtest::guest(p.name) : kvtest::testrom(p.name));
        ASSERT_FALSE(rom.empty()) << p.label;
        const CodeImage image = kvtool::find_game_functions(rom);
        check_invariants(image, p.label);
        const NamedFunction* start = find(image, 0x08000000, kelvarune::CpuMode::Arm);
        ASSERT_NE(start, nullptr) << p.label;
        EXPECT_EQ(start->name, "gf_start_vector");
        ++checked;
    }
    EXPECT_GE(checked, 3);
}

TEST(DispatchRows, HoldForTheReplacementBiosWithItsVectorNames) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const CodeImage bios = kvtool::find_bios_functions(kvtest::read_bytes(kvtest::testrom("cult-of-gba-bios/bios.bin")));
    check_invariants(bios, "bios");
    const struct {
        uint32_t entry;
        const char* name;
    } kVectors[] = {{0x00, "bios_reset_vector"}, {0x08, "bios_swi_vector"}, {0x18, "bios_irq_vector"}};
    for (const auto& v : kVectors) {
        const NamedFunction* f = find(bios, v.entry, kelvarune::CpuMode::Arm);
        ASSERT_NE(f, nullptr) << v.name;
        EXPECT_EQ(f->name, v.name);
    }
    for (const NamedFunction& f : bios.functions) {
        EXPECT_LT(f.function.entry, 0x4000u) << f.name;
        EXPECT_NE(f.name.rfind("gf_", 0), 0u) << "BIOS names carry no game prefix: " << f.name;
    }
}

}  // namespace
