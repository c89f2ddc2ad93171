// The abort rules read their switches once, at the first recorded event, so every case runs in
// a freshly started process (threadsafe death tests) that sets its switches first.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_trace.h"
#include "runtime/diagnostics/symbol_lookup.h"
#include "support/machine/runtime_state.h"

using kelvarune::g_machine;

namespace {

// A threadsafe death test starts the program again and runs the chosen test from SetUp() to its
// statement, so the child process gets the state prepared here as well.
class TraceAbort : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Has to come before the switch below, because this reset leaves tracing off.
        kvtest::reset_runtime_state();
        g_runtime_trace_enabled = 1;
    }

    // The pc and the width are fixed, so the messages for these writes differ only in address and
    // value.
    static void write_event(uint32_t address, uint32_t value) {
        runtime_trace_event(kelvarune::kTraceMemWrite, 0x08000100, address, value, 4);
    }
    // The target is always pc + 0x10, which the patterns rely on: 0x08000300 goes to 0x08000310.
    static void branch(uint32_t pc) { runtime_trace_event(kelvarune::kTraceBranch, pc, pc + 0x10, 0, 0); }
    // Marks the point up to which nothing may abort. The patterns expect the abort message
    // directly after it, so a rule that fires too early fails the test as surely as one that does
    // not fire.
    static void survived() { std::fprintf(stderr, "survived\n"); }
};

// 0x4000 is the first address that passes and 0x3FFC the last word below it. The dump counts two
// events, so the fatal write is itself recorded before the process stops.
TEST_F(TraceAbort, BiosWriteStopsAtAWriteBelow0x4000) {
    EXPECT_DEATH(
        {
            setenv("KELVARUNE_ABORT_ON_BIOS_WRITE", "", 1);
            write_event(0x4000, 1);
            survived();
            runtime_trace_event(kelvarune::kTraceMemWrite, 0x00000128, 0x3FFC, 0xAB, 2);
        },
        "survived\nruntime_trace: generated BIOS-region write pc=0x00000128 addr=0x00003FFC value=0x000000AB "
        "width=2\nruntime_trace: last 2 event\\(s\\)\n");
}

// The address has to match: a write to the next word passes. With no value or frame set, the first
// write there is enough.
TEST_F(TraceAbort, MemWriteAddrAloneStopsAtTheFirstWriteThere) {
    EXPECT_DEATH(
        {
            setenv("KELVARUNE_ABORT_ON_MEM_WRITE_ADDR", "0x03001000", 1);
            write_event(0x03001004, 7);
            survived();
            write_event(0x03001000, 7);
        },
        "survived\nruntime_trace: mem-write-addr abort pc=0x08000100 addr=0x03001000 value=0x00000007 width=4 "
        "\\(vblanks=0\\)\nruntime_trace: last 2 event\\(s\\)\n");
}

// The first write has the right value but comes at frame 1, below the minimum of 2; the second
// comes at frame 2 with the value 4; only the third meets both conditions. Depth 1 cuts the dump
// to the last event although three were recorded.
TEST_F(TraceAbort, MemWriteAddrNamesSymbolsAndHonoursValueFrameAndDepth) {
    // Size 0 does not keep this symbol from naming an address 0x100 past its start.
    static const GbaSymbol code[] = {{0x08000000, 0, "gf_tfunc_08000000"}};
    // Covers 0x03000FF0 to 0x0300100F, so the watched address is gPlayer+0x10.
    static const GbaSymbol data[] = {{0x03000FF0, 0x20, "gPlayer"}};
    EXPECT_DEATH(
        {
            setenv("KELVARUNE_ABORT_ON_MEM_WRITE_ADDR", "0x03001000", 1);
            setenv("KELVARUNE_ABORT_ON_MEM_WRITE_VALUE", "5", 1);
            setenv("KELVARUNE_ABORT_ON_MEM_WRITE_MIN_FRAME", "2", 1);
            setenv("KELVARUNE_TRACE_DUMP_DEPTH", "1", 1);
            gba_symbol_register_cart(code, 1);
            gba_data_symbol_register_cart(data, 1);
            g_machine.timing.vblank_starts = 1;
            write_event(0x03001000, 5);  // too early
            g_machine.timing.vblank_starts = 2;
            write_event(0x03001000, 4);  // another value
            survived();
            write_event(0x03001000, 5);
        },
        "survived\nruntime_trace: mem-write-addr abort pc=0x08000100 <gf_tfunc_08000000\\+0x100> "
        "addr=0x03001000 <gPlayer\\+0x10> value=0x00000005 width=4 \\(vblanks=2\\)\n"
        "runtime_trace: last 1 event\\(s\\)\n");
}

// Setting the variable to 0 still turns this rule on. 0x0DFFFFFF is the last address that passes.
TEST_F(TraceAbort, HighMemReadStopsAtAReadAboveTheCartridgeSpace) {
    EXPECT_DEATH(
        {
            setenv("KELVARUNE_ABORT_ON_MEM_READ_HIGH", "0", 1);
            runtime_trace_event(kelvarune::kTraceMemRead, 0x08000200, 0x0DFFFFFF, 1, 4);
            survived();
            runtime_trace_event(kelvarune::kTraceMemRead, 0x08000200, 0x0E000000, 0xFF, 1);
        },
        "survived\nruntime_trace: high mem-read abort pc=0x08000200 addr=0x0E000000 value=0x000000FF width=1\n");
}

// 0 is a limit like any other and does not turn the rule off. The memory write passes because only
// branches are counted.
TEST_F(TraceAbort, AfterBranchesZeroStopsAtTheFirstBranch) {
    EXPECT_DEATH(
        {
            setenv("KELVARUNE_ABORT_AFTER_BRANCHES", "0", 1);
            write_event(0x03000000, 1);
            survived();
            branch(0x08000300);
        },
        "survived\nruntime_trace: branch abort at pc=0x08000300 target=0x08000310\n");
}

// The limit is the number of branches let through: with 2, the third one stops the process.
TEST_F(TraceAbort, AfterBranchesNStopsAtBranchNPlusOne) {
    EXPECT_DEATH(
        {
            setenv("KELVARUNE_ABORT_AFTER_BRANCHES", "2", 1);
            branch(0x08000010);
            branch(0x08000020);
            survived();
            branch(0x08000030);
        },
        "survived\nruntime_trace: branch abort at pc=0x08000030 target=0x08000040\n");
}

// The address compared is that of the branch itself; its target here is 0x08000454.
TEST_F(TraceAbort, BranchPcStopsAtThatBranch) {
    EXPECT_DEATH(
        {
            setenv("KELVARUNE_ABORT_ON_BRANCH_PC", "0x08000444", 1);
            branch(0x08000440);
            survived();
            branch(0x08000444);
        },
        "survived\nruntime_trace: branch-pc abort at pc=0x08000444 target=0x08000454\n");
}

// Either event would abort with tracing on: the branch exceeds the limit of 0, and 0x100 lies
// below 0x4000. SetUp() has turned tracing on in the child too, so the statement turns it off
// first.
TEST_F(TraceAbort, NoRuleStopsAnythingWhileTracingIsOff) {
    EXPECT_EXIT(
        {
            setenv("KELVARUNE_ABORT_AFTER_BRANCHES", "0", 1);
            setenv("KELVARUNE_ABORT_ON_BIOS_WRITE", "1", 1);
            g_runtime_trace_enabled = 0;
            branch(0x08000300);
            write_event(0x100, 1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TraceUnmappedRead, IsRecordedAboveTheCartridgeSpaceWhileTracing) {
    kvtest::reset_runtime_state();
    // Tracing is still off here, so this check goes by the address alone; trace_unmapped_read()
    // obeys the switch as well.
    EXPECT_FALSE(kelvarune::should_trace_unmapped_read(0x0DFFFFFF));
    EXPECT_TRUE(kelvarune::should_trace_unmapped_read(0x0E000000));
    RuntimeTraceEntry e[2] = {};
    // The values 1 to 3 tell the calls apart: 1 is dropped because tracing is off, 2 because its
    // address is too low, and 3 is kept.
    kelvarune::trace_unmapped_read(0x10000000, 1, 4);
    g_runtime_trace_enabled = 1;
    kelvarune::trace_unmapped_read(0x0D000000, 2, 4);
    // The call has no pc argument; the event takes its pc from R15.
    g_cpu.r[15] = 0x08000ABC;
    kelvarune::trace_unmapped_read(0x10000000, 3, 2);
    ASSERT_EQ(runtime_trace_copy_recent(e, 2), 1u);
    EXPECT_EQ(e[0].kind, kelvarune::kTraceMemRead);
    EXPECT_EQ(e[0].pc, 0x08000ABCu);
    EXPECT_EQ(e[0].address, 0x10000000u);
    EXPECT_EQ(e[0].value, 3u);
    EXPECT_EQ(e[0].aux, 2u);
}

}  // namespace
