// runtime_should_yield: the order of its answers, and present-in-place at each VBlank with the
// call-depth and host-stack limits that decide between continuing in place and unwinding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gba/io/gba_io_regs.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/cpu/runtime_irq.h"
#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/core/host_thread.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_yield.h"
#include "support/machine/bridge_machine.h"

using kelvarune::g_machine;

namespace {

using kelvarune::kCpsrT;
using kelvarune::kModeSupervisor;
using kelvarune::kModeSystem;
using kelvarune::kModeUser;

// Overlapping matches count too, since each search restarts one character after the last hit: "aa"
// is found twice in "aaa".
size_t count_of(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The starting System mode lets a due frame be presented; tests change the mode or the nesting
// depth to hold it back.
class BridgeYield : public ::testing::Test {
protected:
    void SetUp() override {
        g_cpu.cpsr = kModeSystem;
        g_cpu.r[15] = 0x08000100;
    }

    // The hook keeps a pointer to this fixture and its own copy of quit, which it returns on each
    // call; a true answer asks the runtime to stop.
    void install_counting_hook(bool quit = false) {
        runtime_set_frame_present_hook([this, quit] {
            ++presents;
            return quit;
        });
    }

    // Raises only the VBlank count, without running guest time, so a frame falls due at the next
    // check.
    static void next_vblank() { ++g_machine.timing.vblank_starts; }

    kvtest::BridgeMachine m;
    int presents = 0;
};

TEST_F(BridgeYield, RunningCodeIsNotStopped) {
    EXPECT_EQ(runtime_should_yield(), 0);
    EXPECT_EQ(g_machine.present.yield_answer, 0);
}

TEST_F(BridgeYield, TheForceInterpretHookComesFirstUnlessAForcedStepIsRunning) {
    static std::vector<uint32_t> asked;
    asked.clear();
    g_cpu.r[15] = 0x08000101;
    g_cpu.cpsr = kModeSystem | kCpsrT;
    g_machine.present.quit = true;
    g_runtime_force_interp_hook = [](uint32_t pc, int thumb) {
        // One word holds both arguments, with Thumb state in bit 31, which this PC leaves free.
        // R15 was 0x08000101, so the expected entry also shows bit 0 removed.
        asked.push_back(pc | static_cast<uint32_t>(thumb) << 31);
        return 0;
    };
    EXPECT_EQ(runtime_should_yield(), 1);  // the quit flag answers after the hook said no
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], 0x80000000u | 0x08000100u);
    g_machine.present.quit = false;
    g_runtime_force_interp_hook = [](uint32_t, int) { return 1; };
    EXPECT_EQ(runtime_should_yield(), 1);
    EXPECT_EQ(g_machine.present.yield_answer, 1);
    // The hook still answers 1 here, so a result of 0 shows that it is passed over during a forced
    // step.
    g_machine.present.force_interp_step_active = 1;
    EXPECT_EQ(runtime_should_yield(), 0);
    g_machine.present.force_interp_step_active = 0;
    g_runtime_force_interp_hook = nullptr;
}

TEST_F(BridgeYield, AHaltedCpuAndTheBreakPcStopTheCode) {
    m.bus().io.halted = true;
    EXPECT_EQ(runtime_should_yield(), 1);
    m.bus().io.halted = false;
    kelvarune::runtime_set_break_pc(0x08000100);
    EXPECT_EQ(runtime_should_yield(), 1);
    g_cpu.r[15] = 0x08000102;
    EXPECT_EQ(runtime_should_yield(), 0);
    kelvarune::runtime_set_break_pc(0);
}

TEST_F(BridgeYield, InsideTheBiosTheOpenBusLatchFollowsTheFetch) {
    std::vector<uint8_t> bios(0x4000);
    // Neighbouring bytes differ by 7, so no word of this image is zero and a latch left at zero is
    // told apart from a filled one.
    for (size_t i = 0; i < bios.size(); ++i) bios[i] = static_cast<uint8_t>(i * 7 + 3);
    m.load(std::vector<uint8_t>(0x200), bios);
    g_cpu.r[15] = 0x00000120;
    g_cpu.cpsr = kModeSupervisor;
    runtime_should_yield();
    EXPECT_EQ(m.bus().bios_latch, m.bus().prefetch_word(0x120, false));
    EXPECT_NE(m.bus().bios_latch, 0u);
    g_cpu.r[15] = 0x08000000;
    m.bus().bios_latch = 5;
    runtime_should_yield();
    EXPECT_EQ(m.bus().bios_latch, 5u);
}

TEST_F(BridgeYield, EachVBlankIsPresentedOnceAndTheCodeGoesOnInPlace) {
    install_counting_hook();
    runtime_mark_present_stack_base();
    next_vblank();
    EXPECT_EQ(runtime_should_yield(), 0);
    EXPECT_EQ(presents, 1);
    EXPECT_EQ(runtime_should_yield(), 0);
    EXPECT_EQ(presents, 1);
    next_vblank();
    g_cpu.cpsr = kModeUser;
    EXPECT_EQ(runtime_should_yield(), 0);
    EXPECT_EQ(presents, 2);
    EXPECT_EQ(g_machine.timing.yielded_vblank_start, 2u);
}

TEST_F(BridgeYield, TheVBlankOfATickIsPresentedAtTheNextCheck) {
    bool hook_saw_flag = false;
    runtime_set_frame_present_hook([&] {
        hook_saw_flag = g_machine.present.in_hook;
        ++presents;
        return false;
    });
    // The check comes before the tick, so the VBlank that ends the loop has not yet been seen by a
    // check and presents is still 0 after it.
    while (g_machine.timing.vblank_starts == 0) {
        EXPECT_EQ(runtime_should_yield(), 0);
        runtime_tick(16);
    }
    EXPECT_EQ(presents, 0);
    EXPECT_EQ(runtime_should_yield(), 0);
    EXPECT_EQ(presents, 1);
    EXPECT_TRUE(hook_saw_flag);
    EXPECT_FALSE(g_machine.present.in_hook);
}

TEST_F(BridgeYield, AVBlankInsideAnInterruptHandlerWaitsForItsReturn) {
    install_counting_hook();
    next_vblank();
    g_machine.irq.nest_depth = 1;
    EXPECT_EQ(runtime_should_yield(), 0);
    EXPECT_EQ(presents, 0);
    // The frame was held back, not dropped: the first check at depth 0 presents it and the second
    // finds nothing due.
    g_machine.irq.nest_depth = 0;
    EXPECT_EQ(runtime_should_yield(), 0);
    EXPECT_EQ(runtime_should_yield(), 0);
    EXPECT_EQ(presents, 1);
}

// Inline yield tests go out of line only while attention is set: inside a handler a due frame
// leaves it clear, and a handler that overruns or its return puts it back.
TEST_F(BridgeYield, AFrameWaitingForItsHandlerLeavesTheInlineTestAlone) {
    install_counting_hook();
    g_machine.irq.nest_depth = 1;
    // Overrun is counted from the VBlank count noted here, so it must be set before the first
    // VBlank is raised.
    g_machine.irq.handler_vblank = g_machine.timing.vblank_starts;
    next_vblank();
    EXPECT_EQ(runtime_should_yield(), 0);
    EXPECT_EQ(g_runtime_tick.attention, 0u);
    // One VBlank has passed already, so starting at 1 brings the total since handler entry to
    // exactly kOverrunFrames, where the check answers 1 and raises attention.
    for (uint64_t i = 1; i < kelvarune::kOverrunFrames; ++i) next_vblank();
    EXPECT_EQ(runtime_should_yield(), 1);
    EXPECT_EQ(g_runtime_tick.attention, 1u);
    g_machine.irq.nest_depth = 0;
    EXPECT_EQ(runtime_should_yield(), 0);
    EXPECT_EQ(presents, 1);
}

TEST_F(BridgeYield, AVBlankInsideABiosCallIsPresentedBackInSystemMode) {
    install_counting_hook();
    next_vblank();
    g_cpu.cpsr = kModeSupervisor;
    EXPECT_EQ(runtime_should_yield(), 0);
    EXPECT_EQ(presents, 0);
    g_cpu.cpsr = kModeSystem;
    EXPECT_EQ(runtime_should_yield(), 0);
    EXPECT_EQ(presents, 1);
}

TEST_F(BridgeYield, WithoutAPresentHookEachVBlankStopsTheCodeOnce) {
    next_vblank();
    EXPECT_EQ(runtime_should_yield(), 1);
    // Answering 1 also uses up the VBlank; otherwise the caller would be stopped again at once and
    // make no progress.
    EXPECT_EQ(runtime_should_yield(), 0);
    next_vblank();
    EXPECT_EQ(runtime_should_yield(), 1);
    EXPECT_EQ(runtime_should_yield(), 0);
}

// Headless, code in any mode stops at the VBlank as a forced step (one instruction) does, so a
// frame step ends at the VBlank start on every path; inside a handler the VBlank waits.
TEST_F(BridgeYield, WithoutAPresentHookAVBlankStopsTheCodeOnceInEveryModeOutsideHandlers) {
    // These are the seven ARMv4T modes: User, FIQ, IRQ, Supervisor, Abort, Undefined and System.
    for (const uint32_t mode : {0x10u, 0x11u, 0x12u, 0x13u, 0x17u, 0x1Bu, 0x1Fu}) {
        g_cpu.cpsr = mode;
        next_vblank();
        EXPECT_EQ(runtime_should_yield(), 1) << "mode 0x" << std::hex << mode;
        EXPECT_EQ(runtime_should_yield(), 0) << "mode 0x" << std::hex << mode;
    }
    g_cpu.cpsr = kModeSupervisor;
    g_machine.irq.nest_depth = 1;
    g_machine.irq.handler_vblank = g_machine.timing.vblank_starts;
    next_vblank();
    EXPECT_EQ(runtime_should_yield(), 0);
    g_machine.irq.nest_depth = 0;
    EXPECT_EQ(runtime_should_yield(), 1);
}

// With a present hook, code outside User and System mode is unwound only once a VBlank is a
// frame overdue, and that frame is presented first.
TEST_F(BridgeYield, WithAPresentHookAnExceptionModeStopsOnlyAFrameLate) {
    install_counting_hook();
    g_cpu.cpsr = kModeSupervisor;
    next_vblank();
    EXPECT_EQ(runtime_should_yield(), 0);
    // The first VBlank is only due and waits for the mode to change; the second makes it a frame
    // late, so the check presents once, answers 1 and leaves neither owed.
    next_vblank();
    EXPECT_EQ(runtime_should_yield(), 1);
    EXPECT_EQ(presents, 1);
    EXPECT_EQ(runtime_should_yield(), 0);
}

TEST_F(BridgeYield, AQuitFromTheHookHoldsUntilANewHookIsInstalled) {
    install_counting_hook(true);
    next_vblank();
    EXPECT_EQ(runtime_should_yield(), 1);
    EXPECT_TRUE(g_machine.present.quit);
    EXPECT_EQ(runtime_should_yield(), 1);
    // While quit is set the checks answer 1 without calling the hook, so this VBlank stays owed
    // and is presented by the hook installed below, bringing presents to 2.
    next_vblank();
    EXPECT_EQ(runtime_should_yield(), 1);
    EXPECT_EQ(presents, 1);
    install_counting_hook();
    EXPECT_FALSE(g_machine.present.quit);
    EXPECT_EQ(runtime_should_yield(), 0);
    EXPECT_EQ(presents, 2);
}

TEST_F(BridgeYield, AnUnwindRequestCountsOnlyFromInsideTheHook) {
    runtime_request_present_unwind();
    EXPECT_FALSE(g_machine.present.unwind);
    runtime_set_frame_present_hook([] {
        runtime_request_present_unwind();
        return false;
    });
    next_vblank();
    EXPECT_EQ(runtime_should_yield(), 1);
    // The check that answers 1 also clears the request, so it unwinds once and the next check goes
    // on.
    EXPECT_FALSE(g_machine.present.unwind);
    EXPECT_EQ(runtime_should_yield(), 0);
}

TEST_F(BridgeYield, AFullCallReturnStackUnwindsAndSaysSoAtPowersOfTwo) {
    install_counting_hook();
    for (uint32_t i = 0; i < 511; ++i) runtime_call_push_return(0x08001000 + 4 * i);
    next_vblank();
    EXPECT_EQ(runtime_should_yield(), 0);  // 511 entries still continue
    // This is entry 512, which reaches the limit: from here each due frame is still presented, but
    // the code is also unwound.
    runtime_call_push_return(0x08004000);
    const uint64_t before = g_machine.present.call_depth_unwinds;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 9; ++i) {
        next_vblank();
        EXPECT_EQ(runtime_should_yield(), 1);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(presents, 10);
    EXPECT_EQ(g_machine.present.call_depth_unwinds - before, 9u);
    // Nine unwinds log at counts 1, 2, 4 and 8, hence four lines.
    EXPECT_EQ(count_of(err, "runtime: present-in-place call-depth unwind depth=512 limit=512 count="), 4u) << err;
    for (const char* count : {"count=1 ", "count=2 ", "count=4 ", "count=8 "})
        EXPECT_NE(err.find(count), std::string::npos) << count;
    EXPECT_EQ(err.find("count=3 "), std::string::npos);
    EXPECT_NE(err.find("pc=0x08000100"), std::string::npos);
}

// Checks at a VBlank from `depth_bytes` of host stack below the marked base.
int check_deep(size_t depth_bytes) {
    // volatile makes the compiler keep the array, so each level really takes at least 4096 bytes
    // of host stack.
    volatile char frame[4096];
    frame[0] = 1;
    // Reading frame[0] after the call keeps this from becoming a tail call that would reuse the
    // frame; since it holds 1, adding it and taking 1 away leaves the result alone.
    if (depth_bytes > sizeof frame) return check_deep(depth_bytes - sizeof frame) + frame[0] - 1;
    ++g_machine.timing.vblank_starts;
    return runtime_should_yield();
}

TEST_F(BridgeYield, TheHostStackBudgetDecidesBetweenGoingOnAndUnwinding) {
    install_counting_hook();
    int shallow = -1, deep = -1;
    std::string err;
    std::string error;
    ASSERT_TRUE(kelvarune::run_with_stack(
        16u << 20,
        [&] {
            // The base must be marked on this new stack, since use is measured as the distance
            // from it.
            runtime_mark_present_stack_base();
            shallow = check_deep(256 * 1024);
            testing::internal::CaptureStderr();
            // 1200 KiB is 1,228,800 bytes, over the budget of 1,048,576, while the 256 KiB before
            // it stays under.
            deep = check_deep(1200 * 1024);
            err = testing::internal::GetCapturedStderr();
        },
        &error))
        << error;
    EXPECT_EQ(shallow, 0);
    EXPECT_EQ(deep, 1);
    EXPECT_EQ(presents, 2);
    EXPECT_NE(err.find("runtime: present-in-place host-stack unwind used="), std::string::npos) << err;
    EXPECT_NE(err.find(" budget=1048576 guest_depth=0 count=1 pc=0x08000100"), std::string::npos) << err;
}

TEST_F(BridgeYield, TheStackMeasureIsZeroWithoutABaseOrAboveIt) {
    EXPECT_EQ(runtime_present_stack_used(), 0u);
    // The stack grows downwards, so a base 4096 bytes below this point means negative use, which
    // must read as 0 and not wrap to a huge unsigned value.
    g_machine.present.stack_base = kelvarune::host_stack_position() - 4096;
    EXPECT_EQ(runtime_present_stack_used(), 0u);
    runtime_mark_present_stack_base();
    EXPECT_LT(runtime_present_stack_used(), 4096u);
}

}  // namespace
