#include "runtime/core/runtime_bus_bridge.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "armv4t/arm_ir.h"
#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"
#include "gba/gba_waitstates.h"
#include "runtime/core/bridged_plain_access.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/runtime_idle.h"
#include "runtime/core/runtime_trace.h"
#include "runtime/core/runtime_yield.h"

using kelvarune::g_machine;

namespace kelvarune {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kIoRegion = 0x04000000;
using bridged::kBiosEnd;
constexpr uint32_t kDispstat = 0x04;
constexpr uint32_t kPictureRegistersEnd = 0x56;  // past BLDY
constexpr uint32_t kTimersFirst = 0x100;
constexpr uint32_t kTimersEnd = 0x110;
constexpr uint32_t kSerialFirst = 0x120;  // SIO, RCNT and the JOY bus
constexpr uint32_t kSerialEnd = 0x160;
constexpr uint32_t kInterruptFirst = 0x200;  // IE and IF
constexpr uint32_t kInterruptEnd = 0x204;
constexpr uint32_t kImeFirst = 0x208;
constexpr uint32_t kImeEnd = 0x20C;
constexpr uint32_t kHaltFirst = 0x300;  // POSTFLG and HALTCNT
constexpr uint32_t kHaltEnd = 0x302;
constexpr uint32_t kGpioFirst = 0xC0;
constexpr uint32_t kGpioLast = 0xCB;
constexpr uint32_t kHostServiceCalls = 16384;
constexpr auto kHostServiceInterval = std::chrono::nanoseconds(8000000);
constexpr uint32_t kHaltWakeCycles = 7;
constexpr int kDmaHBlank = 2;
constexpr int kDmaVBlank = 1;
constexpr uint16_t kIrqVBlank = 1;
constexpr uint16_t kIrqHBlank = 2;
constexpr uint16_t kIrqVCount = 4;
constexpr uint16_t kDispstatVBlankIrq = 1u << 3;
constexpr uint16_t kDispstatHBlankIrq = 1u << 4;
constexpr uint16_t kDispstatVCountIrq = 1u << 5;

bool env_phase_prof() {
    const char* v = std::getenv("KELVARUNE_PHASE_PROF");
    return v && std::strcmp(v, "0") != 0;
}

const bool g_phase_prof_on = env_phase_prof();

// KELVARUNE_CYC_LO / KELVARUNE_CYC_HI: print the time events whose clock lies in [lo, hi].
struct CycleProbe {
    bool on = false;
    uint64_t lo = 0;
    uint64_t hi = 0;
};

CycleProbe read_cycle_probe() {
    CycleProbe p;
    const char* hi = std::getenv("KELVARUNE_CYC_HI");
    const char* lo = std::getenv("KELVARUNE_CYC_LO");
    p.hi = hi ? static_cast<uint64_t>(std::atoll(hi)) : 0;
    p.lo = lo ? static_cast<uint64_t>(std::atoll(lo)) : 0;
    p.on = p.hi != 0;
    return p;
}

// Read once at start-up like the phase profiler's switch: the tick asks at every call, and a
// guarded function-local static there costs a measurable share of translated code's time.
const CycleProbe g_cycle_probe = read_cycle_probe();

inline void probe(const char* label, uint64_t add) {
    const CycleProbe& p = g_cycle_probe;
    if (__builtin_expect(!p.on, 1) || g_runtime_cycles < p.lo || g_runtime_cycles > p.hi) return;
    std::fprintf(stderr, "[cycprobe] %-12s [%s] +%u  clk=%llu->%llu  pc=%08x cpsr=%08x\n", label,
                 g_machine.timing.tick_ctx,
                 static_cast<unsigned>(add), static_cast<unsigned long long>(g_runtime_cycles),
                 static_cast<unsigned long long>(g_runtime_cycles + add), g_cpu.r[15], g_cpu.cpsr);
}

uint32_t min_event(uint32_t a, uint32_t b) { return a < b ? a : b; }

uint32_t next_event(gba::GbaBus& bus, gba::GbaPpu& ppu) {
    const uint32_t devices = min_event(ppu.cycles_until_next_event(), bus.io.cycles_until_next_timer_event());
    const uint32_t e = min_event(min_event(devices, bus.audio.cycles_until_next_sample()),
                                 bus.io.cycles_until_next_sio_event());
    return e == 0 ? 1 : e;
}

// The devices lag the CPU by the pending cycles, and the budget counts from the CPU.
void recompute_horizon(gba::GbaBus& bus, gba::GbaPpu& ppu) {
    g_runtime_tick.event_budget = static_cast<int64_t>(next_event(bus, ppu)) -
                                  static_cast<int64_t>(std::min<uint64_t>(g_runtime_tick.pending_cycles, INT32_MAX));
}

void render_line(gba::GbaBus& bus, gba::GbaPpu& ppu) {
    const uint16_t dispcnt = bus.io.read16(0);
    if (!g_phase_prof_on) {
        ppu.render_scanline(ppu.line(), dispcnt, bus.io.regs, bus.vram, bus.oam, bus.palette);
        return;
    }
    const Clock::time_point start = Clock::now();
    ppu.render_scanline(ppu.line(), dispcnt, bus.io.regs, bus.vram, bus.oam, bus.palette);
    g_machine.scanline_profile.ns += static_cast<uint64_t>(std::chrono::nanoseconds(Clock::now() - start).count());
    ++g_machine.scanline_profile.count;
}

void call(const std::function<void()>& hook) {
    if (hook) hook();
}

// What one PPU step started, handed to the session hooks and the interrupt controller.
void handle_ppu_events(gba::GbaBus& bus, gba::GbaPpu& ppu, uint32_t events) {
    const uint16_t dispstat = bus.io.dispstat();
    const bool vblank = (events & gba::kPpuVBlankStart) != 0;
    const bool hblank = (events & gba::kPpuHBlankStart) != 0;
    const bool new_frame = (events & gba::kPpuNewFrame) != 0;
    if (hblank && ppu.line() < gba::kScreenHeight) {
        render_line(bus, ppu);
        bus.io.run_timed_dma(kDmaHBlank);
    }
    if (vblank) {
        ppu.mark_framebuffer_latched();
        ++g_machine.timing.vblank_starts;
        g_runtime_tick.attention = 1;
        bus.io.run_timed_dma(kDmaVBlank);
        call(g_vblank_input_hook);
        if (ppu.frame_counter() >= g_machine.present.stop_frame) {
            g_machine.present.frame_stop = true;
            g_runtime_tick.attention = 1;
        }
    }
    if (new_frame) call(g_frame_start_hook);
    if (vblank && (dispstat & kDispstatVBlankIrq)) bus.io.request_irq(kIrqVBlank);
    if (hblank && (dispstat & kDispstatHBlankIrq)) bus.io.request_irq(kIrqHBlank);
    if ((events & gba::kPpuVCountMatch) && (dispstat & kDispstatVCountIrq)) bus.io.request_irq(kIrqVCount);
}

void step_devices(gba::GbaBus& bus, gba::GbaPpu& ppu, uint32_t step) {
    bus.audio.tick(step);
    bus.io.tick_timers(step);
    bus.io.tick_sio(step);
    const auto vcount_target = static_cast<uint16_t>(bus.io.dispstat() >> 8);
    handle_ppu_events(bus, ppu, ppu.tick(step, vcount_target));
}

// A run of the devices: inside it, stolen cycles wait in the pending count for the run.
class DeviceRun {
public:
    DeviceRun() : outer_(g_machine.timing.in_device_tick) {
        g_machine.timing.in_device_tick = true;
        ++g_machine.timing.idle_disturb_epoch;
    }
    ~DeviceRun() { g_machine.timing.in_device_tick = outer_; }
    DeviceRun(const DeviceRun&) = delete;
    DeviceRun& operator=(const DeviceRun&) = delete;

private:
    bool outer_;
};

// Steps end exactly at each device's next event, so no event is stepped over. With
// `short_of_event` the caller knows that n ends before the next event, so it is one step.
void tick_devices(gba::GbaBus& bus, gba::GbaPpu& ppu, uint64_t n, bool short_of_event = false) {
    const DeviceRun run;
    if (short_of_event) {
        step_devices(bus, ppu, static_cast<uint32_t>(n));
        return;
    }
    while (n > 0) {
        const auto step = static_cast<uint32_t>(std::min<uint64_t>(n, next_event(bus, ppu)));
        step_devices(bus, ppu, step);
        n -= step;
    }
}

// Takes the pending count first: a hook inside the run may add stolen cycles to it. The
// devices lag the CPU by the pending cycles and the budget counts from the CPU, so their next
// event is budget + pending cycles away: with budget left, all the pending cycles fall short of it.
void run_pending(gba::GbaBus& bus, gba::GbaPpu& ppu) {
    const uint64_t n = g_runtime_tick.pending_cycles;
    g_runtime_tick.pending_cycles = 0;
    if (n) tick_devices(bus, ppu, n, g_runtime_tick.event_budget > 0 && n <= UINT32_MAX);
}

// At the budget's end the devices run through every event the pending cycles reach. The cycles
// past the last one stay pending: they fall short of the next event, so stepping them now would
// start nothing, and the next catch-up steps them with whatever follows. The budget counts from
// the CPU, as after a full catch-up; cycles a hook stole during the run join the pending ones.
[[gnu::always_inline]] inline void run_to_event(gba::GbaBus& bus, gba::GbaPpu& ppu) {
    uint64_t n = g_runtime_tick.pending_cycles;
    if (n == 0) {
        recompute_horizon(bus, ppu);
        return;
    }
    g_runtime_tick.pending_cycles = 0;
    const DeviceRun run;
    uint32_t event = next_event(bus, ppu);
    while (n >= event) {
        step_devices(bus, ppu, event);
        n -= event;
        event = next_event(bus, ppu);
    }
    g_runtime_tick.pending_cycles += n;
    g_runtime_tick.event_budget = event - static_cast<int64_t>(n);
}

// DMA stalls the CPU: its cycles pass for the devices as well.
void settle_stolen_cycles(gba::GbaBus& bus, gba::GbaPpu& ppu) {
    const uint32_t stolen = bus.io.dma_cycles;
    if (stolen == 0) return;
    bus.io.dma_cycles = 0;
    probe("dma_steal", stolen);
    g_runtime_cycles += stolen;
    if (g_machine.timing.in_device_tick) {
        g_runtime_tick.event_budget -= stolen;
        g_runtime_tick.pending_cycles += stolen;
        return;
    }
    run_pending(bus, ppu);
    tick_devices(bus, ppu, stolen);
    recompute_horizon(bus, ppu);
}

void service_host_if_due() {
    HostServicePace& pace = g_machine.host_service;
    if (++pace.calls % kHostServiceCalls != 0) return;
    const Clock::time_point now = Clock::now();
    if (!pace.started) {
        pace.started = true;
        pace.last = now;
        return;
    }
    if (now - pace.last < kHostServiceInterval) return;
    pace.last = now;
    g_host_service_hook();
}

// R15 already holds the next instruction, which is where the handler returns to. The wake-up
// cycles are counted as a tick counts them: the devices run through them with the cycles before
// them, at the next event or the next access that needs them.
void take_interrupt(gba::GbaBus& bus, gba::GbaPpu& ppu) {
    if (bus.io.halted) {
        g_machine.timing.irq_from_halt = 1;
        bus.io.halted = false;
        probe("irq_wake", kHaltWakeCycles);
        g_runtime_cycles += kHaltWakeCycles;
        g_runtime_tick.pending_cycles += kHaltWakeCycles;
        g_runtime_tick.event_budget -= kHaltWakeCycles;
        if (g_runtime_tick.event_budget <= 0) run_to_event(bus, ppu);
    } else {
        g_machine.timing.irq_from_halt = 0;
    }
    runtime_irq(g_cpu.r[15]);
}

using bridged::is_io;
using bridged::store_bios_access;

// The picture's registers, DISPSTAT aside, start no DMA and move no device's next event.
[[gnu::always_inline]] inline bool keeps_horizon(uint32_t address, uint32_t width) {
    const uint32_t offset = address - kIoRegion;
    return offset + width <= kPictureRegistersEnd && (offset + width <= kDispstat || offset >= kDispstat + 2);
}

bool overlaps(uint32_t offset, uint32_t width, uint32_t first, uint32_t end) {
    return offset < end && offset + width > first;
}

// Short of the next event a device changes no register but where a counter runs: the timers
// count every cycle, and a serial peer may answer at any time. The rest (VCOUNT, DISPSTAT's
// flags, IF, the sound chip's status) moves only at an event, which the budget says is ahead.
// The timers' counters are worked out from the pending cycles; the serial port is stepped.
bool read_needs_devices(uint32_t offset, uint32_t width) {
    return g_runtime_tick.event_budget <= 0 || overlaps(offset, width, kSerialFirst, kSerialEnd);
}

// The cycles a timer read is answered ahead of the timers by: the pending ones, where a
// catch-up would have stepped them.
uint64_t timer_read_ahead(uint32_t offset, uint32_t width) {
    const bool devices_step = !g_machine.timing.shadow_tick && !g_machine.timing.in_device_tick && g_active_ppu;
    return devices_step && overlaps(offset, width, kTimersFirst, kTimersEnd) ? g_runtime_tick.pending_cycles : 0;
}

// IE, IF, IME and HALTCNT steer no device: a device only raises IF, and only at an event, so
// short of the next one a write there lands as it would after a catch-up and moves no event.
// What it may change is whether an interrupt can be taken, which the next full tick asks.
[[gnu::always_inline]] inline bool steers_no_device(uint32_t address, uint32_t width) {
    const uint32_t offset = address - kIoRegion;
    const uint32_t end = offset + width;
    return (offset >= kInterruptFirst && end <= kInterruptEnd) || (offset >= kImeFirst && end <= kImeEnd) ||
           (offset >= kHaltFirst && end <= kHaltEnd);
}

// The picture's registers are read only at the line's events, so a write short of the next
// one lands before it whether or not the devices have caught up; so does one to the interrupt
// controller. Every other register steers a device as it runs.
[[gnu::always_inline]] inline bool write_needs_devices(uint32_t address, uint32_t width) {
    return g_runtime_tick.event_budget <= 0 || !(keeps_horizon(address, width) || steers_no_device(address, width));
}

// Answers the cycles the timers' counters are to be read ahead by.
uint64_t note_io_read(uint32_t address, uint32_t width) {
    const uint64_t before = g_machine.timing.idle_disturb_epoch;
    const uint32_t offset = address - kIoRegion;
    uint64_t ahead = 0;
    if (read_needs_devices(offset, width)) {
        runtime_mmio_catch_up();
    } else {
        ahead = timer_read_ahead(offset, width);
    }
    ++g_machine.timing.idle_disturb_epoch;
    g_machine.last_mmio_read.addr = address;
    g_machine.last_mmio_read.width = width;
    g_machine.last_mmio_read.pc = g_cpu.r[15];
    g_machine.last_mmio_read.disturb = static_cast<uint32_t>(g_machine.timing.idle_disturb_epoch - before);
    g_machine.last_mmio_read.epoch = g_machine.timing.idle_disturb_epoch;
    return ahead;
}

// Plain cartridge memory has no side effects; the GPIO port inside it does.
bool read_disturbs(uint32_t address) {
    const uint32_t region = address >> 24;
    if (region < 0x08 || region > 0x0D) return true;
    const uint32_t off = address & 0x1FFFFFF;
    return off >= kGpioFirst && off <= kGpioLast;
}

template <unsigned W> uint32_t bus_value(gba::GbaBus& bus, uint32_t address) {
    if constexpr (W == 1) return bus.read8(address);
    if constexpr (W == 2) return bus.read16(address);
    return bus.read32(address);
}

// The registers the I/O block answers inline, where no observer would hear of the read.
template <unsigned W> uint32_t read_io_register(gba::GbaBus& bus, uint32_t address) {
    const uint32_t offset = address - kIoRegion;
    uint32_t value = 0;
    if (!bus.observer && bus.io.read_common<W>(offset, &value)) return value;
    return bus.read_io<W>(address, offset);
}

template <unsigned W> [[gnu::noinline]] uint32_t bridged_read_slow(uint32_t address) {
    bool traceable = false;
    uint64_t timers_ahead = 0;
    if (is_io(address)) {
        timers_ahead = note_io_read(address, W);
    } else if (address >= kBiosEnd && (address < 0x02000000u || address > 0x03FFFFFFu)) {
        traceable = address > 0x0DFFFFFFu;
        if (read_disturbs(address)) ++g_machine.timing.idle_disturb_epoch;
    }
    uint32_t value = 0;
    if (gba::GbaBus* bus = g_active_bus) {
        store_bios_access(*bus);
        value = is_io(address) ? read_io_register<W>(*bus, address) : bus_value<W>(*bus, address);
        if (timers_ahead) value = bus->io.timer_read_after(address - kIoRegion, W, value, timers_ahead);
    }
    uint32_t replaced = value;
    if (g_runtime_bus_read_override && g_runtime_bus_read_override(g_cpu.r[15], address, W, value, &replaced))
        value = replaced;
    if (g_runtime_trace_enabled && traceable) runtime_trace_event(kTraceMemRead, g_cpu.r[15], address, value, W);
    return value;
}

// Work RAM and plain cartridge ROM are read with no bookkeeping and no stack frame; all the
// rest is a tail call.
template <unsigned W> uint32_t bridged_read(uint32_t address) {
    if (uint32_t plain; bridged::plain_read<W>(address, &plain)) return plain;
    return bridged_read_slow<W>(address);
}

// A store the plain path turned down: it has been asked for the span already.
template <unsigned W> [[gnu::noinline]] void bridged_write_slow(gba::GbaBus* bus, uint32_t address, uint32_t value) {
    if (!bus) return;
    if (!is_io(address)) return bridged::store_through_bus<W>(*bus, address, value);
    const bool catch_up = write_needs_devices(address, W);
    if (catch_up) runtime_mmio_catch_up();
    bridged::store_io<W>(*bus, address, value);
    // A DMA start, a timer or the interrupt registers may have moved the next event (and an
    // interrupt they let through is the next tick's, which the resync sends out of line); a
    // halt is for the yield test to answer, and of all a write can do only that is. Cycles a
    // DMA stole while the devices caught up are settled here in any case, and the cycle probe
    // sees every write. The interrupt controller short of the event moves nothing, but an
    // interrupt it lets through is still the next full tick's.
    const bool interrupts_only = !catch_up && steers_no_device(address, W);
    if (interrupts_only && !(g_cpu.cpsr & kCpsrI) && bus->io.irq_pending()) g_runtime_tick.fast = 0;
    const bool moves_no_event = keeps_horizon(address, W) || interrupts_only;
    if (!moves_no_event || bus->io.dma_cycles != 0 || g_machine.timing.in_device_tick || g_cycle_probe.on)
        runtime_resync_horizon();
    if (bus->io.halted) g_runtime_tick.attention = 1;
}

// Translated code stores mostly into plain memory: that path takes no stack frame, and all
// the rest is a tail call.
template <unsigned W> void bridged_write(uint32_t address, uint32_t value) {
    gba::GbaBus* bus = g_active_bus;
    if (__builtin_expect(bus != nullptr, 1) && bridged::plain_store<W>(*bus, address, value)) return;
    bridged_write_slow<W>(bus, address, value);
}

}  // namespace

// Whether the next ticks short of the event only count, as the inline tick assumes: every
// state change that could make one do more (an interrupt that can now be taken, a DMA stall, a
// hook) clears the flag, and the full tick sets it again from here.
void refresh_fast_tick() {
    const gba::GbaBus* bus = g_active_bus;
    const bool quiet = bus && g_active_ppu && !g_machine.timing.shadow_tick && !g_host_service_hook &&
                       !g_cycle_probe.on && !g_machine.irq.detaching && bus->io.dma_cycles == 0 &&
                       ((g_cpu.cpsr & kCpsrI) || !bus->io.irq_pending());
    g_runtime_tick.fast = quiet ? 1 : 0;
}

uint32_t halted_sleep_cycles(const gba::GbaBus& bus, const gba::GbaPpu& ppu) {
    const uint32_t devices = std::min({ppu.cycles_until_next_event(), bus.io.cycles_until_next_timer_event(),
                                       bus.audio.cycles_until_next_sample()});
    const int64_t budget = g_runtime_tick.event_budget;
    if (devices == 0 || budget <= 0) return 1;
    return static_cast<uint32_t>(std::min<int64_t>(devices, budget));
}

void sync_bios_access() {
    if (g_active_bus) store_bios_access(*g_active_bus);
}

}  // namespace kelvarune

using namespace kelvarune;

extern "C" {

uint32_t bus_read_u8(uint32_t address) { return bridged_read<1>(address); }
uint32_t bus_read_u16(uint32_t address) { return bridged_read<2>(address); }
uint32_t bus_read_u32(uint32_t address) { return bridged_read<4>(address); }
void bus_write_u8(uint32_t address, uint8_t value) { bridged_write<1>(address, value); }
void bus_write_u16(uint32_t address, uint16_t value) { bridged_write<2>(address, value); }
void bus_write_u32(uint32_t address, uint32_t value) { bridged_write<4>(address, value); }

uint32_t runtime_mem_cycles(uint32_t address, uint32_t width, int sequential) {
    if (!g_active_bus) return 1;
    return static_cast<uint32_t>(g_active_bus->access_cycles(address, static_cast<uint8_t>(width), sequential != 0));
}

uint32_t runtime_mul_cycles(uint32_t operand, int is_signed, uint32_t kind) {
    return static_cast<uint32_t>(armv4t::mul_wait_cycles(operand, is_signed != 0, kind));
}

// The prefetch model answers in cycles after the stall; translated code adds the difference.
uint32_t runtime_prefetch_stall_delta(uint32_t data_cycles, uint32_t pc, int thumb) {
    const int d = static_cast<int>(std::min<uint32_t>(data_cycles, INT32_MAX));
    if (g_machine.timing.shadow_tick) {
        RuntimeWaitTable copy = g_runtime_waits;
        return static_cast<uint32_t>(gba::waits_prefetch_stall(copy, d, pc, thumb != 0) - d);
    }
    return static_cast<uint32_t>(gba::waits_prefetch_stall(g_runtime_waits, d, pc, thumb != 0) - d);
}

void runtime_mmio_catch_up() {
    gba::GbaBus* bus = g_active_bus;
    gba::GbaPpu* ppu = g_active_ppu;
    // The devices may raise an interrupt as they catch up, but not short of their next event:
    // cycles the inline tick counted are, so the tick may go on counting after them.
    if (g_runtime_tick.event_budget <= 0) g_runtime_tick.fast = 0;
    // Inside a device run the devices are already being advanced; pending cycles wait for it.
    if (g_machine.timing.shadow_tick || !bus || !ppu || g_machine.timing.in_device_tick) return;
    run_pending(*bus, *ppu);
}

void runtime_resync_horizon() {
    gba::GbaBus* bus = g_active_bus;
    gba::GbaPpu* ppu = g_active_ppu;
    g_runtime_tick.fast = 0;
    if (g_machine.timing.shadow_tick || !bus || !ppu) return;
    probe("resync", 0);
    settle_stolen_cycles(*bus, *ppu);
    recompute_horizon(*bus, *ppu);
}

bool runtime_ticks_only_count() {
    return !g_machine.timing.shadow_tick && !g_host_service_hook && !g_cycle_probe.on && g_active_bus && g_active_ppu;
}

uint64_t runtime_quiet_cycles() {
    const bool counts_only = runtime_ticks_only_count() && g_active_bus->io.dma_cycles == 0;
    const int64_t budget = g_runtime_tick.event_budget;
    return counts_only && budget > 1 ? static_cast<uint64_t>(budget - 1) : 0;
}

void runtime_tick(uint32_t cycles) {
    if (g_machine.timing.shadow_tick) {
        g_machine.timing.shadow_cycles += cycles;
        return;
    }
    gba::GbaBus* bus = g_active_bus;
    gba::GbaPpu* ppu = g_active_ppu;
    // Code unwinding after its handlers were let go runs no further instruction.
    if (!bus || !ppu || cycles == 0 || g_machine.irq.detaching) return;
    if (g_host_service_hook) service_host_if_due();
    probe("tick", cycles);
    g_runtime_cycles += cycles;
    g_runtime_tick.event_budget -= cycles;
    g_runtime_tick.pending_cycles += cycles;
    if (g_runtime_tick.event_budget <= 0) run_to_event(*bus, *ppu);
    settle_stolen_cycles(*bus, *ppu);
    if (!(g_cpu.cpsr & kCpsrI) && bus->io.irq_pending()) take_interrupt(*bus, *ppu);
    refresh_fast_tick();
}

}  // extern "C"
