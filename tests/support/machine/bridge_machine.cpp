/*
 * Binds a heap-allocated bus and PPU to the runtime's globals and runs guest code against them
 * through the bridge. The guest's harness calls back after each instruction, and there the
 * registers move to g_cpu, time advances, and the registers move back with any interrupt entry. In
 * between, the bus adapter refreshes R15 and CPSR in g_cpu before each access. The active
 * hardware, the hooks and g_cpu are global, so just one machine can be in use at a time.
 */
#include "support/machine/bridge_machine.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "runtime/core/cpu/arm_cpu_bridge.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_idle.h"
#include "runtime/core/runtime_yield.h"
#include "support/machine/runtime_state.h"

namespace kvtest {

namespace {

// Bounds the wait for a halt that no interrupt ends.
constexpr uint64_t kHaltedBudget = 4ull * gba::kCyclesPerFrame;

}  // namespace

void reset_bridge_state() {
    reset_runtime_state();
    kelvarune::set_active_bus(nullptr);
    kelvarune::set_active_ppu(nullptr);
    g_runtime_bus_read_override = nullptr;
    g_runtime_force_interp_hook = nullptr;
    kelvarune::runtime_set_break_pc(0);
    runtime_set_frame_present_hook({});
    runtime_set_host_service_hook({});
    runtime_set_frame_start_hook({});
    runtime_set_vblank_input_hook({});
}

BridgeMachine::BridgeMachine() : bus_(std::make_unique<gba::GbaBus>()), ppu_(std::make_unique<gba::GbaPpu>()) {
    // Has to come first: it sets the active bus and PPU to null, which would undo the binding
    // below.
    reset_bridge_state();
    bus_->io.bus = bus_.get();
    bus_->io.ppu = ppu_.get();
    kelvarune::set_active_bus(bus_.get());
    kelvarune::set_active_ppu(ppu_.get());
}

BridgeMachine::~BridgeMachine() {
    kelvarune::set_active_bus(nullptr);
    kelvarune::set_active_ppu(nullptr);
}

void BridgeMachine::boot_cartridge() {
    // Zeroed first, so that no field keeps a value from an earlier run.
    std::memset(&g_cpu, 0, sizeof g_cpu);
    kelvarune::store_interp_into_arm_cpu(cartridge_entry_state(), g_cpu);
}

void BridgeMachine::load(std::vector<uint8_t> rom, const std::vector<uint8_t>& bios) {
    rom_ = std::move(rom);
    // The bus holds a raw pointer into rom_, so it is set after the move, and again on each load.
    bus_->rom = rom_.data();
    bus_->rom_size = rom_.size();
    bus_->matrix.configure(rom_.data(), rom_.size());
    // Without a BIOS image, one loaded earlier stays mapped.
    if (bios.empty()) return;
    bios_ = std::make_unique<gba::GbaBios>();
    // A longer image is cut at kSize; a shorter one fills just the start.
    std::memcpy(bios_->image, bios.data(), std::min<size_t>(bios.size(), gba::GbaBios::kSize));
    bios_->loaded = true;
    bus_->bios = bios_.get();
}

void BridgeBus::sync() const {
    if (!cpu_) return;
    // The other registers in g_cpu stay as of the last completed instruction.
    g_cpu.r[15] = cpu_->r[15];
    g_cpu.cpsr = cpu_->cpsr.pack();
}

uint8_t BridgeBus::read8(uint32_t addr) {
    sync();
    return static_cast<uint8_t>(bus_read_u8(addr));
}

uint16_t BridgeBus::read16(uint32_t addr) {
    sync();
    return static_cast<uint16_t>(bus_read_u16(addr));
}

uint32_t BridgeBus::read32(uint32_t addr) {
    sync();
    return bus_read_u32(addr);
}

void BridgeBus::write8(uint32_t addr, uint8_t value) {
    sync();
    bus_write_u8(addr, value);
}

void BridgeBus::write16(uint32_t addr, uint16_t value) {
    sync();
    bus_write_u16(addr, value);
}

void BridgeBus::write32(uint32_t addr, uint32_t value) {
    sync();
    bus_write_u32(addr, value);
}

int BridgeBus::access_cycles(uint32_t addr, uint8_t width, bool sequential) const {
    return bus_.access_cycles(addr, width, sequential);
}

int BridgeBus::code_wait(uint32_t addr, bool thumb, bool sequential) const {
    return bus_.code_wait(addr, thumb, sequential);
}

int BridgeBus::prefetch_stall(int cycles, uint32_t pc, bool thumb) { return bus_.prefetch_stall(cycles, pc, thumb); }

BridgeGuest::BridgeGuest(BridgeMachine& machine)
    : machine_(machine), bus_(machine.bus()), harness_(bus_, [this](uint32_t cycles) { after_instruction(cycles); }) {
    bus_.follow(harness_.cpu());
    harness_.boot_cartridge();
}

// The registers must be in g_cpu before runtime_tick, which may enter an interrupt there, and are
// read back only after the halt is over.
void BridgeGuest::after_instruction(uint32_t cycles) {
    // The fetch of the instruction just run left its address in g_cpu.
    const uint32_t executed = g_cpu.r[15];
    kelvarune::store_interp_into_arm_cpu(harness_.cpu(), g_cpu);
    const uint32_t next = g_cpu.r[15];
    runtime_tick(cycles);
    wait_while_halted();
    const bool interrupted = g_cpu.r[15] != next;
    kelvarune::load_arm_cpu_into_interp(g_cpu, harness_.cpu());
    // Going from 0x08000010 to 0x08000008 counts as a backward branch; a jump made by an interrupt
    // does not.
    if (!interrupted && next < executed) runtime_idle_backedge(next);
}

// As the session's guest slice: no code runs while halted, time goes from event to event.
void BridgeGuest::wait_while_halted() {
    gba::GbaBus& bus = machine_.bus();
    uint64_t budget = kHaltedBudget;
    while (bus.io.halted && budget > 0) {
        uint32_t e = std::min(machine_.ppu().cycles_until_next_event(), bus.io.cycles_until_next_timer_event());
        // Zero would never advance time, and the all-ones value is no usable distance, so both
        // become one cycle.
        if (e == 0 || e == 0xFFFFFFFFu) e = 1;
        // Keeps e within the budget, so that the subtraction below cannot wrap.
        e = static_cast<uint32_t>(std::min<uint64_t>(e, budget));
        runtime_tick(e);
        budget -= e;
    }
}

}  // namespace kvtest
