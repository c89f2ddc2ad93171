// Run with KELVARUNE_ABORT_ON_IRQ_DEPTH=2: the second nested entry stops the process.
#include <gtest/gtest.h>

#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch_tables.h"
#include "runtime/core/cpu/runtime_irq.h"
#include "support/machine/dispatch_state.h"

namespace {

void nesting_handler() {
    g_cpu.cpsr &= ~kelvarune::kCpsrI;
    runtime_irq(0x08000200);
}

// 0x18 is the ARM IRQ vector, so each entry lands in nesting_handler.
const DispatchEntry kBiosRows[] = {{0x18, 0, 0, nesting_handler}};

TEST(IrqDepthGateDeathTest, TheConfiguredDepthAbortsWithTheEntryCount) {
    kvtest::reset_dispatch_state();
    runtime_register_dispatch_tables(nullptr, 0, kBiosRows, 1);
    g_cpu.cpsr = kelvarune::kModeSystem;
    EXPECT_DEATH(runtime_irq(0x08000100),
                 "runtime_irq: nesting depth 2 reached \\(entries=2\\) ret=0x08000200 cpsr=0x00000012");
}

}  // namespace
