// The finder over small C programs, from the cartridge entry: golden function lists, and every
// address the interpreter runs in each program inside a found function.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "guest_fixture.h"
#include "support/machine/finder_listing.h"
#include "support/files/golden_file.h"
#include "support/machine/interp_harness.h"

namespace kelvarune {
namespace {

using kvtest::GuestFixture;

struct Program {
    const char* name;
    bool iwram_copy;  // declare the start-up copy of .iwram
    std::vector<std::string> unreached;  // functions whose executed code the finder may miss
};

// The ARM switch dispatches with LDRLS PC, [PC, R0, LSL #2]: a table load straight into PC,
// which the finder does not follow, so the case bodies of step_arm and the two functions that
// only they call are not found. The Thumb switch's LDR + MOV PC table is.
const Program kPrograms[] = {
    {"finder_switch", false, {"step_arm", "arm_add", "arm_mul"}},
    {"finder_pointers", false, {}},
    {"finder_interwork", false, {}},
    {"finder_iwram", true, {}},
};

FunctionFinder run_finder(const GuestFixture& fx, const Program& p) {
    FunctionFinder f = fx.finder();
    if (p.iwram_copy) {
        const uint32_t start = fx.at("__iwram_start");
        f.add_code_copy(start, fx.at("__iwram_load"), fx.at("__iwram_end") - start, ".iwram");
    }
    f.add_seed({GuestFixture::kRomBase, CpuMode::Arm, "start", 0, 0, 0});
    f.run(256);
    return f;
}

bool covered(const FunctionFinder& f, uint32_t address, bool thumb) {
    for (const Function& fn : f.functions) {
        if ((fn.mode == CpuMode::Thumb) != thumb) continue;
        if (fn.entry <= address && address < fn.end) return true;
        for (const FunctionBlock& b : fn.blocks) {
            if (b.start <= address && address < b.end) return true;
        }
    }
    return false;
}

class FinderPrograms : public ::testing::TestWithParam<const Program*> {};

TEST_P(FinderPrograms, FunctionListMatchesGolden) {
    const Program& p = *GetParam();
    const GuestFixture fx(p.name);
    ASSERT_TRUE(fx.ok()) << p.name << " is not built";
    const FunctionFinder f = run_finder(fx, p);
    const std::string listing = kvtest::finder_listing(f, fx.symbols());
    EXPECT_EQ(kvtest::compare_with_golden(listing, std::string("recompiler/golden/") + p.name + ".txt"), "");
}

TEST_P(FinderPrograms, EveryExecutedAddressLiesInAFoundFunction) {
    const Program& p = *GetParam();
    const GuestFixture fx(p.name);
    ASSERT_TRUE(fx.ok());
    const FunctionFinder f = run_finder(fx, p);
    kvtest::FlatMachine m(fx.image());
    std::set<std::pair<uint32_t, bool>> seen;
    bool parked = false;
    for (int i = 0; i < 200000 && !parked; ++i) {
        const uint32_t pc = m.harness.cpu().r[15];
        if (pc >= 0x02000000u) seen.insert({pc, m.harness.cpu().thumb});  // BIOS code is not in the image
        parked = m.harness.run(1).stop != kvtest::RunResult::Stop::Budget;
    }
    ASSERT_TRUE(parked);
    for (const auto& [address, thumb] : seen) {
        const std::string name = fx.symbols().name_of(address);
        const std::string function = name.substr(0, name.find('+'));
        if (std::find(p.unreached.begin(), p.unreached.end(), function) != p.unreached.end()) continue;
        EXPECT_TRUE(covered(f, address, thumb))
            << p.name << ": " << (thumb ? "Thumb" : "ARM") << " code at " << fx.symbols().name_of(address)
            << " lies in no found function";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, FinderPrograms,
                         ::testing::Values(&kPrograms[0], &kPrograms[1], &kPrograms[2], &kPrograms[3]),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace kelvarune
