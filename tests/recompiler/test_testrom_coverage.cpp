// The finder over whole outside test ROMs, checked against the addresses the interpreter runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/recompiler/function_finder.h"
#include "support/machine/interp_harness.h"
#include "support/files/paths.h"

namespace kelvarune {
namespace {

constexpr uint32_t kRomBase = 0x08000000u;

// Code the run reaches only through a jump the finder does not follow.
struct KnownMiss {
    uint32_t start;
    uint32_t end;
    bool thumb;
    const char* reason;
};

struct Patch {
    uint32_t address;
    uint32_t word;
};

struct RomCase {
    const char* path;
    uint64_t budget;  // interpreter instructions; each ROM parks well before
    std::vector<Patch> patches;
    std::vector<KnownMiss> misses;
};

// FuzzARM builds the base of its four operation tables with MOV and three ORR immediates, then
// ADD Rt, Rt, Rop, LSL #2; LDR Rt, [Rt]; BX Rt. The value tracking folds MOV, ADD and SUB
// immediates and literals only, so no table is pending and the handlers are never seeds.
const RomCase kRoms[] = {
    // Test 234's CMPP replaced by what the console does there (see the interpreter's ROM tests),
    // so that the suite runs to its end instead of into its failure report.
    {"jsmolka-gba-tests/arm/arm.gba", 2'000'000, {{0x08000CE4, 0xE329F01F}}, {}},
    {"jsmolka-gba-tests/thumb/thumb.gba", 2'000'000, {}, {}},
    {"fuzzarm/FuzzARM.gba",
     60'000'000,
     {},
     {{0x08031310, 0x08031330, false, "ARM shift handlers, table built with ORR"},
      {0x080313EC, 0x08031510, false, "ARM ALU handlers, table built with ORR"},
      {0x08031558, 0x08031568, true, "Thumb shift handlers, table built with ORR"},
      {0x08031624, 0x08031690, true, "Thumb ALU handlers, table built with ORR"},
      {0x08031690, 0x080316C0, false, "tail shared by the ARM ALU handlers, reached only from them"}}},
};

const KnownMiss* known_miss(const RomCase& c, uint32_t address, bool thumb) {
    for (const KnownMiss& m : c.misses) {
        if (m.thumb == thumb && m.start <= address && address < m.end) return &m;
    }
    return nullptr;
}

using Executed = std::set<std::pair<uint32_t, bool>>;  // address, Thumb

// Runs the ROM to its end on the interpreter, one instruction at a time, recording where each ran.
struct RomRun {
    Executed in_rom;
    uint64_t instructions = 0;
    uint64_t outside_rom = 0;  // BIOS and RAM code, which no ROM image holds
    bool parked = false;
};

RomRun run_to_end(const std::vector<uint8_t>& rom, uint64_t budget) {
    kvtest::FlatMachine m(rom);
    RomRun run;
    while (run.instructions < budget && !run.parked) {
        const uint32_t pc = m.harness.cpu().r[15];
        if (pc >= kRomBase && pc - kRomBase < rom.size()) run.in_rom.insert({pc, m.harness.cpu().thumb});
        else ++run.outside_rom;
        run.parked = m.harness.run(1).stop != kvtest::RunResult::Stop::Budget;
        ++run.instructions;
    }
    return run;
}

bool covered(const FunctionFinder& f, uint32_t address, bool thumb) {
    const CpuMode mode = thumb ? CpuMode::Thumb : CpuMode::Arm;
    for (const Function& fn : f.functions) {
        if (fn.mode != mode) continue;
        if (fn.entry <= address && address < fn.end) return true;
        for (const FunctionBlock& b : fn.blocks) {
            if (b.start <= address && address < b.end) return true;
        }
    }
    return false;
}

class TestRomCoverage : public ::testing::TestWithParam<const RomCase*> {};

TEST_P(TestRomCoverage, EveryExecutedAddressLiesInAFoundFunction) {
    if (!std::filesystem::exists(KV_TESTROMS_DIR)) GTEST_SKIP() << "outside test ROMs not present";
    const RomCase& c = *GetParam();
    std::vector<uint8_t> rom = kvtest::read_bytes(kvtest::testrom(c.path));
    ASSERT_FALSE(rom.empty()) << c.path;
    for (const Patch& p : c.patches) {
        for (int i = 0; i < 4; ++i) rom.at(p.address - kRomBase + i) = static_cast<uint8_t>(p.word >> (8 * i));
    }

    FunctionFinder f(rom.data(), rom.size(), kRomBase);
    f.add_seed({kRomBase, CpuMode::Arm, "start", 0, 0, 0});
    f.run(256);
    EXPECT_LT(f.functions.size(), 100000u) << "discovery did not converge";

    const RomRun run = run_to_end(rom, c.budget);
    EXPECT_TRUE(run.parked) << c.path << " did not reach its end";
    size_t missed = 0;
    for (const auto& [address, thumb] : run.in_rom) {
        if (covered(f, address, thumb)) continue;
        ++missed;
        EXPECT_NE(known_miss(c, address, thumb), nullptr)
            << c.path << ": executed " << (thumb ? "Thumb" : "ARM") << " code at 0x" << std::hex << address
            << " lies in no found function";
    }
    const size_t total = run.in_rom.size();
    std::printf("coverage %s: functions=%zu executed=%zu covered=%zu (%.1f%%) instructions=%llu outside_rom=%llu\n",
                c.path, f.functions.size(), total, total - missed,
                total ? 100.0 * double(total - missed) / double(total) : 100.0,
                static_cast<unsigned long long>(run.instructions), static_cast<unsigned long long>(run.outside_rom));
}

INSTANTIATE_TEST_SUITE_P(Roms, TestRomCoverage, ::testing::Values(&kRoms[0], &kRoms[1], &kRoms[2]),
                         [](const auto& info) { return std::string(info.index == 2 ? "fuzzarm" : info.index ? "thumb" : "arm"); });

}  // namespace
}  // namespace kelvarune
