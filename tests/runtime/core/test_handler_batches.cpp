// Forced interpretation runs an interrupt handler's steps back to back. Each handler here runs
// once that way and once step by step, as the handler loop runs code that a per-address hook
// sends to the interpreter, from the same console state; both must leave the same registers,
// time, instruction count, memory and I/O.
#include <gtest/gtest.h>

#include <ostream>

#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/cpu/runtime_irq.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/core/dispatch/miss_bridge.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/session/session_slice.h"
#include "support/machine/bridge_machine.h"
#include "support/session/headless_session.h"
#include "support/machine/machine_outcome.h"
#include "support/files/paths.h"

using kelvarune::g_machine;

namespace {

using namespace kvtest;

constexpr uint16_t kIrqVBlank = 1;
constexpr uint16_t kIrqHBlank = 2;
constexpr uint32_t kCartridge = 0x08000000;

struct Case {
    const char* name;
    uint64_t frames;  // the program runs at least this many frames first
    uint16_t raised;  // interrupt flags set before it is entered
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Just after the handler is set, then 4 and 20 frames later.
const Case kCases[] = {
    {"hblank_first", 0, kIrqHBlank},
    {"hblank_later", 4, kIrqHBlank},
    {"vblank_and_hblank", 20, kIrqVBlank | kIrqHBlank},
};

int interpret_everywhere(uint32_t, int) { return 1; }

class HandlerBatches : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override {
        g_force_interp = false;
        g_runtime_force_interp_hook = nullptr;
    }

    // The program up to the case's point under forced interpretation, then one interrupt entered
    // with the handler run batched or step by step.
    static MachineOutcome run(const Case& c, bool step_by_step) {
        BridgeMachine machine;
        machine.load(read_bytes(guest("hblank_affine")), read_bytes(demo_bios()));
        BridgeMachine::boot_cartridge();
        g_force_interp = true;
        kelvarune::GuestSlicer slicer(machine.bus(), machine.ppu());
        gba::GbaBus& bus = machine.bus();
        // The interrupt comes in the program's own code, with the CPU awake and the handler set.
        while (machine.ppu().frame_counter() < c.frames || bus.io.halted || g_cpu.r[15] < kCartridge || !bus.io.ime())
            slicer.run();
        bus.io.request_irq(c.raised);
        if (step_by_step) {
            g_force_interp = false;
            g_runtime_force_interp_hook = interpret_everywhere;
        }
        const uint64_t cycles = g_runtime_cycles;
        const uint64_t instructions = kelvarune::g_machine.bridge.interp_insns;
        runtime_irq(g_cpu.r[15]);
        return machine_outcome(machine, cycles, instructions);
    }
};

TEST_P(HandlerBatches, EndAsWhenSteppedOneByOne) {
    if (read_bytes(guest("hblank_affine")).empty() || read_bytes(demo_bios()).empty())
        GTEST_SKIP() << "guest program hblank_affine is not built";
    const MachineOutcome batched = run(GetParam(), false);
    const MachineOutcome stepped = run(GetParam(), true);
    EXPECT_GT(stepped.instructions, 10u) << "the handler ran";
    EXPECT_GE(stepped.frames, GetParam().frames);
    EXPECT_EQ(batched, stepped) << "\n  batched: " << batched << "\n  stepped: " << stepped;
}

INSTANTIATE_TEST_SUITE_P(Programs, HandlerBatches, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
