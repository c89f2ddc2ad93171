/*
 * Keeps the newest runtime events in a fixed ring and hands them back oldest first, as text on
 * stderr or as copies. runtime_trace_event stores each event with a snapshot of g_cpu and the
 * cycle counter, but only while g_runtime_trace_enabled is non-zero. Environment variables set
 * that switch, at program start and again in runtime_trace_reset. The ring has no lock, so
 * recording and reading must not overlap.
 */
#include "runtime/runtime_trace.h"

#include "runtime/symbol_lookup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// write is the next slot to fill and, once the ring is full, also the oldest entry. count stops at
// the ring size, while seq keeps rising, so gaps in copied events can be seen.
struct TraceRing {
    RuntimeTraceEntry entries[kelvarune::kTraceRingSize];
    uint32_t seq = 0;
    uint32_t write = 0;
    uint32_t count = 0;
};

TraceRing g_trace;

// Being set is enough here: a value of "0" or an empty one still counts, unlike in env_on.
bool env_present(const char* name) { return std::getenv(name) != nullptr; }

bool env_on(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] != '\0' && v[0] != '0';
}

// The abort switches imply tracing, because their rules look at recorded events.
uint32_t trace_switch_from_env() {
    static constexpr const char* kImplyTracing[] = {
        "KELVARUNE_TRACE_ON_DISPATCH_MISS", "KELVARUNE_ABORT_ON_BIOS_WRITE",
        "KELVARUNE_ABORT_ON_MEM_WRITE_ADDR", "KELVARUNE_ABORT_ON_MEM_READ_HIGH",
        "KELVARUNE_ABORT_AFTER_BRANCHES", "KELVARUNE_ABORT_ON_BRANCH_PC",
    };
    if (env_on("KELVARUNE_RUNTIME_TRACE")) return 1;
    return std::any_of(std::begin(kImplyTracing), std::end(kImplyTracing), env_present) ? 1 : 0;
}

// Index of the i-th oldest of the newest `n` entries.
uint32_t recent_index(uint32_t n, uint32_t i) {
    // Adding the ring size first keeps the unsigned subtraction from wrapping, provided n is at
    // most the ring size. With write = 2 and n = 3, i = 0 gives the last slot and i = 1 gives slot
    // 0.
    return (g_trace.write + kelvarune::kTraceRingSize - n + i) % kelvarune::kTraceRingSize;
}

// " <name+0xOFF>" of the symbol that `lookup` finds, or nothing.
std::string symbol_suffix(const char* (*lookup)(uint32_t, uint32_t*), uint32_t address) {
    uint32_t offset = 0;
    const char* name = lookup(address, &offset);
    if (!name) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "+0x%X>", offset);
    return std::string(" <") + name + buf;
}

void print_entry(const RuntimeTraceEntry& e) {
    const std::string code = symbol_suffix(gba_symbol_lookup, e.pc);
    const std::string data = symbol_suffix(gba_data_symbol_lookup, e.address);
    std::fprintf(stderr,
                 "  #%u %-8s pc=0x%08X%s cpsr=0x%08X addr=0x%08X%s value=0x%08X aux=0x%X r0=0x%08X "
                 "r1=0x%08X r2=0x%08X r3=0x%08X r4=0x%08X r5=0x%08X r12=0x%08X sp=0x%08X lr=0x%08X\n",
                 e.seq, kelvarune::trace_kind_name(e.kind), e.pc, code.c_str(), e.cpsr, e.address,
                 data.c_str(), e.value, e.aux, e.r0_r5[0], e.r0_r5[1], e.r0_r5[2], e.r0_r5[3],
                 e.r0_r5[4], e.r0_r5[5], e.r12, e.r13, e.r14);
}

}  // namespace

uint32_t g_runtime_trace_enabled = trace_switch_from_env();
uint32_t g_runtime_insn_trace = 0;
uint64_t g_runtime_cycles = 0;

namespace kelvarune {

const char* trace_kind_name(uint32_t kind) {
    static constexpr const char* kNames[] = {"dispatch", "exchange", "swi",  "mem_w",        "branch",
                                             "irq",      "call",     "mem_r", "code_mismatch"};
    // Kinds are numbered from 1, so 1 is "dispatch" and 9 is "code_mismatch". A new name needs the
    // upper bound raised with it.
    return (kind >= 1 && kind <= 9) ? kNames[kind - 1] : "unknown";
}

}  // namespace kelvarune

extern "C" {

void runtime_trace_event(uint32_t kind, uint32_t pc, uint32_t address, uint32_t value, uint32_t aux) {
    if (!g_runtime_trace_enabled) return;
    RuntimeTraceEntry& e = g_trace.entries[g_trace.write];
    // Incremented before use, so the first event after a reset is number 1.
    e.seq = ++g_trace.seq;
    e.cycles = g_runtime_cycles;
    e.kind = kind;
    e.pc = pc;
    e.cpsr = g_cpu.cpsr;
    e.address = address;
    e.value = value;
    e.aux = aux;
    std::copy(g_cpu.r, g_cpu.r + 6, e.r0_r5);
    e.r12 = g_cpu.r[12];
    e.r13 = g_cpu.r[13];
    e.r14 = g_cpu.r[14];
    g_trace.write = (g_trace.write + 1) % kelvarune::kTraceRingSize;
    g_trace.count = std::min(g_trace.count + 1, kelvarune::kTraceRingSize);
}

void runtime_trace_reset() {
    g_trace.seq = 0;
    g_trace.write = 0;
    // A zero count hides the old entries, so they need no clearing.
    g_trace.count = 0;
    g_runtime_cycles = 0;
    g_runtime_trace_enabled = trace_switch_from_env();
    g_runtime_insn_trace = env_on("KELVARUNE_INSN_TRACE") ? 1 : 0;
}

void runtime_trace_dump_recent(uint32_t n) {
    // Clamping to count keeps unfilled slots out. Unlike runtime_trace_copy_recent, this also
    // prints stored events while tracing is off.
    const uint32_t shown = std::min(n, g_trace.count);
    std::fprintf(stderr, "runtime_trace: last %u event(s)\n", shown);
    for (uint32_t i = 0; i < shown; ++i) print_entry(g_trace.entries[recent_index(shown, i)]);
}

uint32_t runtime_trace_copy_recent(RuntimeTraceEntry* out, uint32_t n) {
    if (!out || n == 0 || !g_runtime_trace_enabled || g_trace.count == 0) return 0;
    const uint32_t copied = std::min(n, g_trace.count);
    for (uint32_t i = 0; i < copied; ++i) out[i] = g_trace.entries[recent_index(copied, i)];
    return copied;
}

uint32_t runtime_current_pc() { return g_cpu.r[15]; }

}  // extern "C"
