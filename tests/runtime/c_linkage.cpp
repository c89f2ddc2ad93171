/*
 * Calls C functions from C++ to check that both languages see one set of runtime globals. The
 * tests reset the runtime state before they touch registers, the return stack or the wait table.
 */
#include "runtime/runtime_arm.h"
#include "support/machine/runtime_state.h"

#include <gtest/gtest.h>

extern "C" {
uint32_t c_add_and_flags(uint32_t a, uint32_t b);
int c_call_and_return(uint32_t return_pc);
uint32_t c_wait_bytes(uint32_t region);
}

TEST(CLinkage, CCodeSharesTheRegisterFileAndTheHelpers) {
    kvtest::reset_runtime_state();
    g_cpu.cpsr = 0x1F;
    // 0xFFFFFFFF + 1 wraps to 0, which sets Z (bit 30) and C (bit 29) over the 0x1F already in
    // cpsr.
    EXPECT_EQ(c_add_and_flags(0xFFFFFFFF, 1), 0x6000001Fu);
    EXPECT_EQ(g_cpu.r[2], 0u);
    EXPECT_EQ(g_cpu.R[0], 0xFFFFFFFFu);
}

TEST(CLinkage, CCodeUsesTheCallReturnStack) {
    kvtest::reset_runtime_state();
    EXPECT_EQ(c_call_and_return(0x08000100), 1);
}

TEST(CLinkage, CCodeReadsTheWaitTableByItsShortNames) {
    kvtest::reset_runtime_state();
    g_runtime_waits.nonseq16[8] = 1;
    g_runtime_waits.seq16[8] = 2;
    g_runtime_waits.nonseq32[8] = 3;
    g_runtime_waits.seq32[8] = 4;
    EXPECT_EQ(c_wait_bytes(8), 0x01020304u);
}
