// Runs with KELVARUNE_JT_REPORT set: one "[jt]" line per examined word table.
#include <gtest/gtest.h>

#include "table_cases.h"

namespace kelvarune {
namespace {

// The whole captured text is compared, so a missing, extra or differently padded line fails the
// case. trace_case builds a new finder each time, which keeps the bases examined in one case out
// of the next.
TEST(JumpTableReport, OneLinePerExaminedWordTable) {
    const kvtest::GuestFixture fx("finder_tables");
    ASSERT_TRUE(fx.ok());
    ASSERT_TRUE(jt_report_enabled());
    for (const kvtest::WordTableCase& c : kvtest::word_table_cases()) {
        SCOPED_TRACE(c.function);
        testing::internal::CaptureStderr();
        kvtest::trace_case(fx, c);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), kvtest::expected_report(fx, c));
    }
}

// One finder runs all three traces, so that it has already met the base when arm_bounded_again is
// traced. The first trace runs before the capture starts, so its own line is not compared.
TEST(JumpTableReport, NoLineForARepeatedBaseOrARelativeTable) {
    const kvtest::GuestFixture fx("finder_tables");
    ASSERT_TRUE(fx.ok());
    FunctionFinder f = fx.finder();
    f.discover_one(fx.at("arm_bounded"), CpuMode::Arm, "", 0, false);
    testing::internal::CaptureStderr();
    f.discover_one(fx.at("arm_bounded_again"), CpuMode::Arm, "", 0, false);
    f.discover_one(fx.at("thumb_relative"), CpuMode::Thumb, "", 0, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(f.stats.jump_tables_accepted, 2u);
}

}  // namespace
}  // namespace kelvarune
