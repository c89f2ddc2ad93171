// The interpreter bridge's stop rules, each on a small routine of the guest program
// bridge_stops entered in the situation it stands for; the dispatch miss in front of it; the
// forced single step; and their hard stops.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/hang_dump.h"
#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/core/dispatch/dispatch_miss.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/core/dispatch/miss_bridge.h"
#include "runtime/selfheal/miss_report.h"
#include "runtime/runtime_arm.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/dispatch/runtime_dispatch.h"
#include "runtime/diagnostics/runtime_fingerprint.h"
#include "runtime/core/runtime_trace.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/diagnostics/symbol_lookup.h"
#include "support/machine/bridge_machine.h"
#include "support/session/guest_symbols.h"
#include "support/files/paths.h"
#include "support/session/run_program.h"
#include "support/files/scratch_dir.h"

using kelvarune::g_machine;

namespace {

using kelvarune::kCpsrT;

constexpr uint32_t kThumbSystem = kelvarune::kModeSystem | kCpsrT;
constexpr uint32_t kCaller = 0x08100000;  // stands for a translated caller's return address

// Fills the function field of each table row. The bridge has to stop at a translated address and
// leave the call to whoever entered it, so running this fails the test.
void never_called() { ADD_FAILURE() << "the bridge only asks whether translated code exists"; }

// Loads bridge_stops and starts each test in Thumb state and System mode, with no translated code
// and no BIOS hook. A test then sets R14, the call-return stack and the translated labels, which
// together decide the stop rule that applies, runs the bridge, and reads the result from g_cpu and
// g_machine.
class InterpBridge : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sym_.ok()) << "guest program bridge_stops is not built";
        machine_.load(kvtest::read_bytes(kvtest::guest("bridge_stops")));
        kelvarune::self_heal_reset();
        // The registrations and hooks are process-wide, so what an earlier test set is cleared
        // here before the test adds its own.
        runtime_register_native_ram_templates(nullptr, 0, nullptr, 0);
        translate({});
        g_bios_hle_hook = nullptr;
        g_cpu.cpsr = kThumbSystem;
        g_cpu.r[13] = 0x03007F00;
        kelvarune::runtime_set_insn_trace(false);
    }
    // The rows live in the fixture, so the registration is taken back before they are destroyed.
    void TearDown() override { runtime_register_dispatch_tables(nullptr, 0, nullptr, 0); }

    // Registers the labels as translated Thumb function entries.
    void translate(const std::vector<std::string>& labels) {
        rows_.clear();
        for (const std::string& label : labels) rows_.push_back({sym_[label], 1, 0, never_called});
        // The labels may come in any order; the table is handed over by ascending address.
        std::sort(rows_.begin(), rows_.end(),
                  [](const DispatchEntry& a, const DispatchEntry& b) { return a.addr < b.addr; });
        runtime_register_dispatch_tables(rows_.data(), static_cast<uint32_t>(rows_.size()), nullptr, 0);
    }

    // Puts an ARM word into a BIOS image of zeroes and maps it.
    void bios_word(uint32_t offset, uint32_t word) {
        // The image is kept between calls, so a second word joins the first.
        bios_.resize(0x4000);
        // Little-endian: 0xE12FFF1E is stored as 1E FF 2F E1.
        for (int i = 0; i < 4; ++i) bios_[offset + i] = static_cast<uint8_t>(word >> (8 * i));
        // This loads the whole machine again, so the tests call it before they set registers.
        machine_.load(kvtest::read_bytes(kvtest::guest("bridge_stops")), bios_);
    }

    // The last entry is the innermost frame: {0x08200000, kCaller} means that the code about to be
    // bridged returns to kCaller, and its caller to 0x08200000.
    static void stack(const std::vector<uint32_t>& returns) {
        runtime_call_stack_restore(returns.data(), static_cast<uint32_t>(returns.size()));
    }

    static std::vector<uint32_t> stack() {
        return std::vector<uint32_t>(runtime_call_stack_data(), runtime_call_stack_data() + runtime_call_stack_depth());
    }

    // With both defaults there is no explicit stop and no budget, so the bridge ends by its own
    // rules. It returns 1 for a normal end and 0 when the budget is spent. The entry is taken as
    // Thumb; ARM routines call runtime_bridge_interpret directly.
    int bridge(const std::string& label, uint32_t stop_pc = 0, uint64_t max_insns = 0) {
        return runtime_bridge_interpret(sym_[label], 1, stop_pc, max_insns);
    }

    kvtest::BridgeMachine machine_;
    kvtest::GuestSymbols sym_{"bridge_stops"};
    std::vector<DispatchEntry> rows_;
    std::vector<uint8_t> bios_;
};

TEST_F(InterpBridge, StopsAtThePendingReturnAndConsumesIt) {
    stack({0x08200000, kCaller});
    // Bit 0 marks a return to Thumb state. The pending entry and the final R15 are compared
    // without it.
    g_cpu.r[14] = kCaller | 1;
    EXPECT_EQ(bridge("bs_leaf"), 1);
    EXPECT_EQ(g_cpu.r[15], kCaller);
    EXPECT_EQ(g_cpu.r[0], 3u);
    EXPECT_EQ(stack(), std::vector<uint32_t>{0x08200000});
    EXPECT_EQ(kelvarune::g_machine.bridge.interp_insns, 3u);
    EXPECT_TRUE(kelvarune::g_machine.misses.empty()) << "only a top-level bridge records its entry";
}

TEST_F(InterpBridge, AReturnPastItsFrameStopsInTheOuterFrame) {
    stack({0x08300000, 0x08200000, kCaller});
    g_cpu.r[14] = kCaller | 1;
    // The routine leaves through this address instead of LR. It matches the second entry from the
    // top, so the bridge drops kCaller together with the match and one of the three entries is
    // left.
    g_cpu.r[1] = 0x08200001;  // the caller's caller
    EXPECT_EQ(bridge("bs_skip_frame"), 1);
    EXPECT_EQ(g_cpu.r[15], 0x08200000u);
    EXPECT_EQ(stack(), std::vector<uint32_t>{0x08300000}) << "that frame's pending return is consumed";
}

TEST_F(InterpBridge, ReturnsOfCallsItFollowedAreNotFrameExits) {
    // The outer frame waits at the same call site that the bridged recursion returns through.
    const uint32_t ret = sym_["bs_recurse_ret"];
    stack({ret, kCaller});
    // Both the inner return and the outer pending entry hold ret. A bridge that matched addresses
    // alone would stop at the inner return, before R1 reaches 1, and would consume an entry that
    // belongs to the outer frame. It has to tell the returns of calls it followed from the exit of
    // its own frame.
    g_cpu.r[14] = kCaller | 1;
    g_cpu.r[0] = 2;
    g_cpu.r[1] = 0;
    EXPECT_EQ(bridge("bs_recurse"), 1);
    EXPECT_EQ(g_cpu.r[15], kCaller);
    EXPECT_EQ(g_cpu.r[1], 1u) << "the inner call returned into the bridged code, which went on";
    EXPECT_EQ(stack(), std::vector<uint32_t>{ret});

    // The same rule for a plain call: the helper's return ends nothing, and of the three entries
    // just kCaller is consumed.
    stack({0x08300000, 0x08200000, kCaller});
    g_cpu.r[14] = kCaller | 1;
    EXPECT_EQ(bridge("bs_calls_helper"), 1);
    EXPECT_EQ(g_cpu.r[15], kCaller);
    EXPECT_EQ(g_cpu.r[0], 13u);
    EXPECT_EQ(stack(), (std::vector<uint32_t>{0x08300000, 0x08200000}));
}

TEST_F(InterpBridge, AtTopLevelStopsAtTheFirstTranslatedAddress) {
    // With no pending return on the stack the bridge is at top level, where reaching a registered
    // address is enough to stop it.
    translate({"bs_translated"});
    g_cpu.r[14] = kCaller | 1;
    EXPECT_EQ(bridge("bs_to_translated"), 1);
    EXPECT_EQ(g_cpu.r[15], sym_["bs_translated"]);
    EXPECT_EQ(g_cpu.r[0], 5u);
    EXPECT_TRUE(stack().empty());
    // Counted before the lookup below, because operator[] would itself insert an empty record for
    // a missing key.
    ASSERT_EQ(kelvarune::g_machine.misses.count(sym_["bs_to_translated"]), 1u);
    const kelvarune::MissRec& rec = kelvarune::g_machine.misses[sym_["bs_to_translated"]];
    EXPECT_TRUE(rec.top_level_logged);
    EXPECT_EQ(rec.count, 0u) << "a bridge is not a dispatch miss";
}

TEST_F(InterpBridge, AtTopLevelStopsAtLrAndNotOnALoopBackToItsStart) {
    // The routine's own entry is registered as translated, yet the loop must be able to branch
    // back to it. Stopping there would end the run after one pass, with R0 at 1 instead of 3.
    translate({"bs_loop"});
    g_cpu.r[14] = kCaller | 1;
    g_cpu.r[0] = 0;
    EXPECT_EQ(bridge("bs_loop"), 1);
    EXPECT_EQ(g_cpu.r[15], kCaller);
    EXPECT_EQ(g_cpu.r[0], 3u);
    // Three passes of three instructions and the return: 3 * 3 + 1 = 10.
    EXPECT_EQ(kelvarune::g_machine.bridge.interp_insns, 10u);

    // The same stop at LR in ARM state: the T bit is clear in CPSR, bit 0 is clear in LR, and the
    // bridge is told that the entry is not Thumb.
    g_cpu.cpsr = kelvarune::kModeSystem;
    g_cpu.r[14] = kCaller;
    EXPECT_EQ(runtime_bridge_interpret(sym_["bs_arm"], 0, 0, 0), 1);
    EXPECT_EQ(g_cpu.r[15], kCaller);
    EXPECT_EQ(g_cpu.r[0], 7u);
}

TEST_F(InterpBridge, WithAPendingReturnHandsOverAtTheFirstTransferIntoTranslatedCode) {
    // A pending return does not keep the bridge from stopping early: it still gives way to
    // translated code as soon as a branch reaches some. The two cases differ in the kind of
    // branch, and so in the instructions run before it.
    translate({"bs_translated"});
    const struct {
        const char* label;
        uint64_t interpreted;
    } cases[] = {{"bs_to_translated", 2}, {"bs_jump_via_reg", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The counter adds up over bridges, so each case starts it from zero.
        kelvarune::g_machine.bridge.interp_insns = 0;
        stack({0x08200000, kCaller});
        g_cpu.r[14] = kCaller | 1;
        EXPECT_EQ(bridge(c.label), 1);
        EXPECT_EQ(g_cpu.r[15], sym_["bs_translated"]) << "a forward transfer hands over as a loop does";
        EXPECT_EQ(g_cpu.r[0], 5u);
        EXPECT_EQ(kelvarune::g_machine.bridge.interp_insns, c.interpreted);
        // The frame has not returned yet. Translated code goes on in it and will need the entry
        // for kCaller when it returns, so the bridge may not pop it here.
        EXPECT_EQ(stack(), (std::vector<uint32_t>{0x08200000, kCaller})) << "the return stays pending";
    }
}

TEST_F(InterpBridge, InsideAnInterruptHandlerIgnoresThePendingReturn) {
    translate({"bs_translated"});
    // The pending entry is exactly where bs_leaf returns to, so outside a handler the bridge would
    // stop there and consume it. With a nesting depth of 1 it runs on through bs_irq_tail, which
    // leaves 9 in R2, and stops at the translated address.
    stack({sym_["bs_irq_tail"]});
    g_cpu.r[14] = sym_["bs_irq_tail"] | 1;
    g_machine.irq.nest_depth = 1;
    EXPECT_EQ(bridge("bs_leaf"), 1);
    // The depth lives in the global machine, so it is put back at once, before the checks.
    g_machine.irq.nest_depth = 0;
    EXPECT_EQ(g_cpu.r[15], sym_["bs_translated"]);
    EXPECT_EQ(g_cpu.r[2], 9u);
    EXPECT_EQ(stack(), std::vector<uint32_t>{sym_["bs_irq_tail"]}) << "the handler's stack is left alone";
}

TEST_F(InterpBridge, ExplicitStopAndInstructionBudget) {
    g_cpu.r[14] = kCaller | 1;
    // The stop address may carry the Thumb bit: bs_leaf + 3 means the instruction at bs_leaf + 2,
    // so one instruction runs.
    EXPECT_EQ(bridge("bs_leaf", sym_["bs_leaf"] + 3), 1);
    EXPECT_EQ(g_cpu.r[15], sym_["bs_leaf"] + 2);
    EXPECT_EQ(g_cpu.r[0], 1u);
    EXPECT_EQ(kelvarune::g_machine.bridge.interp_insns, 1u);

    const uint64_t cycles = g_runtime_cycles;
    // The routine branches to itself, so nothing but the budget can end this. The bridge gives up
    // on the step that goes over the budget: with 10 allowed, 11 branches run.
    EXPECT_EQ(bridge("bs_spin", 0, 10), 0);
    EXPECT_EQ(g_cpu.r[15], sym_["bs_spin"]);
    // Instructions are added to the counter at a normal end, so it still holds the 1 from the
    // bridge above.
    EXPECT_EQ(kelvarune::g_machine.bridge.interp_insns, 1u) << "an exhausted budget is not a normal end";
    // At three cycles or more for a taken branch, 11 of them take at least 33, which is what the
    // bound asks for. Time passes even though the instructions were not counted.
    EXPECT_GT(g_runtime_cycles, cycles + 11 * 3 - 1) << "11 taken branches were ticked";
}

TEST_F(InterpBridge, ASwiIsEnteredWithR15PastIt) {
    // The hook is a plain function pointer, so the lambda cannot capture; what it saw comes out
    // through static variables.
    static uint32_t r15_at_swi = 0;
    static uint32_t number = 0;
    g_bios_hle_hook = [](uint32_t n) {
        r15_at_swi = g_cpu.r[15];
        number = n;
        g_cpu.r[0] = 42;
        return 1;
    };
    g_cpu.r[14] = kCaller | 1;
    EXPECT_EQ(bridge("bs_swi"), 1);
    // The SWI is the routine's second instruction, at offset 2, so R15 already points past it, at
    // offset 4, when the hook runs.
    EXPECT_EQ(r15_at_swi, sym_["bs_swi"] + 4);
    EXPECT_EQ(number, 6u);
    // The hook's 42 and then one more from the code after the SWI: the bridge went on with the
    // registers as the hook left them.
    EXPECT_EQ(g_cpu.r[0], 43u);
    EXPECT_EQ(g_cpu.r[15], kCaller);
}

TEST_F(InterpBridge, FingerprintsEveryBridgedInstruction) {
    runtime_fp_reset();
    kelvarune::runtime_set_insn_trace(true);
    g_cpu.r[14] = kCaller | 1;
    bridge("bs_leaf");
    // Tracing is process-wide and also changes how the bridge steps, so it goes off before
    // anything is checked.
    kelvarune::runtime_set_insn_trace(false);
    EXPECT_EQ(runtime_fp_count(), 3u);
}

TEST_F(InterpBridge, AnExceptionReturnEndsTheInterruptHandler) {
    g_cpu.cpsr = kelvarune::kModeIrq | kelvarune::kCpsrI;
    // The exception return takes CPSR from the SPSR of the current mode, so the IRQ bank has to
    // hold the state to go back to.
    g_cpu.spsr[kelvarune::bank_index(kelvarune::kModeIrq)] = kThumbSystem;
    g_cpu.r13_bank[0] = 0x03007F00;
    // The return goes to R14 minus 4, the usual IRQ convention, which makes bs_leaf the target.
    g_cpu.r[14] = sym_["bs_leaf"] + 4;
    g_machine.irq.nest_depth = 1;
    g_machine.irq.iret_depth = 0;
    translate({"bs_leaf"});
    EXPECT_EQ(runtime_bridge_interpret(sym_["bs_irq_return"], 0, 0, 0), 1);
    // The bridge notes the nesting depth at which the handler returned: 1 here, and 2 in the
    // forced-step test that nests deeper.
    EXPECT_EQ(g_machine.irq.iret_depth, 1u);
    EXPECT_EQ(g_cpu.cpsr, kThumbSystem);
    EXPECT_EQ(g_cpu.r[15], sym_["bs_leaf"]);
    g_machine.irq.nest_depth = 0;
}

// Straight-line code runs as one stretch of steps, unless instructions are traced, which makes
// the bridge step them one by one: both stop at the same instruction and cycle, with the same
// registers and memory.
TEST_F(InterpBridge, AStraightStretchStopsWhereSingleStepsStop) {
    const uint32_t start = sym_["bs_straight"];
    constexpr uint32_t kStored = 0x03000100;
    // The expected values follow from two-byte instructions. A stop at start + 8 is met after four
    // of them, before the store, so memory still holds 0. A budget of 5 ends after the sixth, at
    // start + 12, with 4 stored; as that is not a normal end, the instruction counter stays at 0.
    const struct {
        const char* name;
        std::vector<std::string> translated;
        uint32_t stop_pc;
        uint64_t budget;
        int result;
        uint32_t r15, r0, stored;
        uint64_t insns;
    } cases[] = {
        {"falls into translated code", {"bs_straight_tail"}, 0, 0, 1, sym_["bs_straight_tail"], 5, 4, 7},
        {"reaches an explicit stop", {}, start + 8 + 1, 0, 1, start + 8, 4, 0, 4},
        {"spends an explicit budget", {}, 0, 5, 0, start + 12, 4, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        translate(c.translated);
        uint64_t cycles[2] = {};
        // The first pass runs untraced as one stretch, the second traced step by step. Both are
        // held to the same expected values, and their cycle counts to each other.
        for (int traced = 0; traced < 2; ++traced) {
            kelvarune::runtime_set_insn_trace(traced != 0);
            // Memory and registers go back to their starting values, or the traced pass could
            // succeed on what the first one stored.
            bus_write_u32(kStored, 0);
            g_cpu.r[0] = 0;
            g_cpu.r[14] = kCaller | 1;
            kelvarune::g_machine.bridge.interp_insns = 0;
            const uint64_t before = g_runtime_cycles;
            EXPECT_EQ(bridge("bs_straight", c.stop_pc, c.budget), c.result);
            cycles[traced] = g_runtime_cycles - before;
            kelvarune::runtime_set_insn_trace(false);
            EXPECT_EQ(g_cpu.r[15], c.r15);
            EXPECT_EQ(g_cpu.r[0], c.r0);
            EXPECT_EQ(bus_read_u32(kStored), c.stored);
            EXPECT_EQ(kelvarune::g_machine.bridge.interp_insns, c.insns);
        }
        EXPECT_EQ(cycles[0], cycles[1]);
        // Keeps the comparison above from passing just because neither pass ticked anything.
        EXPECT_GT(cycles[0], 0u);
    }
}

// A handler's bridge runs its loop, its return and the code it returns into as one stretch, up to
// the translated code they reach: where single steps, taken while instructions are traced, stop.
TEST_F(InterpBridge, AHandlersStretchRunsThroughItsTransfersToTranslatedCode) {
    translate({"bs_translated"});
    uint64_t cycles[2] = {}, insns[2] = {};
    for (int traced = 0; traced < 2; ++traced) {
        kelvarune::runtime_set_insn_trace(traced != 0);
        g_cpu.r[0] = 0;
        g_cpu.r[2] = 0;
        // The loop returns into the code after the interrupt, which is not translated either.
        // Inside a handler that return ends nothing, so the stretch runs on to bs_translated.
        g_cpu.r[14] = sym_["bs_irq_tail"] | 1;
        g_machine.irq.nest_depth = 1;
        kelvarune::g_machine.bridge.interp_insns = 0;
        const uint64_t before = g_runtime_cycles;
        EXPECT_EQ(bridge("bs_loop"), 1);
        // Reset within the loop, so that each pass enters at a depth of exactly 1 and no later
        // test starts inside a handler.
        g_machine.irq.nest_depth = 0;
        kelvarune::runtime_set_insn_trace(false);
        cycles[traced] = g_runtime_cycles - before;
        insns[traced] = kelvarune::g_machine.bridge.interp_insns;
        EXPECT_EQ(g_cpu.r[15], sym_["bs_translated"]);
        EXPECT_EQ(g_cpu.r[0], 3u);
        EXPECT_EQ(g_cpu.r[2], 9u);
    }
    EXPECT_EQ(cycles[0], cycles[1]);
    EXPECT_EQ(insns[0], insns[1]);
    EXPECT_EQ(insns[0], 12u) << "three passes of the loop, its return and two instructions after it";
}

// As translated code's: the devices are brought up to date first and the read is recorded.
TEST_F(InterpBridge, BridgedAccessesGoThroughTheBusBridge) {
    g_cpu.r[14] = kCaller | 1;
    // Cleared first, so that the address found afterwards can come from this bridge alone.
    g_machine.last_mmio_read.addr = 0;
    EXPECT_EQ(bridge("bs_read_vcount"), 1);
    EXPECT_EQ(g_machine.last_mmio_read.addr, 0x04000006u) << "the VCOUNT read went through the bus bridge";
}

// ---- dispatch miss ---------------------------------------------------------------------

class DispatchMiss : public InterpBridge {
protected:
    // Returns what the miss wrote to stderr. Bit 0 of the address says that the target is Thumb,
    // and LR gives the bridge a place to stop when no return is pending.
    std::string miss(const std::string& label, uint32_t lr = kCaller | 1) {
        g_cpu.r[14] = lr;
        testing::internal::CaptureStderr();
        runtime_dispatch_miss(sym_[label] | 1);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(DispatchMiss, RecordsEveryMissAndGivesTheNoticeOnce) {
    EXPECT_EQ(miss("bs_leaf"),
              "self_heal: NOT_STATIC; missing static coverage detected; interpreter bridge active, recording a TOML "
              "proposal. Set KELVARUNE_SELFHEAL_VERBOSE=1 for per-PC diagnostics.\n");
    EXPECT_EQ(g_cpu.r[15], kCaller) << "the bridge ran to LR";
    EXPECT_EQ(miss("bs_leaf"), "");
    // The notice is given once for the whole run, not once per address: a miss somewhere new is
    // silent too.
    EXPECT_EQ(miss("bs_to_translated"), "");
    const kelvarune::MissRec& rec = kelvarune::g_machine.misses[sym_["bs_leaf"]];
    EXPECT_EQ(rec.count, 2u);
    EXPECT_EQ(rec.thumb, 1u);
    EXPECT_EQ(kelvarune::g_machine.misses.size(), 2u);
    // Nothing is registered as translated here, so bs_to_translated runs all the way to LR in 4
    // instructions. With its target registered, the bridge stops after 2.
    EXPECT_EQ(kelvarune::g_machine.bridge.interp_insns, 3u + 3u + 4u);

    // An address without bit 0 is an ARM target, and the record keeps that.
    g_cpu.cpsr = kelvarune::kModeSystem;
    g_cpu.r[14] = kCaller;
    testing::internal::CaptureStderr();
    runtime_dispatch_miss(sym_["bs_arm"]);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(kelvarune::g_machine.misses[sym_["bs_arm"]].thumb, 0u);
}

TEST_F(DispatchMiss, TracesTheFirstMissAtTheChosenAddress) {
    g_runtime_trace_enabled = 1;
    // Two events are recorded but the dump depth below is 1, so the trace has to be cut to the
    // newest one.
    runtime_trace_event(kelvarune::kTraceBranch, 0x08000010, 0x08000020, 0, 0);
    runtime_trace_event(kelvarune::kTraceBranch, 0x08000030, 0x08000040, 0, 0);
    char chosen[16];
    std::snprintf(chosen, sizeof chosen, "0x%X", sym_["bs_leaf"]);
    setenv("KELVARUNE_TRACE_ON_DISPATCH_MISS", chosen, 1);
    setenv("KELVARUNE_TRACE_DUMP_DEPTH", "1", 1);
    // This address is not the chosen one, so it must not trigger the dump. It also uses up the
    // one-time notice, which lets the next miss be checked for output that begins with the trace
    // heading.
    miss("bs_to_translated");
    const std::string first = miss("bs_leaf");
    const std::string again = miss("bs_leaf");
    // The environment outlives the test, so the variables go before the checks.
    unsetenv("KELVARUNE_TRACE_ON_DISPATCH_MISS");
    unsetenv("KELVARUNE_TRACE_DUMP_DEPTH");
    char head[64];
    std::snprintf(head, sizeof head, "runtime_trace: dispatch-miss trace for pc=0x%08X\n", sym_["bs_leaf"]);
    EXPECT_EQ(first.find(head), 0u) << first;
    EXPECT_NE(first.find("runtime_trace: last 1 event(s)\n"), std::string::npos) << first;
    EXPECT_EQ(again, "");
}

TEST_F(DispatchMiss, KeepsWorkRamAsItWasAtTheFirstMissThere) {
    kvtest::ScratchDir dir;
    // bx lr in IWRAM: a routine that the game copied there and the translator never saw.
    machine_.bus().iwram[0x100] = 0x70;
    machine_.bus().iwram[0x101] = 0x47;
    // The last byte of the 32 KiB: finding it in the file shows that the memory was saved to its
    // end.
    machine_.bus().iwram[0x7FFF] = 0xA5;
    g_cpu.r[14] = kCaller | 1;
    // The file's folder does not exist yet: nothing is kept, and the next miss tries again.
    const std::string path = dir.file("later/iwram.bin");
    setenv("KELVARUNE_MISS_IWRAM_DUMP", path.c_str(), 1);
    testing::internal::CaptureStderr();
    runtime_dispatch_miss(0x03000101);
    // Just the word is searched for, because the first miss also prints the general notice. From
    // the second miss on, the whole output can be compared.
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("captured"), std::string::npos);

    std::filesystem::create_directory(dir.file("later"));
    testing::internal::CaptureStderr();
    g_cpu.r[14] = kCaller | 1;
    runtime_dispatch_miss(0x03000101);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "runtime_arm: captured live IWRAM at RAM dispatch miss pc=0x03000100 path=\"" + path + "\"\n");
    const std::string bytes = dir.read("later/iwram.bin");
    ASSERT_EQ(bytes.size(), 0x8000u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0x7FFF]), 0xA5);

    // The memory changes after the capture. If a later miss wrote the file again, it would now end
    // in 0 instead of 0xA5.
    machine_.bus().iwram[0x7FFF] = 0;
    g_cpu.r[14] = kCaller | 1;
    runtime_dispatch_miss(0x03000101);
    unsetenv("KELVARUNE_MISS_IWRAM_DUMP");
    EXPECT_EQ(static_cast<uint8_t>(dir.read("later/iwram.bin")[0x7FFF]), 0xA5) << "captured once";
}

TEST_F(DispatchMiss, VerboseModeNamesEveryAddress) {
    // In this style the child process runs the test again from its start, so its fixture is set up
    // in full. Environment and registrations changed in the child do not reach this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The address being looked up has no symbol of its own, so the message names this one below it
    // and gives the distance.
    static const GbaSymbol symbols[] = {{0x08000000, 0, "gf_tfunc_08000000"}};
    const uint32_t leaf = sym_["bs_leaf"];
    char expected[768];
    // This is a regular expression, hence the escaped dots, brackets and plus sign. Ending it with
    // the line "again" proves that the second miss at the same address prints nothing, even in
    // verbose mode.
    std::snprintf(expected, sizeof expected,
                  "runtime_arm: SELF-HEAL dispatch miss for pc=0x%08X <near gf_tfunc_08000000\\+0x%X> \\(thumb\\) - "
                  "no generated function; bridging through the interpreter and recording for a TOML proposal "
                  "\\(Stage-1 self-healing; NOT fully static\\)\\. Merge the proposal into game\\.toml and "
                  "regenerate\\.\n"
                  "runtime_arm: SELF-HEAL bridge entered at top level \\(empty call-return stack\\) for "
                  "pc=0x%08X; LR=0x%08X \\(fallback stop\\) - will heal to the next static entry\\. \\[logged "
                  "once/PC; see exit miss-report for counts\\]\nagain\n$",
                  leaf, leaf - 0x08000000, leaf, kCaller);
    EXPECT_EXIT(
        {
            setenv("KELVARUNE_SELFHEAL_VERBOSE", "1", 1);
            gba_symbol_register_cart(symbols, 1);
            g_cpu.r[14] = kCaller | 1;
            runtime_dispatch_miss(leaf | 1);
            std::fprintf(stderr, "again\n");
            g_cpu.r[14] = kCaller | 1;
            runtime_dispatch_miss(leaf | 1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), expected);
}

TEST_F(DispatchMiss, VerboseModeSendsBiosMissesToTheBiosConfiguration) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pending return to kCaller keeps the bridge from being at top level, so no message about
    // that follows and the expected text can end with the BIOS advice. The child reports through
    // its exit code whether the bridged return got to kCaller.
    EXPECT_EXIT(
        {
            setenv("KELVARUNE_SELFHEAL_VERBOSE", "yes", 1);
            bios_word(0x100, 0xE12FFF1E);  // bx lr
            g_cpu.cpsr = kelvarune::kModeSupervisor;
            g_cpu.r[14] = kCaller;
            runtime_call_stack_restore(&kCaller, 1);
            runtime_dispatch_miss(0x00000100);
            std::exit(g_cpu.r[15] == kCaller ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "SELF-HEAL dispatch miss for pc=0x00000100 \\(arm\\) - .* Re-run `kelvarune --bios bios/gba_bios\\.bin "
        "--config bios/gba_bios\\.toml` after merging the proposal\\.\n$");
}

// ---- forced single step --------------------------------------------------------------------

class ForcedStep : public InterpBridge {
protected:
    // A forced step takes its address from R15, whereas the bridge is given one as an argument.
    void enter(const std::string& label) {
        g_cpu.r[15] = sym_[label];
        g_cpu.r[14] = kCaller | 1;
    }
};

TEST_F(ForcedStep, RunsOneInstructionAndTicksIt) {
    enter("bs_leaf");
    const uint64_t cycles = g_runtime_cycles;
    runtime_force_interp_step();
    EXPECT_EQ(g_cpu.r[15], sym_["bs_leaf"] + 2);
    EXPECT_EQ(g_cpu.r[0], 1u);
    EXPECT_EQ(kelvarune::g_machine.bridge.interp_insns, 1u);
    EXPECT_GT(g_runtime_cycles, cycles);
    EXPECT_STREQ(g_machine.timing.tick_ctx, "gen");
    // A forced step is asked for, not missed, so it leaves no record that would turn into a
    // proposal.
    EXPECT_TRUE(kelvarune::g_machine.misses.empty());
}

TEST_F(ForcedStep, AccessesGoThroughTheBusBridge) {
    enter("bs_read_vcount");
    // Two steps, because the second instruction does the read; the recorded pc is therefore the
    // routine's address plus 2.
    runtime_force_interp_step();
    runtime_force_interp_step();
    EXPECT_EQ(g_machine.last_mmio_read.addr, 0x04000006u);
    EXPECT_EQ(g_machine.last_mmio_read.pc, sym_["bs_read_vcount"] + 2);
}

TEST_F(ForcedStep, AYieldRequestRunsNothing) {
    enter("bs_leaf");
    // A break address at the current instruction is a request to yield, and it has to win before
    // the step runs anything.
    kelvarune::runtime_set_break_pc(sym_["bs_leaf"]);
    runtime_force_interp_step();
    kelvarune::runtime_set_break_pc(0);
    EXPECT_EQ(g_cpu.r[15], sym_["bs_leaf"]);
    EXPECT_EQ(kelvarune::g_machine.bridge.interp_insns, 0u);
    // The flag must be down again on this early way out too, not just after a completed step.
    EXPECT_EQ(g_machine.present.force_interp_step_active, 0u);
}

TEST_F(ForcedStep, WithoutABusNothingRuns) {
    enter("bs_leaf");
    kelvarune::set_active_bus(nullptr);
    runtime_force_interp_step();
    // The bus comes back before the checks, so the rest of the test and the teardown find the
    // machine whole. Without one, a forced step returns quietly, while the bridge ends the
    // process.
    kelvarune::set_active_bus(&machine_.bus());
    EXPECT_EQ(g_cpu.r[15], sym_["bs_leaf"]);
}

TEST_F(ForcedStep, EntersTheSwiPastItAndNotesExceptionReturns) {
    static uint32_t r15_at_swi = 0;
    g_bios_hle_hook = [](uint32_t) {
        r15_at_swi = g_cpu.r[15];
        return 1;
    };
    enter("bs_swi");
    // The first step runs the instruction in front of the SWI, the second the SWI itself. The hook
    // must see the same R15 as it does under the bridge.
    runtime_force_interp_step();
    runtime_force_interp_step();
    EXPECT_EQ(r15_at_swi, sym_["bs_swi"] + 4);
    EXPECT_EQ(kelvarune::g_machine.bridge.interp_insns, 2u);

    g_cpu.cpsr = kelvarune::kModeIrq | kelvarune::kCpsrI;
    g_cpu.spsr[kelvarune::bank_index(kelvarune::kModeIrq)] = kThumbSystem;
    g_cpu.r[14] = sym_["bs_leaf"] + 4;
    g_cpu.r[15] = sym_["bs_irq_return"];
    // A depth of 2 tells the noted depth apart from a plain flag or a count of returns, which
    // would both be 1 here.
    g_machine.irq.nest_depth = 2;
    runtime_force_interp_step();
    EXPECT_EQ(g_machine.irq.iret_depth, 2u);
    EXPECT_EQ(g_cpu.r[15], sym_["bs_leaf"]);
    g_machine.irq.nest_depth = 0;
}

// The BIOS's halt: the step that writes HALTCNT leaves the CPU halted inside the BIOS, where
// what the bus reads from the BIOS from then on is the word the prefetcher latched.
TEST_F(ForcedStep, HaltingInTheBiosLatchesThePrefetchedWord) {
    bios_word(0x104, 0xE5C10301);  // strb r0, [r1, #0x301]
    bios_word(0x110, 0xE1A00000);  // mov r0, r0
    g_cpu.cpsr = kelvarune::kModeSupervisor;
    // The store goes to 0x04000000 + 0x301, which is HALTCNT. A value with bit 7 clear asks for
    // halt, not stop.
    g_cpu.r[0] = 0;
    g_cpu.r[1] = 0x04000000;
    g_cpu.r[15] = 0x104;
    // Zeroed so that the latched word can come from the step alone.
    machine_.bus().bios_latch = 0;
    runtime_force_interp_step();
    ASSERT_TRUE(machine_.bus().io.halted);
    EXPECT_EQ(g_cpu.r[15], 0x108u);
    EXPECT_TRUE(machine_.bus().bios_readable);
    // In ARM state the prefetcher is two instructions ahead: with R15 at 0x108 it has fetched
    // 0x110, where the second BIOS word was placed.
    EXPECT_EQ(machine_.bus().bios_latch, machine_.bus().prefetch_word(0x108, false));
    EXPECT_EQ(machine_.bus().bios_latch, 0xE1A00000u) << "the word two instructions on";

    runtime_force_interp_step();
    EXPECT_EQ(g_cpu.r[15], 0x108u) << "a halted CPU runs nothing";
    // The test ends the halt by hand, since no interrupt comes to do it.
    machine_.bus().io.halted = false;
}

// ---- hard stops ----------------------------------------------------------------------------

// An undefined encoding takes the undefined-instruction exception, bridged or forced: Undefined
// mode, R14 = the next instruction, SPSR = the CPSR before, IRQs masked, ARM state at 0x04.
TEST_F(InterpBridge, AnUndefinedInstructionEntersTheUndefinedVector) {
    // The undefined encoding is the second instruction. The bridge starts at the first and runs
    // into it, while the forced step is placed right on it.
    const uint32_t at = sym_["bs_undefined"] + 2;
    for (bool forced : {false, true}) {
        g_cpu.cpsr = kelvarune::kModeSystem | kelvarune::kCpsrT | kelvarune::kCpsrC;
        const uint32_t before = g_cpu.cpsr;
        if (forced) {
            g_cpu.r[15] = at;
            runtime_force_interp_step();
        } else {
            // The vector itself is the explicit stop, so the bridge ends on arrival and runs no
            // BIOS code.
            EXPECT_EQ(bridge("bs_undefined", 0x04), 1);
        }
        EXPECT_EQ(g_cpu.r[15], 0x04u) << (forced ? "forced" : "bridged");
        EXPECT_EQ(g_cpu.cpsr, kelvarune::kCpsrC | kelvarune::kCpsrI | kelvarune::kModeUndefined);
        EXPECT_EQ(g_cpu.r[14], at + 2);
        // Entry 5 is the SPSR of the Undefined bank. It holds the whole CPSR from before, with the
        // T bit that an exception return needs to resume in Thumb state.
        EXPECT_EQ(g_cpu.spsr[5], before);
    }
}

// For stops that end the process. Each body runs in a child that starts the test program afresh,
// so changes to the environment, the bus or the limits need no undoing.
class InterpBridgeDeath : public InterpBridge {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        InterpBridge::SetUp();
    }
};

TEST_F(InterpBridgeDeath, StrictStaticStopsAtTheMiss) {
    char expected[256];
    // Anchored at both ends, so nothing else may be printed: neither the self-heal notice nor any
    // output of the bridge. The three escaped bytes are a dash in UTF-8.
    std::snprintf(expected, sizeof expected,
                  "^runtime_arm: STRICT_STATIC dispatch miss for pc=0x%08X \\(thumb\\) \xE2\x80\x94 interpreter and "
                  "overlay fallback are disabled\\. Add reviewed static discovery/code-copy metadata and "
                  "regenerate\\.\nruntime_trace: last 0 event\\(s\\)\n$",
                  sym_["bs_leaf"]);
    EXPECT_DEATH(
        {
            setenv("KELVARUNE_STRICT_STATIC", "1", 1);
            runtime_dispatch_miss(sym_["bs_leaf"] | 1);
        },
        expected);
}

TEST_F(InterpBridgeDeath, StrictStaticStopsTheBridgeAndTheForcedStep) {
    char bridge_text[160];
    std::snprintf(bridge_text, sizeof bridge_text,
                  "^runtime_arm: STRICT_STATIC bridge interpreter execution for pc=0x%08X is forbidden; use verified "
                  "AOT coverage\\.\n",
                  sym_["bs_leaf"]);
    // The bridge is called directly here, with no dispatch miss in front, so it has to make the
    // strict check itself.
    EXPECT_DEATH(
        {
            setenv("KELVARUNE_STRICT_STATIC", "yes", 1);
            bridge("bs_leaf");
        },
        bridge_text);
}

TEST_F(InterpBridgeDeath, StrictStaticStopsTheForcedStep) {
    char forced_text[160];
    std::snprintf(forced_text, sizeof forced_text,
                  "^runtime_arm: STRICT_STATIC forced interpreter execution for pc=0x%08X is forbidden; use verified "
                  "AOT coverage\\.\n",
                  sym_["bs_leaf"]);
    // The message names the address in R15, the one place where a forced step can find it.
    EXPECT_DEATH(
        {
            setenv("KELVARUNE_STRICT_STATIC", "1", 1);
            g_cpu.r[15] = sym_["bs_leaf"];
            runtime_force_interp_step();
        },
        forced_text);
}

TEST_F(InterpBridgeDeath, StrictStaticOfZeroIsOff) {
    // The value counts, not just the presence of the variable: with "0" the miss is bridged as
    // usual, and exit code 0 means that R15 reached LR.
    EXPECT_EXIT(
        {
            setenv("KELVARUNE_STRICT_STATIC", "0", 1);
            g_cpu.r[14] = kCaller | 1;
            testing::internal::CaptureStderr();
            runtime_dispatch_miss(sym_["bs_leaf"] | 1);
            testing::internal::GetCapturedStderr();
            std::exit(g_cpu.r[15] == kCaller ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(InterpBridgeDeath, NoActiveBusCannotBridge) {
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "^runtime_arm: bridge interpret for pc=0x%08X with no active bus \xE2\x80\x94 cannot bridge\\.\n",
                  sym_["bs_leaf"]);
    // With no bus there is no memory to fetch from, so the bridge stops with a message rather than
    // return as if the code had run.
    EXPECT_DEATH(
        {
            kelvarune::set_active_bus(nullptr);
            bridge("bs_leaf");
        },
        expected);
}

// The stop hook (the session's save flush) runs before the run ends with its own exit code.
TEST_F(InterpBridgeDeath, AGuestThatNeverReachesTranslatedCodeStopsAtTheLimit) {
    char expected[384];
    // No explicit stop is given and no return is pending, so the stop address in the message is
    // LR. The routine branches to itself, which makes the current pc equal to the entry.
    std::snprintf(expected, sizeof expected,
                  "^runtime_arm: SELF-HEAL bridge for 0x%08X exceeded 1000 instructions without returning to "
                  "stop_pc=0x%08X \\(current pc=0x%08X\\)\\. Aborting rather than spinning silently\\.\n"
                  "(.|\n)*runtime_arm: the bridged code cannot go on; stopping with exit code 4\nstop hook ran\n",
                  sym_["bs_spin"], kCaller, sym_["bs_spin"]);
    g_cpu.r[14] = kCaller | 1;
    // The limit is not the budget: a spent budget returns 0 to the caller, while going over the
    // limit ends the process. The order of the expected text also shows that the hook runs after
    // the last message and before the exit.
    EXPECT_EXIT(
        {
            kelvarune::g_bridge_insn_limit = 1000;
            runtime_set_run_stop_hook([] { std::fprintf(stderr, "stop hook ran\n"); });
            bridge("bs_spin");
        },
        testing::ExitedWithCode(kExitBridgeLimit), expected);
    // Pins the number itself, because changing the constant alone would leave the check above
    // passing.
    EXPECT_EQ(kExitBridgeLimit, 4) << "the exit code the README documents";
}

TEST_F(InterpBridgeDeath, ACodegenGapIsNotADispatchMiss) {
    // A null name has to be printable as well; the message shows it as (null).
    EXPECT_DEATH(runtime_unimplemented_op(nullptr, 0x08000120),
                 "^runtime_arm: unimplemented op \\(null\\) at pc=0x08000120 \\(a CODEGEN gap, not a dispatch miss "
                 "\xE2\x80\x94 NOT self-healed\\)\\. Add the lowering in src/armv4t/arm_codegen\\.\n");
}

TEST(HangDump, WritesTheFingerprintTail) {
    kvtest::BridgeMachine machine;
    kvtest::ScratchDir dir;
    kelvarune::runtime_set_insn_trace(true);
    for (int i = 0; i < 3; ++i) runtime_insn_fp();
    kelvarune::runtime_set_insn_trace(false);
    // The dump is written to the current folder under a fixed name, so the test moves into its
    // scratch folder first.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    testing::internal::CaptureStderr();
    kelvarune::write_hang_dump();
    const std::string err = testing::internal::GetCapturedStderr();
    // Moves out again before the scratch folder goes away, so that the process is not left in a
    // folder that no longer exists.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_NE(err.find("[hang-watchdog] wrote hang_fp_tail.csv (3 records); arm KELVARUNE_INSN_TRACE=1 if 0.\n"),
              std::string::npos)
        << err;
    // One line more than the three records.
    EXPECT_EQ(kvtest::lines_of(dir.read("hang_fp_tail.csv")).size(), 4u);
}

}  // namespace
