/*
 * Handles a dispatch to a guest address that has no generated function. A miss in RAM may first be
 * saved to a file; then strict mode aborts the run, while otherwise the miss is counted by address
 * and reported the first time. After that an overlay function runs if the hooks supply one, and
 * the interpreter bridge takes over if not. The hooks sit in one table that is never left with
 * empty slots, so the calls through it need no null check.
 */
#include "runtime/core/dispatch/dispatch_miss.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gba/bus/gba_bus.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/core/dispatch/miss_bridge.h"
#include "runtime/core/dispatch/overlay_hooks.h"
#include "runtime/core/dispatch/rom_code_copy.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_trace.h"
#include "runtime/diagnostics/symbol_lookup.h"

using kelvarune::g_machine;

namespace kelvarune {

namespace {

OverlayEntry no_overlay_entry(uint32_t, int) { return nullptr; }
bool no_overlay(uint32_t, bool) { return false; }
void nothing_to_drain() {}
void no_note(uint32_t, uint32_t, bool) {}

// With this table request_compile answers false, so a miss goes to the interpreter without asking
// find.
constexpr OverlayHooks kNoSelfHeal = {no_overlay_entry, no_overlay, no_overlay, no_overlay, nothing_to_drain,
                                      no_note};

OverlayHooks g_overlay_hooks = kNoSelfHeal;

}  // namespace

bool g_overlay_hooks_installed = false;
bool g_overlay_hooks_ram_quiet = false;

void set_overlay_hooks(const OverlayHooks* hooks) {
    // The struct is copied, so the caller's need not outlive this call, but the functions it
    // points to must.
    g_overlay_hooks = hooks ? *hooks : kNoSelfHeal;
    g_overlay_hooks_installed = hooks != nullptr;
    // Installing or removing hooks clears the quiet flag, so set_overlay_hooks_ram_quiet has to be
    // called after this, not before.
    g_overlay_hooks_ram_quiet = false;
}

void set_overlay_hooks_ram_quiet(bool quiet) { g_overlay_hooks_ram_quiet = quiet; }

// The table is local to this file, so other code reaches the hooks through these wrappers, which
// use a newly set table from the next call on.
OverlayEntry overlay_hooked_find(uint32_t pc, int thumb) { return g_overlay_hooks.find(pc, thumb); }
bool overlay_hooked_hint_call(uint32_t pc, bool thumb) { return g_overlay_hooks.request_hint(pc, thumb); }
bool overlay_hooked_active_call(uint32_t pc, bool thumb) { return g_overlay_hooks.active(pc, thumb); }
void overlay_hooked_drain_call() { g_overlay_hooks.drain(); }
void overlay_hooked_note_run_call(uint32_t first, uint32_t last, bool thumb) {
    g_overlay_hooks.note_run(first, last, thumb);
}

namespace {

constexpr uint32_t kMissDumpDepth = 512;

// One RAM region and how to save it, with both bounds inclusive. `memory` takes the bus as an
// argument, so the bytes come from the bus active at the miss. Two regions must not share an
// index, or capturing one would mark the other as done.
struct RamSnapshot {
    uint32_t first;
    uint32_t last;
    const char* variable;
    const char* label;
    uint32_t size;
    uint8_t* (*memory)(gba::GbaBus&);
    uint32_t index;  // of its bit in g_machine.miss_ram_captured and of its path
};

// A RAM that the game fills with code at run time is worth keeping as it was at its first miss.
constexpr RamSnapshot kRamSnapshots[] = {
    {0x02000000, 0x0203FFFF, "KELVARUNE_MISS_EWRAM_DUMP", "EWRAM", gba::kEwramSize,
     [](gba::GbaBus& b) -> uint8_t* { return b.ewram; }, 0},
    {0x03000000, 0x03007FFF, "KELVARUNE_MISS_IWRAM_DUMP", "IWRAM", gba::kIwramSize,
     [](gba::GbaBus& b) -> uint8_t* { return b.iwram; }, 1},
};

// Read once a run: a program that runs its interrupt code from RAM misses there at every interrupt.
const char* snapshot_path(const RamSnapshot& snap) {
    if (!g_machine.miss_dump_paths_read) {
        g_machine.miss_dump_paths_read = true;
        // The first call fills in the paths of all regions, whichever one missed, because a single
        // flag covers them.
        for (const RamSnapshot& s : kRamSnapshots) {
            const char* v = std::getenv(s.variable);
            g_machine.miss_dump_paths[s.index] = v ? v : "";
        }
    }
    const std::string& path = g_machine.miss_dump_paths[snap.index];
    // The pointer goes into the string held by g_machine and is valid only while that string is
    // left unchanged.
    return path.empty() ? nullptr : path.c_str();
}

// A file that cannot be written leaves the region to be tried again at the next miss.
void write_snapshot(const RamSnapshot& snap, uint32_t pc) {
    const char* path = snapshot_path(snap);
    gba::GbaBus* bus = active_bus();
    if (!path || !bus) return;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return;
    const bool written = std::fwrite(snap.memory(*bus), 1, snap.size, f) == snap.size;
    // fclose comes first in the test so that the file is closed even after a short write; a failed
    // flush then counts as a failed write, and the incomplete file is removed.
    if (std::fclose(f) != 0 || !written) {
        std::remove(path);
        return;
    }
    // Set only after a complete write. From then on later misses skip the region, so they cannot
    // overwrite the first capture with newer contents.
    g_machine.miss_ram_captured |= 1u << snap.index;
    std::fprintf(stderr, "runtime_arm: captured live %s at RAM dispatch miss pc=0x%08X path=\"%s\"\n", snap.label, pc,
                 path);
}

void capture_ram_at_miss(uint32_t pc) {
    for (const RamSnapshot& snap : kRamSnapshots) {
        // The shift binds before the &, so this tests one bit. With bit 0 set, a miss at
        // 0x02000100 skips the EWRAM row, lies outside the IWRAM row and writes nothing.
        if ((g_machine.miss_ram_captured & 1u << snap.index) || pc < snap.first || pc > snap.last) continue;
        write_snapshot(snap, pc);
        return;
    }
}

// "1" traces every first miss; any other value is the one address to trace.
bool trace_miss_at(uint32_t pc) {
    const char* v = std::getenv("KELVARUNE_TRACE_ON_DISPATCH_MISS");
    if (!v) return false;
    if (v[0] == '1' && v[1] == '\0') return true;
    // Base 0 reads 0x as hex and a leading 0 as octal, so a hex address needs its prefix. The
    // caller has cleared bit 0 of pc: 0x08001234 can match, 0x08001235 cannot.
    return std::strtoul(v, nullptr, 0) == pc;
}

std::string near_symbol(uint32_t pc) {
    uint32_t offset = 0;
    const char* name = gba_symbol_lookup(pc, &offset);
    if (!name) return {};
    // Only the offset is formatted here, at most 12 characters as in +0xFFFFFFFF>, while the name,
    // whose length has no limit here, is joined as a std::string.
    char buf[32];
    std::snprintf(buf, sizeof buf, "+0x%X>", offset);
    return std::string(" <near ") + name + buf;
}

void report_first_miss(uint32_t pc, int thumb) {
    if (selfheal_verbose()) {
        // Addresses below 0x4000 belong to the BIOS, which is generated from a config of its own,
        // so the advice differs from that for game code.
        const char* hint = pc < 0x4000 ? "Re-run `kelvarune --bios bios/gba_bios.bin --config bios/gba_bios.toml` "
                                         "after merging the proposal."
                                       : "Merge the proposal into game.toml and regenerate.";
        std::fprintf(stderr,
                     "runtime_arm: SELF-HEAL dispatch miss for pc=0x%08X%s (%s) - no generated function; bridging "
                     "through the interpreter and recording for a TOML proposal (Stage-1 self-healing; NOT fully "
                     "static). %s\n",
                     pc, near_symbol(pc).c_str(), state_name(thumb), hint);
    } else if (!g_machine.miss_notice_logged) {
        // One notice stands for all addresses: first misses elsewhere print nothing more unless
        // verbose output is on or their trace was asked for.
        g_machine.miss_notice_logged = true;
        std::fprintf(stderr,
                     "self_heal: NOT_STATIC; missing static coverage detected; interpreter bridge active, recording "
                     "a TOML proposal. Set KELVARUNE_SELFHEAL_VERBOSE=1 for per-PC diagnostics.\n");
    }
    if (trace_miss_at(pc)) {
        std::fprintf(stderr, "runtime_trace: dispatch-miss trace for pc=0x%08X\n", pc);
        runtime_trace_dump_recent(trace_dump_depth(kMissDumpDepth));
    }
}

}  // namespace

}  // namespace kelvarune

using namespace kelvarune;

extern "C" int runtime_dispatch_miss(uint32_t target) {
    const int thumb = (g_cpu.cpsr & kCpsrT) ? 1 : 0;
    const uint32_t pc = target & ~1u;
    // Comes before the strict check so that a run about to abort still leaves its RAM snapshot.
    capture_ram_at_miss(pc);
    if (strict_static()) {
        std::fprintf(stderr,
                     "runtime_arm: STRICT_STATIC dispatch miss for pc=0x%08X (%s) \xE2\x80\x94 interpreter and overlay "
                     "fallback are disabled. Add reviewed static discovery/code-copy metadata and regenerate.\n",
                     pc, state_name(thumb));
        dump_trace_and_abort();
    }
    // The key has bit 0 cleared, so ARM and Thumb misses at one address share a record and a
    // count, and `thumb` holds the mode of the latest.
    MissRec& rec = g_machine.misses[pc];
    rec.thumb = static_cast<uint8_t>(thumb);
    if (rec.count++ == 0) {
        report_first_miss(pc, thumb);
        if (const gba::GbaBus* bus = active_bus()) note_rom_code_copy(*bus, pc, thumb != 0);
    }
    // A true answer does not promise a function: find is asked next, and null there falls through
    // to the interpreter. When 1 is returned from here, the overlay function has already run.
    if (g_overlay_hooks.request_compile(pc, thumb != 0)) {
        if (const OverlayEntry fn = g_overlay_hooks.find(pc, thumb)) {
            fn();
            return 1;
        }
    }
    return runtime_bridge_interpret(pc, thumb, 0, 0);
}
