#pragma once
// Where a run on a BridgeMachine ended: g_cpu, the time and instructions it took, the frames
// seen, IWRAM and the I/O block. Differential tests compare two runs' outcomes whole.
#include <cstdint>
#include <ostream>
#include <vector>

#include "runtime/core/cpu/arm_cpu_state.h"
#include "support/machine/bridge_machine.h"

namespace kvtest {

struct MachineOutcome {
    ArmCpuState cpu;
    uint64_t cycles;
    uint64_t instructions;
    uint64_t frames;
    std::vector<uint8_t> iwram;
    std::vector<uint8_t> io;
    bool operator==(const MachineOutcome& o) const;
};

std::ostream& operator<<(std::ostream& os, const MachineOutcome& o);

// The machine now, with cycles and instructions counted from the clock and interpreted
// instruction count given.
MachineOutcome machine_outcome(BridgeMachine& machine, uint64_t cycles_before, uint64_t instructions_before);

}  // namespace kvtest
