#include "runtime/core/interp/halt_spin.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/cpu/runtime_irq.h"
#include "runtime/core/runtime_bus_bridge.h"

using kelvarune::g_machine;

namespace kelvarune {

namespace {

constexpr uint32_t kBiosEnd = 0x4000;
constexpr uint32_t kHaltCnt = 0x04000301;
// A pass that has not come back to its first address by then is not a wait loop; the watch
// starts again from where the code is.
constexpr uint64_t kLongestPass = 256;

template <class T> bool same_bytes(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

}  // namespace

// Memory with no side effects on reading; the cartridge is left out for its ports and overrides.
void SpinWatchBus::note_read(uint32_t address) {
    const uint32_t region = address >> 24;
    const bool plain = address < kBiosEnd || region == 0x02 || region == 0x03 || (region >= 0x05 && region <= 0x07);
    if (!plain) disturbed_ = true;
}

// Halting again while halted, with the value the register already holds, changes nothing.
bool SpinWatchBus::repeats_halt(uint32_t address, uint8_t value) const {
    return address == kHaltCnt && bus_.io.halted && bus_.io.regs[kHaltCnt & 0x3FF] == value;
}

bool HaltSpin::watching(const gba::GbaBus& bus) const {
    return bus.io.halted && !g_runtime_insn_trace && !g_runtime_trace_enabled && bus.observer == nullptr;
}

void HaltSpin::take(Snapshot& s, const gba::GbaBus& bus) {
    std::memcpy(&s.cpu, &g_cpu, sizeof(ArmCpuState));
    std::memcpy(&s.waits, bus.waits, sizeof(RuntimeWaitTable));
    s.bios_latch = bus.bios_latch;
    s.fetch_pc = bus.fetch_pc;
    s.last_bios_word = bus.last_bios_word;
    s.unmapped = bus.unmapped_count;
    s.fetch_thumb = bus.fetch_thumb;
    s.bios_readable = bus.bios_readable;
}

bool HaltSpin::matches(const Snapshot& s, const gba::GbaBus& bus) {
    return same_bytes(s.cpu, g_cpu) && same_bytes(s.waits, *bus.waits) && s.bios_latch == bus.bios_latch &&
           s.fetch_pc == bus.fetch_pc && s.last_bios_word == bus.last_bios_word && s.unmapped == bus.unmapped_count &&
           s.fetch_thumb == bus.fetch_thumb && s.bios_readable == bus.bios_readable;
}

uint64_t HaltSpin::dma_runs(const gba::GbaBus& bus) {
    const uint64_t* runs = bus.io.dma_runs;
    return runs[0] + runs[1] + runs[2] + runs[3];
}

void HaltSpin::arm(const gba::GbaBus& bus, uint64_t done) {
    take(start_, bus);
    cycles_ = g_runtime_cycles;
    done_ = done;
    epoch_ = g_machine.timing.idle_disturb_epoch;
    irqs_ = g_machine.irq.entries;
    armed_ = true;
    clean_ = true;
}

// The pass that ended here took time, ran no device and no interrupt, and left everything as
// it found it.
bool HaltSpin::repeated(const gba::GbaBus& bus) const {
    return clean_ && g_runtime_cycles != cycles_ && g_machine.timing.idle_disturb_epoch == epoch_ &&
           g_machine.irq.entries == irqs_ && matches(start_, bus);
}

void HaltSpin::verify(const gba::GbaBus& bus, uint64_t done) {
    verified_ = start_;
    period_ = g_runtime_cycles - cycles_;
    insns_ = done - done_;
    verified_irqs_ = g_machine.irq.entries;
    verified_dma_ = dma_runs(bus);
    pure_ = true;
}

bool HaltSpin::memory_as_verified(const gba::GbaBus& bus) const {
    return pure_ && g_machine.irq.entries == verified_irqs_ && dma_runs(bus) == verified_dma_ &&
           matches(verified_, bus);
}

uint64_t HaltSpin::skip(uint64_t room) const {
    const uint64_t passes = std::min(runtime_quiet_cycles() / period_, room / insns_);
    runtime_pass_quiet_cycles(passes * period_);
    g_machine.bridge.halt_spin_skipped += passes * insns_;
    return passes * insns_;
}

uint64_t HaltSpin::at_boundary(gba::GbaBus& bus, uint64_t done, uint64_t room) {
    if (!armed_) {
        arm(bus, done);
        return 0;
    }
    if (g_cpu.r[15] != start_.cpu.r[15]) {
        if (done - done_ > kLongestPass) arm(bus, done);
        return 0;
    }
    if (repeated(bus)) verify(bus, done);
    const uint64_t skipped = memory_as_verified(bus) ? skip(room) : 0;
    arm(bus, done + skipped);
    return skipped;
}

void HaltSpin::after_step(const SpinStep& step) {
    if (step.plain && !step.bus_disturbed) return;
    clean_ = false;
    pure_ = false;
}

}  // namespace kelvarune
