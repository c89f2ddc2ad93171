// Run with limits outside their ranges (a call depth of 1024 or 0, a stack of 63 KiB): the
// defaults of 512 entries and 1 MiB hold.
#include <gtest/gtest.h>

#include "present_probe.h"

TEST(PresentLimitsFromTheEnvironment, OutOfRangeValuesKeepTheDefaults) {
    kvtest::PresentProbe probe;
    EXPECT_EQ(probe.check_at_depth(511), 0);
    EXPECT_EQ(probe.check_at_depth(512), 1);
    EXPECT_EQ(probe.check_with_stack(200 * 1024), 0);
    EXPECT_EQ(probe.check_with_stack(1100 * 1024), 1);
    EXPECT_EQ(probe.presents(), 4);
}
