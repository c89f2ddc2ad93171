// Run with KELVARUNE_YIELD_ON_VBLANK=0: VBlanks go by without a present or a stop.
#include <gtest/gtest.h>

#include "present_probe.h"

using kelvarune::g_machine;

TEST(YieldOnVBlankOff, ThePresentHookIsNeverCalled) {
    kvtest::PresentProbe probe;
    EXPECT_EQ(probe.check_at_depth(0), 0);
    EXPECT_EQ(probe.check_with_stack(4096), 0);
    runtime_set_frame_present_hook({});
    ++g_machine.timing.vblank_starts;
    EXPECT_EQ(runtime_should_yield(), 0);
    EXPECT_EQ(probe.presents(), 0);
}
