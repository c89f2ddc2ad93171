#pragma once
// The running machine's state outside the guest CPU and the devices: guest time and the device
// run, present-in-place and the yield answer, the guest call-return stack and the dispatch
// cache. One object at a fixed address holds it, so the hot paths reach each field directly;
// the session resets it as a whole when a run starts. The few globals that translated code
// names (runtime/runtime_arm.h) stay apart from it.
#include <chrono>
#include <cstdint>

#include "runtime/core/dispatch_tables.h"

constexpr uint32_t kCallReturnStackSize = 1024;

namespace kelvarune {

// Guest time as the bus bridge moves it on, and the lazy device run behind it.
struct MachineTiming {
    int64_t event_budget = 0;     // cycles left before the next device event
    uint64_t pending_cycles = 0;  // counted but not yet run through the devices
    uint32_t shadow_tick = 0;     // non-zero: time goes to shadow_cycles only
    bool in_device_tick = false;
    // Advanced by every device run and every access that may have side effects.
    uint64_t idle_disturb_epoch = 0;
    uint64_t vblank_starts = 0;
    uint64_t yielded_vblank_start = 0;
    uint64_t state_epoch = 0;  // advanced whenever the machine state is replaced
    uint64_t shadow_cycles = 0;
    // 1 while the interrupt being entered woke a halted CPU.
    uint32_t irq_from_halt = 0;
    // Who is ticking, for the cycle probe: "gen", "bridge" or "finterp".
    const char* tick_ctx = "gen";
};

// The last I/O read: address, width in bytes, R15 at the time, and how far it moved the disturb
// epoch (1, or 2 when it first had to run the devices through pending cycles).
struct LastMmioRead {
    uint32_t addr = 0;
    uint32_t width = 0;
    uint32_t pc = 0;
    uint32_t disturb = 0;
};

// The host service hook's pacing: it is due every 16384 ticks once 8 ms have passed.
struct HostServicePace {
    uint32_t calls = 0;
    bool started = false;
    std::chrono::steady_clock::time_point last{};
};

// Scanline render time while phase profiling (KELVARUNE_PHASE_PROF) is on.
struct ScanlineProfile {
    uint64_t ns = 0;
    uint64_t count = 0;
};

struct PresentState {
    bool in_hook = false;
    bool unwind = false;
    bool quit = false;
    uint64_t stack_base = 0;  // host stack address; 0 = not marked
    uint32_t force_interp_step_active = 0;
    uint64_t call_depth_unwinds = 0;
    uint64_t stack_unwinds = 0;
    // The last answer of runtime_should_yield, which dispatch hands back to its host callers.
    int yield_answer = 0;
};

// Pending return addresses of translated guest calls, kept in step with the host call chain.
struct CallReturnStack {
    uint32_t entries[kCallReturnStackSize] = {};  // index 0 is the oldest
    uint32_t depth = 0;
    // Entries below the floor belong to the code that the running IRQ handler interrupted.
    uint32_t floor = 0;
    // Entries below the watermark came from a savestate and have no host frame behind them.
    uint32_t hostless = 0;
    uint64_t evictions = 0;
};

// The dispatcher's last lookups: a slot holds the table it was found in and its row.
struct DispatchTable {
    const DispatchEntry* rows = nullptr;
    uint32_t count = 0;
};

struct DispatchCacheSlot {
    const DispatchTable* table = nullptr;
    const DispatchEntry* row = nullptr;
};

constexpr uint32_t kDispatchCacheSlots = 4096;

struct RuntimeMachine {
    MachineTiming timing;
    LastMmioRead last_mmio_read;
    HostServicePace host_service;
    ScanlineProfile scanline_profile;
    PresentState present;
    CallReturnStack calls;
    DispatchCacheSlot dispatch_cache[kDispatchCacheSlots];
};

extern RuntimeMachine g_machine;

// Back to the state of a fresh process, at the start of a run.
void runtime_machine_reset();

}  // namespace kelvarune
