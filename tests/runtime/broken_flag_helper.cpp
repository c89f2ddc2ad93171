// A test build whose translated fixtures set flags through a deliberately broken ADD helper
// (V inverted): the fingerprint diff must name the first instruction that the fault reaches.
// CMake compiles this executable with arm_set_nzcv_add renamed to the perturbed helper below.
#include <gtest/gtest.h>

#include "support/paths.h"

#include <string>

#include "fixture_runner.h"
#include "runtime/runtime_fingerprint.h"
#include "support/fingerprint_diff.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

#undef arm_set_nzcv_add
extern "C" void arm_set_nzcv_add(uint32_t a, uint32_t b, uint32_t result);

extern "C" void kvtest_perturbed_nzcv_add(uint32_t a, uint32_t b, uint32_t result) {
    arm_set_nzcv_add(a, b, result);
    g_cpu.cpsr ^= 1u << 28;
}

namespace {

constexpr uint32_t kFirstAdds = 0x08000206;  // adds r5, r5, r4 in main

std::string record_run(const kvtest::ScratchDir& dir, const char* name, bool translated) {
    kvtest::FixtureRun run({0, 0, true});
    if (translated)
        kvtest::register_fixture_tables();
    else
        kvtest::register_no_tables();
    EXPECT_TRUE(run.dispatch_to_end());
    const std::string path = dir.file(name);
    EXPECT_GT(runtime_fp_save_file(path.c_str()), 0u);
    return path;
}

TEST(BrokenFlagHelper, FingerprintDiffNamesTheFirstInstructionAfterTheFault) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    kvtest::ScratchDir dir;
    const std::string broken = record_run(dir, "broken.gfp1", true);
    const std::string reference = record_run(dir, "interpreted.gfp1", false);
    const kvtest::FingerprintDiff d = kvtest::diff_fingerprint_files(reference, broken);
    ASSERT_GT(d.differences, 0u);
    EXPECT_EQ(d.first, 4u) << d.report;
    const std::vector<std::string> rows = kvtest::lines_of(d.report);
    ASSERT_GE(rows.size(), 5u);
    char head[96];
    std::snprintf(head, sizeof head, "first difference at record 4 (pc a=0x%08X b=0x%08X)", kFirstAdds + 2,
                  kFirstAdds + 2);
    EXPECT_EQ(rows[0], head);
    EXPECT_EQ(rows[3].substr(0, 9), "   pc    ");
    EXPECT_EQ(rows[4].substr(0, 9), " * cpsr  ") << d.report;
    EXPECT_EQ(rows[2].substr(0, 9), "   cycles") << "the fault changes flags, not time";
}

TEST(BrokenFlagHelper, TwoRunsOfTheSameBuildAgree) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    kvtest::ScratchDir dir;
    const std::string a = record_run(dir, "a.gfp1", true);
    const std::string b = record_run(dir, "b.gfp1", true);
    const kvtest::FingerprintDiff d = kvtest::diff_fingerprint_files(a, b);
    EXPECT_EQ(d.differences, 0u) << d.report;
}

}  // namespace
