#include "runtime/core/dispatch/runtime_dispatch.h"

#include <algorithm>
#include <iterator>

#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/dispatch_miss.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/core/dispatch/native_ram.h"
#include "runtime/core/dispatch/overlay_hooks.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_trace.h"
#include "runtime/core/runtime_yield.h"

using kelvarune::g_machine;

// Named by translated code; the entry hook's address is in the overlay callback table.
uint32_t g_runtime_resume_pc = 0;
void (*g_runtime_fn_entry_hook)(uint32_t entry) = nullptr;
// Wiring that the session installs and clears, not run state.
RuntimeRamDispatchHook g_runtime_ram_dispatch_hook = nullptr;

namespace kelvarune {

// Answers of the registered tables, as they are: cleared with each registration.
StaticEntryMemoSlot g_static_entry_memo[kStaticEntryMemoSlots];

namespace {

constexpr uint32_t kBiosLast = 0x3FFF;
constexpr uint32_t kCartridgeStart = 0x08000000;
// The nominal bases at which template functions number their resume points.
constexpr uint32_t kTemplateRamBase = 0x03000000;
constexpr uint32_t kTemplateRomBase = 0x08000000;

// The program's translated code, registered once before any run: not run state, so the run-start
// reset keeps it.
DispatchTable g_game_table;
DispatchTable g_bios_table;
thread_local DispatchEntry t_template_row;
thread_local DispatchEntry t_overlay_row;

uint32_t cache_index(uint32_t pc, int thumb) {
    return ((pc >> 1) ^ (pc >> 12) ^ static_cast<uint32_t>(thumb)) & (kDispatchCacheSlots - 1);
}

// Out of line: the cache answers nearly every lookup.
__attribute__((noinline)) const DispatchEntry* search_and_cache(const DispatchTable& table, uint32_t pc, int thumb,
                                                                DispatchCacheSlot& slot) {
    const auto state = static_cast<uint32_t>(thumb);
    const DispatchEntry* end = table.rows + table.count;
    const DispatchEntry* it =
        std::lower_bound(table.rows, end, pc, [](const DispatchEntry& row, uint32_t a) { return row.addr < a; });
    while (it != end && it->addr == pc && it->thumb != thumb) ++it;
    const DispatchEntry* row = it != end && it->addr == pc ? it : nullptr;
    slot = {&table, row, pc, state};
    return row;
}

// The first row for (pc, thumb): of a pair of rows, the function entry sorts first.
[[gnu::always_inline]] inline const DispatchEntry* lookup_in(const DispatchTable& table, uint32_t pc, int thumb) {
    if (table.count == 0) return nullptr;  // an interpreted run asks this for every instruction
    DispatchCacheSlot& slot = g_machine.dispatch_cache[cache_index(pc, thumb)];
    if (slot.table == &table && slot.pc == pc && slot.thumb == static_cast<uint32_t>(thumb)) return slot.row;
    return search_and_cache(table, pc, thumb, slot);
}

// Work RAM always takes the game table; only the BIOS region has its own.
const DispatchEntry* static_row(uint32_t pc, int thumb) {
    return lookup_in(pc <= kBiosLast ? g_bios_table : g_game_table, pc, thumb);
}

// Once templates exist, code the view can show is matched by its bytes, never by address.
[[gnu::always_inline]] inline bool code_view_answers(uint32_t pc, int thumb) {
    return native_ram_templates_registered() && runtime_code_view(pc, thumb ? 2 : 4) != nullptr;
}

const DispatchEntry* template_row(uint32_t pc, int thumb) {
    NativeRamMatch m{};
    if (!native_ram_match(pc, thumb, &m)) return nullptr;
    g_runtime_native_ram_base = m.base;
    const uint32_t nominal = pc < kCartridgeStart ? kTemplateRamBase : kTemplateRomBase;
    g_runtime_resume_pc = m.offset ? nominal + m.offset : 0;
    const TranslatedFn fn = pc >= kCartridgeStart ? m.tmpl->rom_fn : m.tmpl->ram_fn;
    t_template_row = {pc, static_cast<uint8_t>(thumb), static_cast<uint8_t>(m.offset != 0), fn};
    return &t_template_row;
}

// Kept out of line so that the tail transfers below stay a lookup and a jump.
__attribute__((noinline)) const DispatchEntry* resolve(uint32_t target) {
    // Unwinding after handlers were let go: nothing runs until the slice loop goes on.
    if (g_machine.irq.detaching) return nullptr;
    const uint32_t pc = target & ~1u;
    if (g_runtime_trace_enabled) runtime_trace_event(kTraceDispatch, pc, target, 0, 0);
    const int thumb = (g_cpu.cpsr & kCpsrT) ? 1 : 0;
    // Under KELVARUNE_FORCE_INTERP no dispatch enters translated code: the SWI and exception
    // entries that the interpreted step makes still come through here.
    if (g_force_interp || (g_runtime_force_interp_hook && g_runtime_force_interp_hook(pc, thumb))) {
        runtime_bridge_interpret(pc, thumb, 0, 0);
        return nullptr;
    }
    if (const DispatchEntry* row = template_row(pc, thumb)) return row;
    if (in_work_ram(pc) && g_runtime_ram_dispatch_hook && g_runtime_ram_dispatch_hook(pc, thumb)) return nullptr;
    if (!code_view_answers(pc, thumb)) {
        if (const DispatchEntry* row = static_row(pc, thumb)) {
            g_runtime_resume_pc = row->interior ? pc : 0;
            return row;
        }
    }
    if (OverlayEntry fn = overlay_hooked_find(pc, thumb)) {
        t_overlay_row = {pc, static_cast<uint8_t>(thumb), 0, fn};
        return &t_overlay_row;
    }
    runtime_dispatch_miss(target);
    return nullptr;
}

__attribute__((noinline)) int has_static_entry_looked_up(uint32_t pc, int thumb) {
    NativeRamMatch m{};
    if (native_ram_match(pc, thumb, &m)) return 1;
    if (code_view_answers(pc, thumb)) return 0;
    return static_row(pc, thumb) ? 1 : 0;
}

void set_exchange_state(uint32_t target) {
    if (g_machine.irq.detaching) return;
    g_cpu.cpsr = (target & 1u) ? (g_cpu.cpsr | kCpsrT) : (g_cpu.cpsr & ~kCpsrT);
    if (g_runtime_trace_enabled) runtime_trace_event(kTraceExchange, target & ~1u, target, 0, 0);
}

}  // namespace
}  // namespace kelvarune

using namespace kelvarune;

extern "C" {

void runtime_register_dispatch_tables(const DispatchEntry* game, uint32_t game_count, const DispatchEntry* bios,
                                      uint32_t bios_count) {
    g_game_table = {game, game ? game_count : 0};
    g_bios_table = {bios, bios ? bios_count : 0};
    std::fill(std::begin(g_machine.dispatch_cache), std::end(g_machine.dispatch_cache), DispatchCacheSlot{});
    std::fill(std::begin(g_static_entry_memo), std::end(g_static_entry_memo), StaticEntryMemoSlot{});
}

// The answer is the yield state the code left behind: non-zero when it stopped at a yield.
uintptr_t runtime_dispatch(uint32_t target) {
    const DispatchEntry* row = resolve(target);
    if (!row) return 0;
    row->fn();
    return static_cast<uintptr_t>(g_machine.present.yield_answer);
}

uintptr_t runtime_dispatch_with_exchange(uint32_t target) {
    set_exchange_state(target);
    return runtime_dispatch(target);
}

// runtime_dispatch keeps its frame to hand back the yield answer after the callee returns; a
// tail transfer has nothing to hand back, so here the callee is entered by a jump (this file is
// optimised in every build type for that) and a guest loop made of transfers between functions
// does not grow the host stack until present-in-place has to unwind it.
void runtime_tail_dispatch(uint32_t target) {
    if (const DispatchEntry* row = resolve(target)) row->fn();
}

void runtime_tail_dispatch_with_exchange(uint32_t target) {
    set_exchange_state(target);
    runtime_tail_dispatch(target);
}

// Without templates the answer is the table's alone, from the dispatch cache: the bridge asks
// after every instruction.
uint32_t runtime_static_entry_free_until(uint32_t pc) {
    pc &= ~1u;
    if (native_ram_templates_registered()) return pc;
    const bool bios = pc <= kBiosLast;
    const DispatchTable& table = bios ? g_bios_table : g_game_table;
    const DispatchEntry* end = table.rows + table.count;
    const DispatchEntry* it =
        std::upper_bound(table.rows, end, pc, [](uint32_t a, const DispatchEntry& row) { return a < row.addr; });
    const uint32_t next_row = it != end ? it->addr : UINT32_MAX;
    return bios ? std::min(next_row, kBiosLast + 1) : next_row;
}

int runtime_has_static_entry(uint32_t pc, int thumb) {
    pc &= ~1u;
    if (!native_ram_templates_registered()) return static_row(pc, thumb) ? 1 : 0;
    return has_static_entry_looked_up(pc, thumb);
}

}  // extern "C"
