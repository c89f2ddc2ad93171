// IRQ and SWI entry: the mode switch against the interpreter's own entry, nesting, the
// handler loop, the high-level BIOS and the logs.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "armv4t/interpreter.h"
#include "runtime/core/cpu/arm_cpu_bridge.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/dispatch/runtime_dispatch.h"
#include "runtime/core/cpu/runtime_irq.h"
#include "runtime/core/runtime_yield.h"
#include "support/machine/bridge_machine.h"
#include "support/machine/dispatch_state.h"
#include "support/files/scratch_dir.h"

using kelvarune::g_machine;

namespace {

using namespace kelvarune;

// Three different stack tops, so the value in R13 tells whose stack is in use.
constexpr uint32_t kIrqSp = 0x03007FA0;
constexpr uint32_t kSvcSp = 0x03007FE0;
constexpr uint32_t kSysSp = 0x03007F00;

// What the BIOS vectors run: whatever the test puts here.
std::function<void()> g_irq_vector;
std::function<void()> g_swi_vector;
// Copies of g_cpu as the vector code found it. The tests check the entry through these, because by
// the time runtime_irq comes back the registers have been restored.
std::vector<ArmCpuState> g_seen;

// The dispatch rows name plain functions, so these two pass the call on to whichever callable the
// test put in last.
void irq_vector() { g_irq_vector(); }
void swi_vector() { g_swi_vector(); }

// 0x08 and 0x18 are the ARM exception vectors for SWI and IRQ, the addresses an entry leaves in
// R15.
const DispatchEntry kBiosRows[] = {{0x08, 0, 0, swi_vector}, {0x18, 0, 0, irq_vector}};

// A handler that looks, clobbers the scratch registers and returns as the BIOS does.
void look_and_return() {
    // Recorded before the clobbering below, so the copy shows what the entry left.
    g_seen.push_back(g_cpu);
    for (int r : {0, 1, 2, 3, 12}) g_cpu.r[r] = 0xDEAD0000u + static_cast<uint32_t>(r);
    // The entry puts the return address plus 4 in R14, so taking 4 off leads back to the
    // interrupted instruction.
    runtime_exception_return(g_cpu.r[14] - 4);
}

void fill_registers() {
    // Each register gets its own value, 0x1000 for R0 up to 0xF000 for R14, so a mix-up between
    // registers or banks shows. R15 is left for the test to set where it matters.
    for (int r = 0; r < 15; ++r) g_cpu.r[r] = 0x1000u * static_cast<uint32_t>(r + 1);
    g_cpu.r13_bank[bank_index(kModeIrq)] = kIrqSp;
    g_cpu.r13_bank[bank_index(kModeSupervisor)] = kSvcSp;
    g_cpu.r14_bank[bank_index(kModeSupervisor)] = 0x0800AAAA;
    g_cpu.spsr[bank_index(kModeSupervisor)] = 0x1F;
    for (int i = 0; i < 5; ++i) {
        g_cpu.user_r8_r12[i] = 0x800u + static_cast<uint32_t>(i);
        g_cpu.fiq_r8_r12[i] = 0xF800u + static_cast<uint32_t>(i);
    }
}

class ExceptionEntry : public ::testing::Test {
protected:
    void SetUp() override {
        kvtest::reset_dispatch_state();
        runtime_register_dispatch_tables(nullptr, 0, kBiosRows, 2);
        g_irq_vector = look_and_return;
        g_swi_vector = [] { g_seen.push_back(g_cpu); };
        g_seen.clear();
        // With VBlank enabled and pending, the IRQ log has a source to record, 0x0001. The tests
        // call runtime_irq themselves and do not wait for it to be taken.
        machine_.bus().io.write16(0x200, 0x0001);  // IE: VBlank
        machine_.bus().io.request_irq(0x0001);
    }

    // Tests here install hooks, tables and g_force_interp without putting them back, and leave
    // that to the resets in SetUp and here.
    void TearDown() override { kvtest::reset_dispatch_state(); }

    // Writes the CPSR directly, so no bank is switched. The live R13 has to be set to suit the
    // mode; R8-R12 keep the values from fill_registers even for FIQ.
    void enter_mode(uint32_t mode, uint32_t flags) {
        fill_registers();
        g_cpu.cpsr = mode | flags;
        if (mode == kModeSystem) g_cpu.r[13] = kSysSp;
        if (mode == kModeSupervisor) g_cpu.r[13] = kSvcSp;
        // 0x20 below the bank's own value, so that saving the live R13, 0x03007F80, can be told
        // from leaving the old kIrqSp in the slot.
        if (mode == kModeIrq) g_cpu.r[13] = kIrqSp - 0x20;
    }

    kvtest::BridgeMachine machine_;
};

// The interpreter's IRQ entry is an independent account of the same switch; it leaves the
// non-FIQ R8-R12 copy alone, which only matters when FIQ mode is left.
ArmCpuState interpreter_entry(const ArmCpuState& before, uint32_t ret) {
    armv4t::CPUState s;
    load_arm_cpu_into_interp(before, s);
    armv4t::Interpreter::enter_irq(s, ret);
    ArmCpuState after = before;
    store_interp_into_arm_cpu(s, after);
    return after;
}

TEST_F(ExceptionEntry, AnIrqFromSystemModeRunsOnTheIrqStackAndComesBackWhole) {
    enter_mode(kModeSystem, kCpsrN | kCpsrT | kCpsrF);
    // Two pending returns give the call stack a depth to preserve: the handler must leave it at 2
    // and the floor back at 0.
    runtime_call_push_return(0x08000111);
    runtime_call_push_return(0x08000221);
    const ArmCpuState before = g_cpu;
    const uint32_t ret = 0x08000302;
    const uint64_t entries = g_machine.irq.entries;
    runtime_irq(ret);
    ASSERT_EQ(g_seen.size(), 1u);
    const ArmCpuState& in = g_seen[0];
    const ArmCpuState expected = interpreter_entry(before, ret);
    EXPECT_EQ(std::vector<uint32_t>(in.r, in.r + 16), std::vector<uint32_t>(expected.r, expected.r + 16));
    EXPECT_EQ(in.cpsr, (before.cpsr & ~0xFFu) | 0x92u | kCpsrF);
    EXPECT_EQ(in.cpsr, expected.cpsr);
    EXPECT_EQ(in.spsr[2], before.cpsr);
    EXPECT_EQ(in.r13_bank[0], kSysSp);
    EXPECT_EQ(in.r14_bank[0], before.r[14]);
    EXPECT_EQ(in.r[13], kIrqSp);
    // ret + 4 although the interrupted code is Thumb; the offset does not depend on the state.
    EXPECT_EQ(in.r[14], ret + 4);
    EXPECT_EQ(in.r[15], 0x18u);
    // Back in System mode at ret, scratch registers restored although the handler clobbered them.
    EXPECT_EQ(g_cpu.cpsr, before.cpsr);
    EXPECT_EQ(g_cpu.r[15], ret);
    for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.r[r], before.r[r]) << "r" << r;
    EXPECT_EQ(g_machine.irq.entries, entries + 1);
    EXPECT_EQ(g_machine.irq.nest_depth, 0u);
    EXPECT_EQ(g_machine.irq.iret_depth, 0u);
    EXPECT_EQ(g_machine.calls.floor, 0u);
    EXPECT_EQ(g_machine.calls.depth, 2u);
}

// A handler that rewrote its return address (a test ROM's handler skips the wait loop it
// interrupted) returns elsewhere: the interrupted code is let go, so that it does not go on after
// its tick, and the slice loop goes on where the handler returned to. One that returns to the
// interrupted address leaves it alone.
TEST_F(ExceptionEntry, AHandlerThatReturnsElsewhereLetsTheInterruptedCodeGo) {
    constexpr uint32_t kRet = 0x080003DC;
    const struct {
        uint32_t skip;
        bool let_go;
    } cases[] = {{0, false}, {2, true}};
    for (const auto& c : cases) {
        enter_mode(kModeSystem, kCpsrT);
        // A copy for the lambda to take by value, because g_irq_vector keeps the lambda after this
        // pass of the loop.
        const uint32_t skip = c.skip;
        g_irq_vector = [skip] { runtime_exception_return(g_cpu.r[14] - 4 + skip); };
        machine_.bus().io.request_irq(0x0001);
        runtime_irq(kRet);
        EXPECT_EQ(g_cpu.r[15], kRet + c.skip) << c.skip;
        // With skip 0 the handler returns to kRet and nothing is let go; with 2 it returns to
        // 0x080003DE and the interrupted code must be dropped.
        EXPECT_EQ(g_machine.irq.detaching, c.let_go) << c.skip;
        g_cpu.r[15] = kRet;  // the interrupted wait loop stores its own address before its yield test
        EXPECT_EQ(runtime_should_yield() != 0, c.let_go) << c.skip;
        // Puts back the address the handler chose, which the store above has overwritten. With
        // nothing being let go, R15 stays as it is.
        finish_letting_go();
        EXPECT_EQ(g_cpu.r[15], kRet + c.skip) << c.skip;
    }
}

// Inside the handler the interrupted code's pending returns lie below the floor.
TEST_F(ExceptionEntry, TheHandlerRunsAboveAFloorAtTheCallDepth) {
    enter_mode(kModeSystem, 0);
    runtime_call_push_return(0x08000110);
    g_irq_vector = [] {
        EXPECT_EQ(g_machine.calls.floor, 1u);
        EXPECT_EQ(g_machine.irq.nest_depth, 1u);
        EXPECT_EQ(g_machine.irq.iret_depth, 0u);
        // This address is on top of the stack and would match, but it lies below the floor of 1.
        // Taking it here would use up the interrupted code's return from inside the handler; after
        // runtime_irq the same question is answered with 1.
        EXPECT_EQ(runtime_call_should_return(0x08000110), 0);
        look_and_return();
    };
    runtime_irq(0x08000200);
    EXPECT_EQ(g_machine.calls.floor, 0u);
    EXPECT_EQ(runtime_call_should_return(0x08000110), 1);
}

TEST_F(ExceptionEntry, AnIrqFromSupervisorModeBanksTheSupervisorRegisters) {
    enter_mode(kModeSupervisor, 0);
    const ArmCpuState before = g_cpu;
    runtime_irq(0x00000C50);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].r13_bank[3], kSvcSp);
    EXPECT_EQ(g_seen[0].r14_bank[3], before.r[14]);
    EXPECT_EQ(g_seen[0].spsr[2], before.cpsr);
    EXPECT_EQ(g_cpu.cpsr, before.cpsr);
    EXPECT_EQ(g_cpu.r[13], kSvcSp);
    EXPECT_EQ(g_cpu.r[14], before.r[14]);
    // The entry writes SPSR slot 2, so Supervisor's own saved status, 0x1F from fill_registers,
    // outlives the interrupt.
    EXPECT_EQ(g_cpu.spsr[3], before.spsr[3]);
}

TEST_F(ExceptionEntry, AnIrqFromFiqModeSwitchesR8ToR12) {
    enter_mode(kModeFiq, kCpsrF);
    // enter_mode loads no banks, so the live R8-R12 are made to match the FIQ set by hand, as they
    // would be with FIQ mode current.
    for (int i = 0; i < 5; ++i) g_cpu.r[8 + i] = g_cpu.fiq_r8_r12[i];
    const ArmCpuState before = g_cpu;
    runtime_irq(0x08000400);
    ASSERT_EQ(g_seen.size(), 1u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g_seen[0].r[8 + i], before.user_r8_r12[i]);
        EXPECT_EQ(g_seen[0].fiq_r8_r12[i], before.fiq_r8_r12[i]);
    }
    // An IRQ entry masks IRQs but leaves F as it was, so FIQs masked before stay masked.
    EXPECT_EQ(g_seen[0].cpsr & kCpsrF, kCpsrF);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g_cpu.r[8 + i], before.fiq_r8_r12[i]);
    EXPECT_EQ(g_cpu.cpsr, before.cpsr);
}

// The handler saves LR and SPSR, enables IRQs and is interrupted itself: the inner entry keeps
// R13, overwrites SPSR_irq and R14, and its return names depth 2.
TEST_F(ExceptionEntry, ANestedIrqInIrqModeKeepsTheStackAndOverwritesLrAndSpsr) {
    enter_mode(kModeSystem, 0);
    const ArmCpuState before = g_cpu;
    const uint64_t entries = g_machine.irq.entries;
    // Cleared so that the 2 expected below has to be reached in this test.
    g_machine.irq.max_depth = 0;
    g_irq_vector = [] {
        // One lambda serves both levels. The inner entry is known by its depth and just looks and
        // returns.
        if (g_machine.irq.nest_depth == 2) {
            look_and_return();
            return;
        }
        // R14 and SPSR_irq exist once for IRQ mode, and the inner entry writes its own values to
        // both. Without these copies the outer handler could not get back to 0x08000300.
        const uint32_t lr = g_cpu.r[14];
        const uint32_t spsr = g_cpu.spsr[2];
        g_cpu.r[13] -= 0x20;
        const uint32_t sp = g_cpu.r[13];
        g_cpu.cpsr &= ~kCpsrI;
        const uint32_t outer_cpsr = g_cpu.cpsr;
        g_cpu.r[0] = 0x5555;
        runtime_irq(0x08000500);
        const ArmCpuState& inner = g_seen.back();
        // The CPU is already in IRQ mode, so R13 is not reloaded from the bank and stays at
        // 0x03007F80, below what the outer handler has on the stack.
        EXPECT_EQ(inner.r[13], sp);
        EXPECT_EQ(inner.spsr[2], outer_cpsr);
        EXPECT_EQ(inner.r[14], 0x08000504u);
        EXPECT_EQ(g_cpu.cpsr, outer_cpsr);
        EXPECT_EQ(g_cpu.r[15], 0x08000500u);
        // The inner handler overwrote R0 with 0xDEAD0000; the nested runtime_irq has to restore
        // the outer handler's value just as it does for ordinary code.
        EXPECT_EQ(g_cpu.r[0], 0x5555u);
        EXPECT_EQ(g_machine.irq.nest_depth, 1u);
        EXPECT_EQ(g_machine.irq.iret_depth, 0u);
        // IRQs are masked again before SPSR and R14 are put back, since another entry after that
        // would overwrite them once more.
        g_cpu.cpsr |= kCpsrI;
        g_cpu.r[13] += 0x20;
        g_cpu.spsr[2] = spsr;
        g_cpu.r[14] = lr;
        runtime_exception_return(g_cpu.r[14] - 4);
    };
    runtime_irq(0x08000300);
    EXPECT_EQ(g_machine.irq.entries, entries + 2);
    EXPECT_EQ(g_machine.irq.max_depth, 2u);
    EXPECT_EQ(g_machine.irq.nest_depth, 0u);
    EXPECT_EQ(g_cpu.cpsr, before.cpsr);
    EXPECT_EQ(g_cpu.r[13], kSysSp);
    EXPECT_EQ(g_cpu.r[15], 0x08000300u);
}

// The loop resumes from R15 after each step, so a handler that stops part way goes on.
TEST_F(ExceptionEntry, TheHandlerRunsStepByStepUntilItReturns) {
    static int steps;
    steps = 0;
    // Static because the table is registered by pointer and TearDown runs after the test body,
    // when a local array would be gone.
    static const DispatchEntry rows[] = {{0x18, 0, 0, irq_vector}, {0x1C, 0, 0, [] { look_and_return(); }}};
    runtime_register_dispatch_tables(nullptr, 0, rows, 2);
    g_irq_vector = [] {
        ++steps;
        // Ends the step without an exception return, so the loop has to go on by dispatching 0x1C,
        // where the second row returns.
        g_cpu.r[15] = 0x1C;
    };
    enter_mode(kModeSystem, 0);
    runtime_irq(0x08000600);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_cpu.r[15], 0x08000600u);
}

TEST_F(ExceptionEntry, ForcedInterpretationRunsTheHandlerInTheInterpreter) {
    static std::vector<uint32_t> interpreted;
    interpreted.clear();
    g_force_interp = true;
    // thumb is 0 because the entry clears T. With a max of 1 the interpreter hands control back
    // after each instruction, so the loop can notice the return as soon as it is made.
    g_runtime_interpret_fallback = [](uint32_t pc, int thumb, uint32_t, uint64_t max) {
        interpreted.push_back(pc);
        EXPECT_EQ(thumb, 0);
        EXPECT_EQ(max, 1u);
        look_and_return();
        return 1;
    };
    enter_mode(kModeSystem, 0);
    runtime_irq(0x08000700);
    EXPECT_EQ(interpreted, std::vector<uint32_t>{0x18});
    EXPECT_TRUE(g_seen.size() == 1u && g_seen[0].r[15] == 0x18u);
    EXPECT_EQ(g_cpu.r[15], 0x08000700u);
}

// Going on would run the interrupted code in IRQ mode on the handler's stack, so the run ends
// with its own exit code once the stop hook (the session's save flush) has run.
TEST_F(ExceptionEntry, AHandlerThatNeverReturnsStopsTheRunWithItsExitCode) {
    // The threadsafe style runs the test binary again for the child process, so the set-up before
    // EXPECT_EXIT is repeated there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // R15 stays at 0x18, so the loop dispatches the same vector again and again until it reaches
    // its limit.
    g_irq_vector = [] {};
    enter_mode(kModeSystem, 0);
    runtime_set_run_stop_hook([] { std::fprintf(stderr, "stop hook ran\n"); });
    EXPECT_EXIT(runtime_irq(0x08000800), testing::ExitedWithCode(kExitIrqHandlerAbandoned),
                "runtime_irq: handler at depth 1 did not iret after 4000000 dispatches \\(R15=0x00000018, "
                "cpsr=0x00000092\\) .* abandoning\n(.|\n)*stopping with exit code 3\nstop hook ran\n");
    // The exit happens in the child process; in this one the hook is still installed and has to be
    // taken out.
    runtime_set_run_stop_hook({});
    EXPECT_EQ(kExitIrqHandlerAbandoned, 3) << "the exit code the README documents";
}

// A halted CPU inside the handler sleeps until IE & IF, IRQs masked or not: guest time passes and
// no step counts toward the limit.
TEST_F(ExceptionEntry, AHandlerThatHaltsSleepsUntilAnEnabledInterruptIsRaised) {
    static gba::GbaBus* bus;
    static int calls;
    bus = &machine_.bus();
    calls = 0;
    g_irq_vector = [] {
        // The first call halts with R15 still at the vector, so after the wake-up the same
        // function is called again and takes the other branch.
        if (calls++ == 0) {
            bus->io.write16(0x202, 0x0001);  // acknowledge VBlank
            bus->io.write16(0x200, 0x0008);  // IE: timer 0
            // The low half reloads timer 0 with 0xFF00, and 0xC0 in the high half starts it with
            // its interrupt on and no prescaler. It overflows after 0x10000 - 0xFF00 = 256 cycles.
            bus->io.write32(0x100, 0x00C0FF00);
            bus->io.halted = true;
            return;
        }
        EXPECT_FALSE(bus->io.halted);
        EXPECT_NE(bus->io.if_reg() & 0x0008, 0) << "woken by timer 0's flag";
        look_and_return();
    };
    enter_mode(kModeSystem, 0);
    const uint64_t before = g_runtime_cycles;
    runtime_irq(0x08000800);
    EXPECT_EQ(calls, 2);
    EXPECT_GE(g_runtime_cycles - before, 256u) << "the timer needed 256 cycles to overflow";
    EXPECT_EQ(g_cpu.r[15], 0x08000800u);
    EXPECT_EQ(g_machine.irq.nest_depth, 0u);
}

TEST_F(ExceptionEntry, EveryEntryIsLogged) {
    enter_mode(kModeSystem, kCpsrZ);
    g_machine.timing.irq_from_halt = 1;
    g_runtime_cycles = 123456;
    const uint32_t count = runtime_irq_log_count();
    runtime_irq(0x08000902);
    // The log holds at most 131072 rows, so the count stops growing once it is full.
    ASSERT_EQ(runtime_irq_log_count(), std::min<uint32_t>(count + 1, 131072));
    RuntimeIrqLogEntry row{};
    ASSERT_EQ(runtime_irq_log_copy_recent(&row, 1), 1u);
    EXPECT_EQ(row.cycles, 123456u);
    EXPECT_EQ(row.source, 0x0001u);
    EXPECT_EQ(row.ret, 0x08000902u);
    EXPECT_EQ(row.cpsr, kModeSystem | kCpsrZ);
    EXPECT_EQ(row.from_halt, 1u);
    EXPECT_EQ(runtime_irq_log_copy_recent(nullptr, 1), 0u);
    EXPECT_EQ(runtime_irq_log_copy_recent(&row, 0), 0u);

    kvtest::ScratchDir dir;
    EXPECT_EQ(runtime_irq_log_save_file(nullptr), 0u);
    // The directory does not exist, so the file cannot be opened and no rows are reported as
    // written.
    EXPECT_EQ(runtime_irq_log_save_file(dir.file("missing/irq.csv").c_str()), 0u);
    ASSERT_EQ(runtime_irq_log_save_file(dir.file("irq.csv").c_str()), runtime_irq_log_count());
    const std::string csv = dir.read("irq.csv");
    // rfind with position 0 can only match at the start, so this checks that the file begins with
    // the header.
    EXPECT_EQ(csv.rfind("seq,cycles,src,ret,cpsr,from_halt\n", 0), 0u);
    // Rows are numbered from 0, so the last one carries the count less one. The CPSR, System mode
    // with Z, is written as 0x4000001f.
    const std::string last =
        std::to_string(runtime_irq_log_count() - 1) + ",123456,0x0001,0x08000902,0x4000001f,1\n";
    EXPECT_EQ(csv.substr(csv.size() - last.size()), last);
}

// ---- SWI ----------------------------------------------------------------------------------

TEST_F(ExceptionEntry, AnSwiAnsweredByTheHighLevelBiosCostsOneFetch) {
    static std::vector<uint32_t> numbers;
    numbers.clear();
    // A nonzero result says that the call has been answered, so no exception entry follows.
    g_bios_hle_hook = [](uint32_t n) {
        numbers.push_back(n);
        return 1;
    };
    enter_mode(kModeSystem, kCpsrT | kCpsrC);
    g_cpu.r[15] = 0x08000102;  // after the SWI at 0x08000100
    const ArmCpuState before = g_cpu;
    const uint64_t cycles = g_runtime_cycles;
    EXPECT_EQ(runtime_swi(0x0B), 0u);
    EXPECT_EQ(numbers, std::vector<uint32_t>{0x0B});
    // One sequential 16-bit fetch: its waits in region 8, the top byte of R15, plus one cycle.
    // seq16 is used because T is set.
    EXPECT_EQ(g_runtime_cycles - cycles, g_runtime_waits.seq16[8] + 1u);
    EXPECT_EQ(g_cpu.cpsr, before.cpsr);
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(ExceptionEntry, AnSwiNotAnsweredEntersSupervisorModeAtTheVector) {
    g_bios_hle_hook = [](uint32_t) { return 0; };
    static uint64_t cycles_at_vector;
    g_swi_vector = [] {
        // Read inside the vector, so the difference below covers the entry alone and not what the
        // handler costs.
        cycles_at_vector = g_runtime_cycles;
        g_seen.push_back(g_cpu);
    };
    enter_mode(kModeSystem, kCpsrT | kCpsrF);
    g_cpu.r[15] = 0x08000102;
    const ArmCpuState before = g_cpu;
    const uint64_t cycles = g_runtime_cycles;
    runtime_swi(0x0B);
    ASSERT_EQ(g_seen.size(), 1u);
    const ArmCpuState& in = g_seen[0];
    EXPECT_EQ(in.cpsr, (before.cpsr & ~0xFFu) | 0x93u | kCpsrF);
    EXPECT_EQ(in.spsr[3], before.cpsr);
    // R15 is already past the SWI, so it goes into R14 as it stands, with no 4 added as an IRQ
    // entry does.
    EXPECT_EQ(in.r[14], 0x08000102u);
    EXPECT_EQ(in.r[13], kSvcSp);
    EXPECT_EQ(in.r13_bank[0], kSysSp);
    EXPECT_EQ(in.r14_bank[0], before.r[14]);
    EXPECT_EQ(in.r[15], 0x08u);
    // Two cycles more than for an answered call, charged before the handler starts.
    EXPECT_EQ(cycles_at_vector - cycles, g_runtime_waits.seq16[8] + 3u);
}

TEST_F(ExceptionEntry, AnArmSwiTakesItsNumberFromBits16To23) {
    static uint32_t number;
    g_bios_hle_hook = [](uint32_t n) {
        number = n;
        return 1;
    };
    enter_mode(kModeSystem, 0);
    g_cpu.r[15] = 0x03000104;  // IWRAM, no wait states
    const uint64_t cycles = g_runtime_cycles;
    // T is clear, so the argument is the ARM comment field and 0x060000 >> 16 gives 6. In Thumb
    // state the number is passed as it is, like the 0x0B above.
    runtime_swi(0x060000);
    EXPECT_EQ(number, 6u);
    EXPECT_EQ(g_runtime_cycles - cycles, g_runtime_waits.seq32[3] + 1u);
}

TEST_F(ExceptionEntry, AnSwiInSupervisorModeMovesNoRegisters) {
    enter_mode(kModeSupervisor, kCpsrV);
    g_cpu.r[15] = 0x00000200;
    const ArmCpuState before = g_cpu;
    runtime_swi(0x05);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].r[13], kSvcSp);
    // R14 and SPSR_svc are overwritten even though the mode stays, so Supervisor code that makes
    // an SWI must have saved its own first.
    EXPECT_EQ(g_seen[0].spsr[3], before.cpsr);
    EXPECT_EQ(g_seen[0].r[14], 0x00000200u);
    EXPECT_EQ(g_seen[0].r13_bank[3], before.r13_bank[3]);
}

TEST_F(ExceptionEntry, AnSwiInIrqModeBanksTheIrqRegisters) {
    enter_mode(kModeIrq, kCpsrI);
    g_cpu.r[15] = 0x08000204;
    const ArmCpuState before = g_cpu;
    runtime_swi(0x050000);
    ASSERT_EQ(g_seen.size(), 1u);
    // enter_mode put the live R13 at 0x03007F80 and left kIrqSp in the slot, so a match proves
    // that the entry saved it.
    EXPECT_EQ(g_seen[0].r13_bank[2], before.r[13]);
    EXPECT_EQ(g_seen[0].r14_bank[2], before.r[14]);
    EXPECT_EQ(g_seen[0].r[13], kSvcSp);
    EXPECT_EQ(g_seen[0].spsr[3], before.cpsr);
}

TEST_F(ExceptionEntry, WithoutKelvaruneSwiLogTheSwiLogWritesNothing) {
    enter_mode(kModeSystem, 0);
    g_cpu.r[15] = 0x08000204;
    // An SWI really is made first, so the 0 rows below do not come from having had nothing to log.
    // Not even a file with only a header may appear.
    runtime_swi(0x050000);
    kvtest::ScratchDir dir;
    EXPECT_EQ(runtime_swi_log_save_file(dir.file("swi.csv").c_str()), 0u);
    EXPECT_FALSE(dir.exists("swi.csv"));
}

}  // namespace
