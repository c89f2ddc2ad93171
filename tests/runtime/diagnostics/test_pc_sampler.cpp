/*
 * Checks the text that the pc sampler and the phase profile print to stderr. The sampler tests
 * fill g_pc_hist and the CPU state by hand and call pc_sampler_dump, so the shares are exact and
 * no sampling has to run. The histogram and the symbol table are global, so the fixture clears
 * them after each test.
 */
#include "runtime/core/pc_sampler.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runtime/diagnostics/phase_profile.h"
#include "runtime/runtime_arm.h"
#include "runtime/diagnostics/symbol_lookup.h"
#include "support/machine/runtime_state.h"

namespace {

// Empty output gives an empty vector, not one empty line.
std::vector<std::string> dump_lines(const char* label) {
    testing::internal::CaptureStderr();
    kelvarune::pc_sampler_dump(label);
    std::istringstream in(testing::internal::GetCapturedStderr());
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class PcSampler : public ::testing::Test {
protected:
    void SetUp() override {
        kvtest::reset_runtime_state();
        kelvarune::g_pc_hist.clear();
    }
    void TearDown() override {
        kelvarune::g_pc_hist.clear();
        gba_symbol_register_cart(nullptr, 0);
    }
};

TEST_F(PcSampler, EmptyHistogramPrintsNothing) { EXPECT_TRUE(dump_lines("exit").empty()); }

TEST_F(PcSampler, DumpListsPcsByShareWithTheirSymbols) {
    static const GbaSymbol code[] = {{0x08000100, 0, "gf_tfunc_08000100"}};
    gba_symbol_register_cart(code, 1);
    // Three of four samples make 75.00%. The second pc lies below the only symbol, so its line has
    // no name.
    kelvarune::g_pc_hist = {{0x08000104, 3}, {0x02000000, 1}};
    g_cpu.r[15] = 0x08000106;
    g_cpu.cpsr = 0x3F;
    g_runtime_cycles = 1234;
    const std::vector<std::string> lines = dump_lines("live");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[sample] live samples=4 current_pc=0x08000106 cpsr=0x0000003F cycles=1234");
    EXPECT_EQ(lines[1], "  0x08000104 <gf_tfunc_08000100+0x4>  75.00%  (3)");
    EXPECT_EQ(lines[2], "  0x02000000  25.00%  (1)");
}

TEST_F(PcSampler, DumpShowsAtMostThirtyPcs) {
    // Counts rise with the address, so the order is reversed: i = 39 gives 0x0800004E first, and
    // the thirtieth entry is i = 10 at 0x08000014. The header makes 31 lines.
    for (uint32_t i = 0; i < 40; ++i) kelvarune::g_pc_hist[0x08000000 + 2 * i] = 100 + i;
    const std::vector<std::string> lines = dump_lines("exit");
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[1].substr(0, 12), "  0x0800004E") << "the most frequent first";
    EXPECT_EQ(lines[30].substr(0, 12), "  0x08000014");
}

TEST_F(PcSampler, StaysOffWithoutItsSwitch) {
    kelvarune::pc_sampler_start();
    EXPECT_FALSE(kelvarune::g_sampling.load());
    EXPECT_FALSE(kelvarune::g_sampler.joinable());
}

TEST(PhaseProfile, PrintsNothingWhileOff) {
    testing::internal::CaptureStderr();
    kelvarune::phase_profile_dump(1000, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
