// Run with KELVARUNE_PRESENT_IN_PLACE_CALL_DEPTH=0x40 and KELVARUNE_PRESENT_IN_PLACE_STACK_KB=64.
#include <gtest/gtest.h>

#include "present_probe.h"

TEST(PresentLimitsFromTheEnvironment, CallDepthInHexAndStackInKilobytes) {
    kvtest::PresentProbe probe;
    // 0x40 is 64, so 63 pending calls stay below the limit and 64 reach it.
    EXPECT_EQ(probe.check_at_depth(63), 0);
    EXPECT_EQ(probe.check_at_depth(64), 1);
    EXPECT_EQ(probe.check_with_stack(40 * 1024), 0);
    EXPECT_EQ(probe.check_with_stack(80 * 1024), 1);
    // Checks answering 0 and 1 both present.
    EXPECT_EQ(probe.presents(), 4);
}
