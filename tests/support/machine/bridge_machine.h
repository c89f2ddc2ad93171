#pragma once
// A console behind the execution core's bus bridge, wired and made active as the session does
// it, and a way to run guest code on it with the interpreter harness through the bridge.
#include <cstdint>
#include <memory>
#include <vector>

#include "armv4t/bus.h"
#include "armv4t/interpreter.h"
#include "gba/bios/gba_bios.h"
#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"
#include "support/machine/interp_harness.h"

namespace kvtest {

// Unbinds the active hardware and clears the session hooks and overrides, on top of
// reset_runtime_state (which resets the machine record: the bridge's time, epochs and counters
// and the idle-loop sites).
void reset_bridge_state();

// Bus and PPU on the heap (the bus holds every guest memory), the I/O block given both, and
// both made active. Destruction deactivates them.
class BridgeMachine {
public:
    BridgeMachine();
    ~BridgeMachine();
    BridgeMachine(const BridgeMachine&) = delete;
    BridgeMachine& operator=(const BridgeMachine&) = delete;

    // Maps a cartridge image (kept here) and, when given, a BIOS image.
    void load(std::vector<uint8_t> rom, const std::vector<uint8_t>& bios = {});

    // g_cpu as a skipped BIOS intro leaves it (cartridge_entry_state).
    static void boot_cartridge();

    gba::GbaBus& bus() { return *bus_; }
    gba::GbaPpu& ppu() { return *ppu_; }
    const gba::GbaBios* bios() const { return bios_.get(); }

private:
    std::unique_ptr<gba::GbaBus> bus_;
    std::unique_ptr<gba::GbaPpu> ppu_;
    std::unique_ptr<gba::GbaBios> bios_;
    std::vector<uint8_t> rom_;
};

// The interpreter's bus view of the bridge: every access goes through bus_read_* and
// bus_write_*, with g_cpu's R15 and CPSR taken from the interpreter first (the bridge reads
// them for BIOS protection and the I/O-read record); the timing operations are the console's.
class BridgeBus : public armv4t::Bus {
public:
    explicit BridgeBus(gba::GbaBus& bus) : bus_(bus) {}
    // The interpreter state whose R15 and CPSR the accesses carry.
    void follow(const armv4t::CPUState& cpu) { cpu_ = &cpu; }

    uint8_t read8(uint32_t addr) override;
    uint16_t read16(uint32_t addr) override;
    uint32_t read32(uint32_t addr) override;
    void write8(uint32_t addr, uint8_t value) override;
    void write16(uint32_t addr, uint16_t value) override;
    void write32(uint32_t addr, uint32_t value) override;
    int access_cycles(uint32_t addr, uint8_t width, bool sequential) const override;
    int code_wait(uint32_t addr, bool thumb, bool sequential) const override;
    int prefetch_stall(int cycles, uint32_t pc, bool thumb) override;

private:
    void sync() const;

    gba::GbaBus& bus_;
    const armv4t::CPUState* cpu_ = nullptr;
};

// Runs guest code on a BridgeMachine with the interpreter harness. After every instruction
// the harness's registers go to g_cpu and runtime_tick gets the cycles (an interrupt it takes
// lands in g_cpu and comes back into the harness). A halted CPU is advanced like the session's
// guest slice does. Every taken backward branch is reported to runtime_idle_backedge, as code
// whose every loop is an idle candidate would. Starts booted into the cartridge.
class BridgeGuest {
public:
    explicit BridgeGuest(BridgeMachine& machine);

    InterpHarness& harness() { return harness_; }
    RunResult run(uint64_t max_instructions, uint32_t breakpoint = kNoBreakpoint) {
        return harness_.run(max_instructions, breakpoint);
    }

private:
    void after_instruction(uint32_t cycles);
    void wait_while_halted();

    BridgeMachine& machine_;
    BridgeBus bus_;
    InterpHarness harness_;
};

}  // namespace kvtest
