/*
 * Takes a snapshot of the machine after a run and lets two snapshots be compared or printed.
 * Cycles and instructions are differences from values the caller noted before the run.
 */
#include "support/machine/machine_outcome.h"

#include <cstring>

#include "runtime/core/dispatch/miss_bridge.h"

using kelvarune::g_machine;

namespace kvtest {

bool MachineOutcome::operator==(const MachineOutcome& o) const {
    // Compared byte for byte, so a field added to the CPU state counts without a change here.
    return std::memcmp(&cpu, &o.cpu, sizeof cpu) == 0 && cycles == o.cycles && instructions == o.instructions &&
           frames == o.frames && iwram == o.iwram && io == o.io;
}

// Prints a summary only: outcomes that differ in r1 or IWRAM alone look the same.
std::ostream& operator<<(std::ostream& os, const MachineOutcome& o) {
    os << std::hex << "pc=" << o.cpu.r[15] << " r0=" << o.cpu.r[0] << " cpsr=" << o.cpu.cpsr << std::dec
       << " cycles=" << o.cycles << " instructions=" << o.instructions << " frames=" << o.frames;
    return os;
}

MachineOutcome machine_outcome(BridgeMachine& machine, uint64_t cycles_before, uint64_t instructions_before) {
    gba::GbaBus& bus = machine.bus();
    return {g_cpu,
            g_runtime_cycles - cycles_before,
            kelvarune::g_machine.bridge.interp_insns - instructions_before,
            machine.ppu().frame_counter(),
            std::vector<uint8_t>(bus.iwram, bus.iwram + sizeof bus.iwram),
            std::vector<uint8_t>(bus.io.regs, bus.io.regs + sizeof bus.io.regs)};
}

}  // namespace kvtest
