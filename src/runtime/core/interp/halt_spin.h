#pragma once
// A bridge under forced interpretation runs a BIOS wait awake: once the CPU is halted it goes
// round the wait loop instruction by instruction until an interrupt comes. A pass that reads
// only plain memory, writes only the halt register and comes back to the same state repeats
// exactly until the devices next run, so the passes up to just before that are counted at once:
// the clock, the devices and the instruction count end where stepping them would have.
#include <cstdint>

#include "gba/bus/gba_bus.h"
#include "runtime/runtime_arm.h"
#include "runtime/core/runtime_machine.h"

namespace kelvarune {

// The bus for the instructions of a pass under watch: what it forwards is what the bridge's
// own accesses do, and it notes any access whose result or effect could change between passes.
class SpinWatchBus {
public:
    explicit SpinWatchBus(gba::GbaBus& bus) : bus_(bus) {}

    uint8_t read8(uint32_t a) { return note_read(a), bus_.read8(a); }
    uint16_t read16(uint32_t a) { return note_read(a), bus_.read16(a); }
    uint32_t read32(uint32_t a) { return note_read(a), bus_.read32(a); }
    void write8(uint32_t a, uint8_t v) {
        if (!repeats_halt(a, v)) disturbed_ = true;
        bus_.write8(a, v);
    }
    void write16(uint32_t a, uint16_t v) {
        disturbed_ = true;
        bus_.write16(a, v);
    }
    void write32(uint32_t a, uint32_t v) {
        disturbed_ = true;
        bus_.write32(a, v);
    }
    int access_cycles(uint32_t a, uint8_t width, bool seq) const { return bus_.access_cycles(a, width, seq); }
    int code_wait(uint32_t a, bool thumb, bool seq) const { return bus_.code_wait(a, thumb, seq); }
    int prefetch_stall(int cycles, uint32_t pc, bool thumb) { return bus_.prefetch_stall(cycles, pc, thumb); }

    bool disturbed() const { return disturbed_; }

private:
    void note_read(uint32_t address);
    bool repeats_halt(uint32_t address, uint8_t value) const;

    gba::GbaBus& bus_;
    bool disturbed_ = false;
};

// What the bridge tells the watch about the instruction it just stepped.
struct SpinStep {
    bool plain;  // no SWI, exception entry or return, call, or return of a followed call
    bool bus_disturbed;
};

class HaltSpin {
public:
    // Whether the next instruction runs under watch: the CPU is halted and nothing that a
    // skipped pass would leave out (tracing, a bus observer) is on.
    bool watching(const gba::GbaBus& bus) const;
    // At the boundary before the instruction at R15, with `done` instructions run so far and at
    // most `room` more allowed: skips whole passes when the code is where a pass that repeats
    // began, and answers the instructions skipped.
    uint64_t at_boundary(gba::GbaBus& bus, uint64_t done, uint64_t room);
    void after_step(const SpinStep& step);
    // The CPU woke or the watch went off: the next halted boundary starts a new pass.
    void forget() {
        armed_ = false;
        pure_ = false;
    }

private:
    struct Snapshot {
        ArmCpuState cpu;
        RuntimeWaitTable waits;
        uint32_t bios_latch;
        uint32_t fetch_pc;
        uint32_t last_bios_word;
        uint64_t unmapped;
        bool fetch_thumb;
        bool bios_readable;
    };

    static void take(Snapshot& s, const gba::GbaBus& bus);
    static bool matches(const Snapshot& s, const gba::GbaBus& bus);
    static uint64_t dma_runs(const gba::GbaBus& bus);
    void arm(const gba::GbaBus& bus, uint64_t done);
    bool repeated(const gba::GbaBus& bus) const;
    void verify(const gba::GbaBus& bus, uint64_t done);
    bool memory_as_verified(const gba::GbaBus& bus) const;
    uint64_t skip(uint64_t room) const;

    // The pass under watch: where and when it began, and whether its steps stayed quiet.
    bool armed_ = false;
    bool clean_ = false;
    Snapshot start_{};
    uint64_t cycles_ = 0;
    uint64_t done_ = 0;
    uint64_t epoch_ = 0;
    uint64_t irqs_ = 0;
    // The last pass seen to repeat. It repeats again from the same state for as long as what it
    // reads is unchanged: every step since was quiet, and no interrupt handler or DMA ran. A
    // device run on its own changes nothing that it reads, so it needs no new pass to verify.
    bool pure_ = false;
    Snapshot verified_{};
    uint64_t period_ = 0;
    uint64_t insns_ = 0;
    uint64_t verified_irqs_ = 0;
    uint64_t verified_dma_ = 0;
};

}  // namespace kelvarune
