#include "runtime/core/runtime_idle.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/runtime_bus_bridge.h"

using kelvarune::g_machine;

namespace {

bool env_not_zero(const char* name) {
    const char* v = std::getenv(name);
    return !v || std::strcmp(v, "0") != 0;
}

constexpr uint32_t kVcount = 0x04000006;
constexpr uint32_t kRepeatCap = 0x7FFFFFFF;
constexpr uint32_t kArmBranchToSelf = 0xEAFFFFFE;
constexpr uint32_t kThumbBranchToSelf = 0xE7FE;

using kelvarune::IdleElision;
using kelvarune::IdleSite;
using kelvarune::LastMmioRead;

bool vcount_spin_elision_on() {
    static const bool on = env_not_zero("KELVARUNE_VCOUNT_SPIN_ELISION");
    return on;
}

// The pass's last I/O read was a poll of VCOUNT: it came after the snapshot at the pass's start.
// The epoch says so where R15 cannot, since translated code keeps R15 only roughly.
bool polls_vcount(const IdleSite& site) {
    const LastMmioRead& read = g_machine.last_mmio_read;
    return vcount_spin_elision_on() && site.snapshot_valid && read.epoch > site.epoch && read.width != 0 &&
           read.addr <= kVcount && kVcount - read.addr < read.width;
}

// VCOUNT changes only at a line boundary, which is a device event, so reading it between two
// events changes nothing: its epoch steps (the read, and the device catch-up ahead of it) are
// accepted, and only those.
bool undisturbed(const IdleSite& site, uint64_t epoch_now, bool vcount_spin) {
    if (epoch_now == site.epoch) return true;
    return vcount_spin && epoch_now == site.epoch + g_machine.last_mmio_read.disturb;
}

// The opcode at `pc` straight from cartridge ROM that nothing maps, hooks or drives, as a fetch
// reads it; false anywhere else.
bool plain_rom_opcode(uint32_t pc, bool thumb, uint32_t* out) {
    const gba::GbaBus* bus = kelvarune::g_active_bus;
    const uint8_t* p = !bus ? nullptr : thumb ? bus->plain_rom_span<2>(pc) : bus->plain_rom_span<4>(pc);
    if (!p) return false;
    *out = thumb ? gba::le_load<2>(p) : gba::le_load<4>(p);
    return true;
}

// A branch to itself in ROM reads and writes nothing, so a device event that leaves nothing for
// the CPU to do (no interrupt to take, nothing for the yield test, no stall) cannot change its
// next passes: a pass as long as the last one may skip at once, without measuring two more.
bool cpu_quiet() { return g_runtime_tick.fast && !g_runtime_tick.attention && !g_runtime_break_pc; }

bool branches_to_itself(uint32_t loop_head) {
    const bool thumb = (g_cpu.cpsr & kelvarune::kCpsrT) != 0;
    uint32_t opcode = 0;
    if (!plain_rom_opcode(loop_head, thumb, &opcode)) return false;
    return opcode == (thumb ? kThumbBranchToSelf : kArmBranchToSelf);
}

// Besides the loop itself only an interrupt handler or a DMA transfer writes guest memory.
uint64_t memory_writers() {
    const gba::GbaBus* bus = kelvarune::g_active_bus;
    if (!bus) return g_machine.irq.entries;
    const uint64_t* runs = bus->io.dma_runs;
    return g_machine.irq.entries + runs[0] + runs[1] + runs[2] + runs[3];
}

uint32_t current_line() {
    const gba::GbaPpu* ppu = kelvarune::g_active_ppu;
    return ppu ? ppu->line() : 0;
}

// A loop with a measured period reads only memory and at most VCOUNT. An event in the pass that
// took no interrupt, ran no DMA and kept the line (so VCOUNT, and no new-line hook ran) changed
// nothing it reads: with nothing for the CPU to do after it, a pass that ends as it began, as
// long as the measured one, was that pass again, and so are the next ones up to the next event.
bool event_left_loop_alone(const IdleSite& site) {
    return current_line() == site.line && memory_writers() == site.memory_writers;
}

// No device ran in the pass: the epoch moved only for the VCOUNT read itself, if any.
bool no_device_ran(const IdleSite& site, uint64_t epoch_now, bool vcount_spin) {
    return epoch_now - site.epoch == (vcount_spin ? 1u : 0u);
}

// One pass over the words with no early exit, two registers at a time: the common answer is
// "equal", and a library compare call costs more than the fifteen words.
bool same_state(const IdleSite& site) {
    uint64_t diff = (site.cpsr ^ g_cpu.cpsr) | (site.prefetch_head ^ g_runtime_waits.prefetch_head) |
                    (site.regs[14] ^ g_cpu.r[14]);
#pragma GCC unroll 7
    for (size_t i = 0; i < 14; i += 2) {
        uint64_t kept = 0, now = 0;
        std::memcpy(&kept, site.regs + i, 8);
        std::memcpy(&now, g_cpu.r + i, 8);
        diff |= kept ^ now;
    }
    return site.snapshot_valid && diff == 0;
}

// Whole passes up to just before the next event: the devices then run at their event as usual.
// False once the site has skipped as often as it may.
bool skip_passes(IdleSite& site, bool vcount_spin) {
    const uint32_t previous = site.repeats++;
    if (previous >= kRepeatCap) return false;
    if (static_cast<int64_t>(site.period) >= g_runtime_tick.event_budget) return true;
    const uint64_t k = static_cast<uint64_t>(g_runtime_tick.event_budget - 1) / site.period;
    const uint64_t skip = k * site.period;
    site.skipped_period = site.period;
    runtime_pass_quiet_cycles(skip);
    g_machine.idle.skipped_cycles += skip;
    g_machine.idle.skipped_iters += k;
    ++g_machine.idle.confirmed_sites;
    if (vcount_spin) ++g_machine.idle.vcount_spin_progress;
    return true;
}

// True when the pass measured the loop's period again and skipped what it may. `self_branch`:
// the loop is known to be a branch to itself. A pass from a state to the same state in which
// no device ran repeats until the next event; when it is as long as the period that last
// skipped, it confirms itself (and no DMA stall or catch-up inflated either length).
bool observe_pass(IdleSite& site, uint32_t loop_head, uint64_t now, uint64_t epoch_now, bool same, bool self_branch) {
    const bool vcount_spin = polls_vcount(site);
    const bool quiet = undisturbed(site, epoch_now, vcount_spin) ||
                       (site.period_known && cpu_quiet() &&
                        (event_left_loop_alone(site) || self_branch || branches_to_itself(loop_head)));
    if (!same || !quiet || now == site.cycles) {
        site.period_known = false;
        site.repeats = 0;
        return false;
    }
    const uint64_t length = now - site.cycles;
    if (site.period_known && length == site.period) return skip_passes(site, vcount_spin);
    site.period = length;
    site.period_known = true;
    site.repeats = 0;
    if (length == site.skipped_period && no_device_ran(site, epoch_now, vcount_spin))
        return skip_passes(site, vcount_spin);
    return false;
}

// `same`: the registers already match the snapshot.
void take_snapshot(IdleSite& site, bool same) {
    if (!same) {
        std::copy(g_cpu.r, g_cpu.r + 15, site.regs);
        site.cpsr = g_cpu.cpsr;
        site.prefetch_head = g_runtime_waits.prefetch_head;
    }
    site.cycles = g_runtime_cycles;
    site.epoch = g_machine.timing.idle_disturb_epoch;
    site.line = current_line();
    site.memory_writers = memory_writers();
    site.snapshot_valid = true;
}

bool elision_allowed() { return g_idle_elision_on && !g_machine.timing.shadow_tick && !g_machine.irq.detaching; }

IdleSite& site_at(uint32_t loop_head) {
    IdleElision& idle = g_machine.idle;
    if (!idle.last_site || idle.last_head != loop_head) {
        idle.last_site = &idle.sites[loop_head];
        idle.last_head = loop_head;
    }
    return *idle.last_site;
}

// One back-edge: true when it skipped to the event with the period confirmed.
bool backedge_pass(IdleSite& site, uint32_t loop_head, bool self_branch) {
    const bool same = same_state(site);
    const bool skipped =
        observe_pass(site, loop_head, g_runtime_cycles, g_machine.timing.idle_disturb_epoch, same, self_branch);
    take_snapshot(site, same);
    return skipped;
}

// The pass of a branch to itself that translated code would run next does nothing but tick its
// period: at the loop head, with nothing for the yield test and no trace, its tick reaching
// the event.
bool pass_only_ticks(const IdleSite& site, uint32_t loop_head) {
    return g_cpu.r[15] == loop_head && !g_runtime_trace_enabled && site.period <= UINT32_MAX &&
           static_cast<int64_t>(site.period) >= g_runtime_tick.event_budget && cpu_quiet();
}

}  // namespace

bool g_idle_elision_on = env_not_zero("KELVARUNE_IDLE_ELISION");

namespace kelvarune {

void idle_forget_sites() {
    g_machine.idle.sites.clear();
    g_machine.idle.last_site = nullptr;
    g_machine.idle.vcount_spin_progress = 0;
}

size_t idle_site_count() { return g_machine.idle.sites.size(); }

void idle_print_totals() {
    const IdleElision& idle = g_machine.idle;
    if (idle.skipped_cycles == 0) return;
    std::fprintf(stderr, "[idle] elided %llu loop iterations (%llu cycles) over %llu skip ops across %zu site(s)\n",
                 static_cast<unsigned long long>(idle.skipped_iters),
                 static_cast<unsigned long long>(idle.skipped_cycles),
                 static_cast<unsigned long long>(idle.confirmed_sites), idle.sites.size());
}

}  // namespace kelvarune

// A branch to itself that skipped to its event runs the pass that reaches the event here, and
// the back-edge after it, from event to event for as long as that is all translated code would
// do: the ticks are the same, with no return to the loop in between. The code is the one
// translated pass of this back-edge, so its opcode is read once.
extern "C" void runtime_idle_backedge(uint32_t loop_head) {
    if (!elision_allowed()) return;
    IdleSite& site = site_at(loop_head);
    bool skipped = backedge_pass(site, loop_head, false);
    if (!skipped || !branches_to_itself(loop_head)) return;
    while (skipped && pass_only_ticks(site, loop_head)) {
        runtime_tick(static_cast<uint32_t>(site.period));
        skipped = elision_allowed() && backedge_pass(site, loop_head, true);
    }
}
