#pragma once
// The running machine's state outside the guest CPU and the devices: guest time and the device
// run, present-in-place and the yield answer, the guest call-return stack, IRQ nesting, the
// dispatch caches, dispatch misses, the interpreter bridge's counts and idle-loop elision. One
// object at a fixed address holds it, so the hot paths reach each field directly; the session
// resets it as a whole when a run starts. The globals that translated code names
// (runtime/runtime_arm.h) stay apart from it, as do the program's registered tables, the
// session's wiring (active hardware, hooks) and the switches of the process.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "runtime/core/dispatch_tables.h"

constexpr uint32_t kCallReturnStackSize = 1024;

namespace kelvarune {

// Guest time as the bus bridge moves it on, and the lazy device run behind it.
// The budget of the next device event and the cycles not yet run are g_runtime_tick's, which
// translated code's inline tick moves on.
struct MachineTiming {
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

// The last I/O read: address, width in bytes, R15 at the time, how far it moved the disturb
// epoch (1, or 2 when it first had to run the devices through pending cycles), and the epoch
// it left, which tells whether it came after a given point.
struct LastMmioRead {
    uint32_t addr = 0;
    uint32_t width = 0;
    uint32_t pc = 0;
    uint32_t disturb = 0;
    uint64_t epoch = 0;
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
    // A run bounded in frames ends at the VBlank start of this frame (the PPU's counter), at the
    // first instruction boundary outside interrupt handlers, the same machine point on every
    // path; UINT64_MAX for none. `frame_stop` is set from that VBlank on.
    uint64_t stop_frame = UINT64_MAX;
    bool frame_stop = false;
    uint64_t stack_base = 0;  // host stack address; 0 = not marked
    uint32_t force_interp_step_active = 0;
    uint64_t call_depth_unwinds = 0;
    uint64_t stack_unwinds = 0;
    // The last answer of runtime_should_yield, which dispatch hands back to its host callers.
    int yield_answer = 0;
    // Set around a guest call that the host makes for itself: the call runs to its return.
    bool yield_held = false;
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

// A slot remembers misses too (row null): the bridge asks after every instruction, mostly about
// addresses that have no row.
struct DispatchCacheSlot {
    const DispatchTable* table = nullptr;
    const DispatchEntry* row = nullptr;
    uint32_t pc = 0;
    uint32_t thumb = 0;
};

constexpr uint32_t kDispatchCacheSlots = 4096;

// The longest copy whose bytes a match slot keeps: templates are 2 to 64 bytes.
constexpr uint32_t kNativeRamImageBytes = 64;

// The native-RAM matcher's last matches: the guest address, its base and the entry it matched,
// in the state it matched in, with the copy's bytes as they were then (`length` of them, 0 when
// the copy is too long to keep). The same bytes match again, so a hit compares them exactly,
// whatever the template's mask.
struct NativeRamMatchSlot {
    uint32_t pc = 0;
    uint32_t base = 0;
    const RuntimeNativeRamEntry* entry = nullptr;
    uint32_t thumb = 0;
    uint32_t length = 0;
    uint8_t image[kNativeRamImageBytes] = {};
};

constexpr uint32_t kNativeRamMatchSlots = 256;

// IRQ nesting as the IRQ entry keeps it; an exception return out of IRQ mode stores the current
// nesting depth in iret_depth, which is how the entry learns that its handler finished.
struct IrqNesting {
    uint32_t nest_depth = 0;
    uint32_t iret_depth = 0;
    uint64_t max_depth = 0;
    uint64_t entries = 0;
    // The VBlank count when the outermost running handler was entered.
    uint64_t handler_vblank = 0;
    // Set when running handlers were let go as ordinary code (runtime_irq.h): until the guest
    // slice has unwound, nothing may change the CPU state they left, whose R15 is kept here.
    bool detaching = false;
    uint32_t detached_pc = 0;
    // Exception returns that translated code made with their refill, whose closing call is due.
    uint32_t early_returns = 0;
};

struct MissRec {
    uint8_t thumb = 0;   // CPSR.T at the latest miss
    uint64_t count = 0;  // dispatch misses at the address
    bool top_level_logged = false;
};

// Bridged code in work RAM whose bytes equal a range of the cartridge: a routine the game copied.
struct RomCodeCopy {
    uint32_t dest = 0;    // in EWRAM or IWRAM
    uint32_t source = 0;  // in the cartridge
    uint32_t length = 0;  // bytes
    uint8_t thumb = 0;    // the state of the miss that found it
};

struct BridgeCounts {
    // Instructions run by bridges that ended normally and by forced steps.
    uint64_t interp_insns = 0;
};

// A loop back-edge as idle elision last saw it.
struct IdleSite {
    uint32_t regs[15] = {};
    uint32_t cpsr = 0;
    uint32_t prefetch_head = 0;
    uint64_t cycles = 0;
    uint64_t epoch = 0;
    uint64_t period = 0;
    // The period of the last skip, kept across disturbances: a quiet pass as long again may
    // skip at once.
    uint64_t skipped_period = 0;
    // What a device event could change under the loop, at the last visit: the line (VCOUNT and
    // the hooks of a new line) and the count of interrupts taken and DMA transfers run.
    uint32_t line = 0;
    uint64_t memory_writers = 0;
    uint32_t repeats = 0;
    bool period_known = false;
    bool snapshot_valid = false;
};

struct IdleElision {
    std::unordered_map<uint32_t, IdleSite> sites;
    // The site seen last: a waiting loop meets the same back-edge at every event. Map nodes
    // stay put, so the pointer holds until the sites are cleared.
    uint32_t last_head = 0;
    IdleSite* last_site = nullptr;
    uint64_t confirmed_sites = 0;  // skip operations
    uint64_t skipped_iters = 0;
    uint64_t skipped_cycles = 0;
    uint64_t vcount_spin_progress = 0;  // skips of VCOUNT-polling loops
};

// The hang watchdog's view of progress: the last halt or elided idle frame, and its check count.
struct HangWatch {
    bool started = false;
    std::chrono::steady_clock::time_point progress{};
    uint32_t calls = 0;
    uint64_t seen_skips = 0;
    uint64_t seen_vblanks = 0;
    bool tripped = false;
};

// What an interpreted or translated instruction reads comes first, close together; the tables
// and caches follow.
struct RuntimeMachine {
    MachineTiming timing;
    PresentState present;
    BridgeCounts bridge;
    IrqNesting irq;
    LastMmioRead last_mmio_read;
    HostServicePace host_service;
    ScanlineProfile scanline_profile;
    HangWatch hang_watch;
    IdleElision idle;
    // Keyed by guest address, bit 0 clear; ascending, as the reports list them.
    std::map<uint32_t, MissRec> misses;
    std::map<uint32_t, RomCodeCopy> rom_code_copies;  // by dest
    bool miss_notice_logged = false;
    uint32_t miss_ram_captured = 0;  // bit per RAM region kept as it was at its first miss
    // The files named for those snapshots, read from the environment at the run's first miss.
    bool miss_dump_paths_read = false;
    std::string miss_dump_paths[2];  // empty: none
    CallReturnStack calls;
    DispatchCacheSlot dispatch_cache[kDispatchCacheSlots];
    NativeRamMatchSlot native_ram_match_cache[kNativeRamMatchSlots];
};

extern RuntimeMachine g_machine;

// Back to the state of a fresh process, at the start of a run.
void runtime_machine_reset();

}  // namespace kelvarune
