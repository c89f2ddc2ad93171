// BIOS waits on the interpreted paths: the guest waits in the demo BIOS through VBlankIntrWait
// and IntrWait while VBlank and timer interrupts come in. The halt stops the CPU until IE & IF,
// under forced interpretation and in the bridge alike, and both end every wait on the same
// cycle with the same state.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/session/session_slice.h"
#include "support/machine/bridge_machine.h"
#include "support/machine/machine_outcome.h"
#include "support/session/guest_symbols.h"
#include "support/session/headless_session.h"
#include "support/files/paths.h"

namespace {

using namespace kvtest;

constexpr uint32_t kSystemMode = 0x1F;
constexpr uint32_t kThumbBit = 0x20;
constexpr uint32_t kReturnTo = 0x0E00F000;  // never fetched: the run stops on arriving there
constexpr int kSliceLimit = 1000000;

struct Call {
    const char* routine;
    bool thumb;
    uint32_t argument;
};

const std::vector<Call> kWaits = {{"hw_arm_waits", false, 3}, {"hw_thumb_waits", true, 2}, {"hw_arm_waits", false, 1}};

int interpret_everywhere(uint32_t, int) { return 1; }

struct Waits {
    std::vector<MachineOutcome> outcomes;
    kelvarune::SliceCounters counters;
};

class InterpretedWaits : public ::testing::Test {
protected:
    void TearDown() override {
        g_force_interp = false;
        g_runtime_force_interp_hook = nullptr;
    }

    // Every call on a fresh console, slice after slice: forced steps, or every address handed
    // to the bridge by the per-address hook.
    static Waits run_calls(bool forced) {
        g_force_interp = forced;
        g_runtime_force_interp_hook = forced ? nullptr : interpret_everywhere;
        BridgeMachine machine;
        machine.load(read_bytes(guest("heal_waits")), read_bytes(demo_bios()));
        const GuestSymbols symbols("heal_waits");
        kelvarune::GuestSlicer slicer(machine.bus(), machine.ppu());
        Waits out;
        for (const Call& c : kWaits) out.outcomes.push_back(run_call(machine, symbols[c.routine], c, slicer));
        out.counters = slicer.counters();
        return out;
    }

    static MachineOutcome run_call(BridgeMachine& machine, uint32_t entry, const Call& c, kelvarune::GuestSlicer& slicer) {
        std::memset(&g_cpu, 0, sizeof g_cpu);
        g_cpu.cpsr = kSystemMode | (c.thumb ? kThumbBit : 0u);
        g_cpu.r13_bank[kelvarune::bank_index(kelvarune::kModeIrq)] = 0x03007FA0;
        g_cpu.r13_bank[kelvarune::bank_index(kelvarune::kModeSupervisor)] = 0x03007FE0;
        g_cpu.r[0] = c.argument;
        g_cpu.r[13] = 0x03007F00;
        g_cpu.r[14] = kReturnTo | (c.thumb ? 1u : 0u);
        g_cpu.r[15] = entry;
        // As translated code calls the routine: the bridge stops at the pending return wherever
        // it resumes after a halt.
        runtime_call_stack_restore(nullptr, 0);
        if (!g_force_interp) runtime_call_push_return(kReturnTo);
        const uint64_t cycles = g_runtime_cycles;
        const uint64_t instructions = kelvarune::g_machine.bridge.interp_insns;
        for (int i = 0; i < kSliceLimit && (g_cpu.r[15] & ~1u) != kReturnTo; ++i) slicer.run();
        EXPECT_EQ(g_cpu.r[15] & ~1u, kReturnTo) << c.routine << " did not return";
        return machine_outcome(machine, cycles, instructions);
    }
};

TEST_F(InterpretedWaits, SleepUntilTheInterruptOnBothPaths) {
    const GuestSymbols symbols("heal_waits");
    if (!symbols.ok() || read_bytes(demo_bios()).empty()) GTEST_SKIP() << "guest program heal_waits is not built";
    const Waits forced = run_calls(true);
    const Waits bridged = run_calls(false);
    ASSERT_EQ(forced.outcomes.size(), bridged.outcomes.size());
    for (size_t i = 0; i < forced.outcomes.size(); ++i) {
        EXPECT_EQ(forced.outcomes[i], bridged.outcomes[i])
            << "call " << i << " (" << kWaits[i].routine << ")\n  forced:  " << forced.outcomes[i]
            << "\n  bridged: " << bridged.outcomes[i];
        EXPECT_GT(forced.outcomes[i].frames, 0u);
    }
    // Six waits of a frame or more each: nearly all of that time passes halted.
    for (const Waits* w : {&forced, &bridged}) {
        EXPECT_GT(w->counters.halted_cycles, 6u * 200000u);
        EXPECT_GT(w->counters.halted_slices, 6u);
    }
}

}  // namespace
