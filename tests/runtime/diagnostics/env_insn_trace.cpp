// Run with KELVARUNE_INSN_TRACE=1 and KELVARUNE_RUNTIME_TRACE=0.
#include "runtime/core/runtime_trace.h"

#include <gtest/gtest.h>

// The switch stays 0 until the reset, so the environment is read there and not at program start.
TEST(TraceEnvironment, InstructionTraceSwitchIsReadByReset) {
    EXPECT_EQ(g_runtime_insn_trace, 0u);
    runtime_trace_reset();
    EXPECT_EQ(g_runtime_insn_trace, 1u);
    EXPECT_EQ(g_runtime_trace_enabled, 0u);
}
