// Run with KELVARUNE_TRACE_ON_DISPATCH_MISS present but empty.
#include "runtime/core/runtime_trace.h"

#include <gtest/gtest.h>

TEST(TraceEnvironment, ADiagnosticSwitchThatIsMerelyPresentTurnsTracingOn) {
    EXPECT_EQ(g_runtime_trace_enabled, 1u);
    // Clearing the flag first proves that the reset applies the environment again instead of
    // leaving the flag alone.
    g_runtime_trace_enabled = 0;
    runtime_trace_reset();
    EXPECT_EQ(g_runtime_trace_enabled, 1u);
}
