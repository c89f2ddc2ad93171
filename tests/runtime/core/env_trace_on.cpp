// Run with KELVARUNE_RUNTIME_TRACE=1.
#include "runtime/core/runtime_trace.h"

#include <gtest/gtest.h>

TEST(TraceEnvironment, RuntimeTraceSwitchIsReadBeforeMain) {
    EXPECT_EQ(g_runtime_trace_enabled, 1u);
    runtime_trace_event(kelvarune::kTraceSwi, 0x08000100, 5, 0, 0);
    RuntimeTraceEntry e{};
    // Getting an event back shows that recording works without the test setting the flag itself.
    EXPECT_EQ(runtime_trace_copy_recent(&e, 1), 1u);
    runtime_trace_reset();
    EXPECT_EQ(g_runtime_trace_enabled, 1u);
}
