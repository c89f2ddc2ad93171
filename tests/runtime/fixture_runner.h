#pragma once
// Runs the dispatch fixtures, the guest program dispatch_fixtures with the replacement BIOS, on a
// console behind the bus bridge: through the hand-written translations and runtime_dispatch, or
// instruction by instruction in the interpreter.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/runtime_arm.h"
#include "runtime/runtime_irq.h"
#include <memory>

#include "gba/gba_bios.h"
#include "gba/gba_bus.h"

namespace kvtest {

constexpr uint32_t kFixtureEntry = 0x08000200;  // main, Thumb
constexpr uint32_t kFixtureStop = 0xF0000000;   // main's LR: the run ends on its return
constexpr uint32_t kFixtureIrqHandler = 0x080002C8;
constexpr uint32_t kFixtureIrqCount = 0x03001010;  // the handler's counter

struct FixtureOptions {
    uint16_t waitcnt = 0;
    uint16_t timer_reload = 0;  // non-zero: timer 0 interrupts with this reload value
    bool fingerprints = false;  // record every instruction in a fresh fingerprint ring
};

struct FixtureEnd {
    ArmCpuState cpu;
    std::vector<uint8_t> ewram;
    std::vector<uint8_t> iwram;
    uint64_t cycles;
    uint32_t call_depth;
    std::vector<RuntimeIrqLogEntry> irqs;  // the entries of this run
};

// Empty when equal; otherwise every differing field, side by side.
std::string describe_difference(const FixtureEnd& a, const FixtureEnd& b);

// Rows for every instruction of every translated fixture function, and the template.
void register_fixture_tables();
// No translation at all: every dispatch goes to the interpreter.
void register_no_tables();
// Empty unless a fixture's first or last opcode is not where the guest image or the BIOS has it.
std::string fixture_layout_error();

// The reference interpreter as the interpreter fallback: one instruction at (pc, thumb) on
// g_cpu, its accesses through the bus bridge, its cycles through runtime_tick, and an SWI
// through runtime_swi, as the interpreter bridge will do it.
int interpret_one(uint32_t pc, int thumb, uint32_t stop_pc, uint64_t max_insns);

// A fresh console with the fixture image and BIOS, made active, g_cpu at main's entry in
// System mode. The PPU is one per process, reset for each run: building its frame buffers
// costs more than a whole run.
class FixtureRun {
public:
    explicit FixtureRun(const FixtureOptions& options = {});
    ~FixtureRun();
    FixtureRun(const FixtureRun&) = delete;
    FixtureRun& operator=(const FixtureRun&) = delete;

    // The session's slice, cut down: dispatch R15 until the guest reaches the stop address.
    // False when it did not within max_dispatches.
    bool dispatch_to_end(uint64_t max_dispatches = 1000000);
    // The interpreter harness alone, with its own SWI entry; IRQs still go to runtime_irq.
    bool interpret_to_end(uint64_t max_instructions = 1000000);
    FixtureEnd end();

private:
    std::unique_ptr<gba::GbaBus> bus_;
    std::unique_ptr<gba::GbaBios> bios_;
    uint32_t irq_log_start_ = 0;
};

}  // namespace kvtest
