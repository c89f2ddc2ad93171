/*
 * Exercises the stack of pending guest return addresses: pushes, returns, cancels, restores from a
 * saved list, and the two outcomes of pushing onto a full stack. The fixture resets the runtime
 * before each test, and the tests look at the remaining entries or at the newest trace events,
 * whose aux value tells the cases apart. Two marks in g_machine.calls divide the stack: returns
 * and cancels don't reach entries below floor, and hostless counts the bottom entries that came
 * from a restore, which alone may be evicted.
 */
#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/core/runtime_trace.h"
#include "support/machine/runtime_state.h"

#include <gtest/gtest.h>

#include <vector>

using kelvarune::g_machine;

namespace {

class CallReturnStack : public ::testing::Test {
protected:
    void SetUp() override { kvtest::reset_runtime_state(); }

    static std::vector<uint32_t> entries() {
        return {runtime_call_stack_data(), runtime_call_stack_data() + runtime_call_stack_depth()};
    }

    // Fails the test when nothing was recorded, so tracing must be switched on before the
    // operation under test.
    static RuntimeTraceEntry last_event() {
        RuntimeTraceEntry e{};
        EXPECT_EQ(runtime_trace_copy_recent(&e, 1), 1u);
        return e;
    }

    // Values rise by 4 from first, so a surviving entry shows which index it had before an
    // eviction.
    static void restore_hostless(uint32_t count, uint32_t first) {
        std::vector<uint32_t> values(count);
        for (uint32_t i = 0; i < count; ++i) values[i] = first + 4 * i;
        runtime_call_stack_restore(values.data(), count);
    }
};

}  // namespace

TEST_F(CallReturnStack, PushStoresEvenAddressesAndReturnToTopPops) {
    runtime_call_push_return(0x08000101);
    runtime_call_push_return(0x08000204);
    EXPECT_EQ(entries(), (std::vector<uint32_t>{0x08000100, 0x08000204}));
    // Bit 0 is ignored on this side too: 0x08000205 matches the stored 0x08000204.
    EXPECT_EQ(runtime_call_should_return(0x08000205), 1);
    EXPECT_EQ(entries(), (std::vector<uint32_t>{0x08000100}));
    EXPECT_EQ(runtime_call_should_return(0x08000100), 1);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

TEST_F(CallReturnStack, ThumbReturnMatchesPushWithBitZeroClear) {
    runtime_call_push_return(0x08001234);
    EXPECT_EQ(runtime_call_should_return(0x08001235), 1);
}

TEST_F(CallReturnStack, ReturnToADeeperEntryDiscardsTheOnesAbove) {
    g_runtime_trace_enabled = 1;
    for (uint32_t pc : {0x08000010u, 0x08000020u, 0x08000030u, 0x08000040u}) runtime_call_push_return(pc);
    // The matching entry goes along with the two above it, leaving one of four.
    EXPECT_EQ(runtime_call_should_return(0x08000020), 1);
    EXPECT_EQ(entries(), (std::vector<uint32_t>{0x08000010}));
    const RuntimeTraceEntry e = last_event();
    EXPECT_EQ(e.kind, kelvarune::kTraceCall);
    EXPECT_EQ(e.pc, 0x08000020u);
    // The value is the depth before the pops, and aux 5 marks a return that skipped entries.
    EXPECT_EQ(e.value, 4u);
    EXPECT_EQ(e.aux, 5u);
}

TEST_F(CallReturnStack, ReturnThatIsNotPendingLeavesTheStack) {
    g_runtime_trace_enabled = 1;
    EXPECT_EQ(runtime_call_should_return(0x08000100), 0);
    // With no top entry to report, the address field holds all ones.
    EXPECT_EQ(last_event().address, 0xFFFFFFFFu);
    runtime_call_push_return(0x08000200);
    EXPECT_EQ(runtime_call_should_return(0x08000100), 0);
    const RuntimeTraceEntry e = last_event();
    // Otherwise the event names the top entry that failed to match, with the unchanged depth as
    // its value.
    EXPECT_EQ(e.address, 0x08000200u);
    EXPECT_EQ(e.value, 1u);
    EXPECT_EQ(e.aux, 3u);
    EXPECT_EQ(runtime_call_stack_depth(), 1u);
}

TEST_F(CallReturnStack, TraceEventsOfPushReturnAndCancel) {
    g_runtime_trace_enabled = 1;
    runtime_call_push_return(0x08000301);
    RuntimeTraceEntry e = last_event();
    EXPECT_EQ(e.pc, 0x08000300u);
    EXPECT_EQ(e.address, 0x08000300u);
    EXPECT_EQ(e.value, 1u);
    EXPECT_EQ(e.aux, 1u);
    runtime_call_push_return(0x08000400);
    EXPECT_EQ(runtime_call_should_return(0x08000400), 1);
    EXPECT_EQ(last_event().aux, 2u);
    runtime_call_cancel_return(0x08000300);
    e = last_event();
    // A push records the depth after it, a cancel the depth before it, so both show 1 here.
    EXPECT_EQ(e.value, 1u);
    EXPECT_EQ(e.aux, 4u);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

TEST_F(CallReturnStack, CancelDropsOnlyAMatchingTopEntry) {
    runtime_call_push_return(0x08000100);
    runtime_call_push_return(0x08000200);
    // The address is pending, but not on top, so nothing is dropped; a return would have searched
    // deeper.
    runtime_call_cancel_return(0x08000100);
    EXPECT_EQ(runtime_call_stack_depth(), 2u);
    runtime_call_cancel_return(0x08000201);
    EXPECT_EQ(entries(), (std::vector<uint32_t>{0x08000100}));
}

TEST_F(CallReturnStack, FloorHidesTheInterruptedCode) {
    runtime_call_push_return(0x08000100);
    runtime_call_push_return(0x08000200);
    // Both entries now lie below the floor, so even the exact top address neither returns nor
    // cancels.
    g_machine.calls.floor = 2;  // as an IRQ entry sets it
    EXPECT_EQ(runtime_call_should_return(0x08000200), 0);
    runtime_call_cancel_return(0x08000200);
    EXPECT_EQ(runtime_call_stack_depth(), 2u);
    runtime_call_push_return(0x08000300);
    // The search stops at the floor: it passes 0x08000300 and never gets to index 0.
    EXPECT_EQ(runtime_call_should_return(0x08000100), 0);
    EXPECT_EQ(runtime_call_should_return(0x08000300), 1);
    EXPECT_EQ(runtime_call_stack_depth(), 2u);
}

TEST_F(CallReturnStack, RestoreKeepsAtMost1024HostlessEntries) {
    restore_hostless(2000, 0x08000000);
    EXPECT_EQ(runtime_call_stack_depth(), 1024u);
    EXPECT_EQ(g_machine.calls.hostless, 1024u);
    // The first 1024 values are kept in order and the remaining 976 dropped.
    EXPECT_EQ(runtime_call_stack_data()[1023], 0x08000000u + 4 * 1023);
    const uint32_t odd[] = {0x08000101};
    runtime_call_stack_restore(odd, 1);
    EXPECT_EQ(entries(), (std::vector<uint32_t>{0x08000100}));
    // A null list empties the stack whatever the count says.
    runtime_call_stack_restore(nullptr, 5);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

TEST_F(CallReturnStack, PopsLowerTheWatermark) {
    restore_hostless(10, 0x08000000);
    // Entry 6 and the three above it go, leaving 6 entries, all of them restored ones.
    EXPECT_EQ(runtime_call_should_return(0x08000000 + 4 * 6), 1);
    EXPECT_EQ(g_machine.calls.hostless, 6u);
    runtime_call_push_return(0x08001000);
    // Pushed entries are not hostless, so the mark must not rise with the depth.
    EXPECT_EQ(g_machine.calls.hostless, 6u);
    runtime_call_cancel_return(0x08001000);
    // This cancel takes a restored entry, so the mark has to follow the depth down to 5.
    runtime_call_cancel_return(0x08000000 + 4 * 5);
    EXPECT_EQ(g_machine.calls.hostless, 5u);
}

TEST_F(CallReturnStack, FullStackEvictsHalfOfTheHostlessEntries) {
    g_runtime_trace_enabled = 1;
    restore_hostless(1000, 0x02000000);
    for (uint32_t i = 0; i < 24; ++i) runtime_call_push_return(0x08000000 + 4 * i);
    ASSERT_EQ(runtime_call_stack_depth(), 1024u);
    testing::internal::CaptureStderr();
    // The stack is full, so half of the 1000 restored entries, the oldest 500, make room. 1024 -
    // 500 + 1 leaves 525.
    runtime_call_push_return(0x08100000);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "runtime_arm: evicted 500 host-less call-return entries at return_pc=0x08100000 (eviction #1)\n");
    EXPECT_EQ(runtime_call_stack_depth(), 525u);
    EXPECT_EQ(g_machine.calls.hostless, 500u);
    EXPECT_EQ(g_machine.calls.evictions, 1u);
    EXPECT_EQ(runtime_call_stack_data()[0], 0x02000000u + 4 * 500);
    // The 24 pushed entries slide down intact to sit right after the 500 restored ones that
    // remain.
    EXPECT_EQ(runtime_call_stack_data()[500], 0x08000000u);
    EXPECT_EQ(runtime_call_stack_data()[524], 0x08100000u);
    RuntimeTraceEntry last[2]{};
    ASSERT_EQ(runtime_trace_copy_recent(last, 2), 2u);
    // The eviction is traced before the push that caused it, with the number evicted as address
    // and the depth before that push as value.
    EXPECT_EQ(last[0].aux, 6u);
    EXPECT_EQ(last[0].address, 500u);
    EXPECT_EQ(last[0].value, 524u);
    EXPECT_EQ(last[1].aux, 1u);
}

TEST_F(CallReturnStack, EvictionStaysAboveTheFloorAndIsReportedAtPowersOfTwo) {
    restore_hostless(1024, 0x02000000);
    g_machine.calls.floor = 100;
    testing::internal::CaptureStderr();
    runtime_call_push_return(0x08000000);  // eviction #1: (1024 - 100 + 1) / 2 = 462
    EXPECT_EQ(runtime_call_stack_depth(), 1024u - 462 + 1);
    // Entries 0 to 99 are below the floor and stay put; the gap opens right above them, so index
    // 100 now holds old entry 562.
    EXPECT_EQ(runtime_call_stack_data()[99], 0x02000000u + 4 * 99);
    EXPECT_EQ(runtime_call_stack_data()[100], 0x02000000u + 4 * 562);
    // Setting the count to 2 makes the next eviction the third, and 3 is not a power of two.
    g_machine.calls.evictions = 2;
    while (runtime_call_stack_depth() < 1024) runtime_call_push_return(0x08000004);
    runtime_call_push_return(0x08000008);  // eviction #3: not reported
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("(eviction #1)"), std::string::npos);
    EXPECT_EQ(err.find("(eviction #3)"), std::string::npos);
    EXPECT_EQ(g_machine.calls.evictions, 3u);
}

TEST_F(CallReturnStack, OverflowWithoutHostlessEntriesAborts) {
    for (uint32_t i = 0; i < 1024; ++i) runtime_call_push_return(0x08000000 + 4 * i);
    // Pushed entries may not be evicted, so a full stack of them is fatal. The message shows the
    // address with bit 0 cleared.
    EXPECT_DEATH(runtime_call_push_return(0x08001235),
                 "^runtime_arm: generated call-return stack overflow at return_pc=0x08001234\n"
                 "runtime_trace: last 0 event\\(s\\)\n$");
}

TEST_F(CallReturnStack, OverflowWhenEveryHostlessEntryIsBelowTheFloor) {
    restore_hostless(1000, 0x02000000);
    for (uint32_t i = 0; i < 24; ++i) runtime_call_push_return(0x08000000 + 4 * i);
    // All 1000 restored entries are now below the floor and the 24 above it were pushed, so there
    // is nothing to evict.
    g_machine.calls.floor = 1000;
    EXPECT_DEATH(runtime_call_push_return(0x08000500),
                 "runtime_arm: generated call-return stack overflow at return_pc=0x08000500");
}
