#include "runtime/core/runtime_trace.h"

#include "base/env_switch.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/diagnostics/runtime_fingerprint.h"
#include "runtime/diagnostics/symbol_lookup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using kelvarune::g_machine;

namespace {

struct TraceRing {
    RuntimeTraceEntry entries[kelvarune::kTraceRingSize];
    uint32_t seq = 0;
    uint32_t write = 0;
    uint32_t count = 0;
};

// A diagnostic ring that runtime_trace_reset empties with the trace switches, apart from the
// machine record so that the record stays free of the trace entry type.
TraceRing g_trace;

bool env_present(const char* name) { return std::getenv(name) != nullptr; }

// The abort switches imply tracing, because their rules look at recorded events.
uint32_t trace_switch_from_env() {
    static constexpr const char* kImplyTracing[] = {
        "KELVARUNE_TRACE_ON_DISPATCH_MISS", "KELVARUNE_ABORT_ON_BIOS_WRITE",
        "KELVARUNE_ABORT_ON_MEM_WRITE_ADDR", "KELVARUNE_ABORT_ON_MEM_READ_HIGH",
        "KELVARUNE_ABORT_AFTER_BRANCHES", "KELVARUNE_ABORT_ON_BRANCH_PC",
    };
    if (kelvarune::env_switch_on("KELVARUNE_RUNTIME_TRACE")) return 1;
    return std::any_of(std::begin(kImplyTracing), std::end(kImplyTracing), env_present) ? 1 : 0;
}

// Index of the i-th oldest of the newest `n` entries.
uint32_t recent_index(uint32_t n, uint32_t i) {
    return (g_trace.write + kelvarune::kTraceRingSize - n + i) % kelvarune::kTraceRingSize;
}

void print_entry(const RuntimeTraceEntry& e) {
    const std::string code = kelvarune::code_symbol_suffix(e.pc);
    const std::string data = kelvarune::data_symbol_suffix(e.address);
    std::fprintf(stderr,
                 "  #%u %-8s pc=0x%08X%s cpsr=0x%08X addr=0x%08X%s value=0x%08X aux=0x%X r0=0x%08X "
                 "r1=0x%08X r2=0x%08X r3=0x%08X r4=0x%08X r5=0x%08X r12=0x%08X sp=0x%08X lr=0x%08X\n",
                 e.seq, kelvarune::trace_kind_name(e.kind), e.pc, code.c_str(), e.cpsr, e.address,
                 data.c_str(), e.value, e.aux, e.r0_r5[0], e.r0_r5[1], e.r0_r5[2], e.r0_r5[3],
                 e.r0_r5[4], e.r0_r5[5], e.r12, e.r13, e.r14);
}

// Developer stops at a chosen write, read or branch; each switch is read once.
struct AbortRules {
    bool bios_write = false;
    bool mem_write = false;
    uint32_t mem_write_addr = 0;
    uint64_t mem_write_min_frame = 0;
    bool mem_write_any_value = true;
    uint64_t mem_write_value = 0;
    bool high_read = false;
    bool branch_count = false;
    int branches_left = 0;
    bool branch_pc = false;
    uint32_t branch_pc_value = 0;
};

AbortRules read_abort_rules() {
    AbortRules r;
    r.bios_write = env_present("KELVARUNE_ABORT_ON_BIOS_WRITE");
    if (const char* v = std::getenv("KELVARUNE_ABORT_ON_MEM_WRITE_ADDR")) {
        r.mem_write = true;
        r.mem_write_addr = static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
    }
    if (const char* v = std::getenv("KELVARUNE_ABORT_ON_MEM_WRITE_MIN_FRAME"))
        r.mem_write_min_frame = std::strtoull(v, nullptr, 0);
    if (const char* v = std::getenv("KELVARUNE_ABORT_ON_MEM_WRITE_VALUE")) {
        r.mem_write_any_value = false;
        r.mem_write_value = std::strtoull(v, nullptr, 0);
    }
    r.high_read = env_present("KELVARUNE_ABORT_ON_MEM_READ_HIGH");
    // A negative count could never reach zero; it counts as off.
    if (const char* v = std::getenv("KELVARUNE_ABORT_AFTER_BRANCHES")) {
        r.branches_left = std::atoi(v);
        r.branch_count = r.branches_left >= 0;
    }
    if (const char* v = std::getenv("KELVARUNE_ABORT_ON_BRANCH_PC")) {
        r.branch_pc = true;
        r.branch_pc_value = static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
    }
    return r;
}

AbortRules& abort_rules() {
    static AbortRules rules = read_abort_rules();
    return rules;
}

[[noreturn]] void dump_and_abort(uint32_t depth) {
    runtime_trace_dump_recent(depth);
    std::abort();
}

bool mem_write_rule_matches(const AbortRules& r, const RuntimeTraceEntry& e) {
    return r.mem_write && e.address == r.mem_write_addr && g_machine.timing.vblank_starts >= r.mem_write_min_frame &&
           (r.mem_write_any_value || e.value == r.mem_write_value);
}

void apply_write_rules(const AbortRules& r, const RuntimeTraceEntry& e) {
    if (r.bios_write && e.address <= 0x3FFF) {
        std::fprintf(stderr, "runtime_trace: generated BIOS-region write pc=0x%08X addr=0x%08X value=0x%08X width=%u\n",
                     e.pc, e.address, e.value, e.aux);
        dump_and_abort(96);
    }
    if (!mem_write_rule_matches(r, e)) return;
    const std::string code = kelvarune::code_symbol_suffix(e.pc);
    const std::string data = kelvarune::data_symbol_suffix(e.address);
    std::fprintf(stderr, "runtime_trace: mem-write-addr abort pc=0x%08X%s addr=0x%08X%s value=0x%08X width=%u (vblanks=%llu)\n",
                 e.pc, code.c_str(), e.address, data.c_str(), e.value, e.aux,
                 static_cast<unsigned long long>(g_machine.timing.vblank_starts));
    dump_and_abort(kelvarune::trace_dump_depth(160));
}

void apply_branch_rules(AbortRules& r, const RuntimeTraceEntry& e) {
    if (r.branch_count) {
        if (r.branches_left == 0) {
            std::fprintf(stderr, "runtime_trace: branch abort at pc=0x%08X target=0x%08X\n", e.pc, e.address);
            dump_and_abort(96);
        }
        --r.branches_left;
    }
    if (r.branch_pc && e.pc == r.branch_pc_value) {
        std::fprintf(stderr, "runtime_trace: branch-pc abort at pc=0x%08X target=0x%08X\n", e.pc, e.address);
        dump_and_abort(160);
    }
}

void apply_abort_rules(const RuntimeTraceEntry& e) {
    AbortRules& r = abort_rules();
    if (e.kind == kelvarune::kTraceMemWrite) apply_write_rules(r, e);
    if (r.high_read && e.kind == kelvarune::kTraceMemRead && e.address > 0x0DFFFFFF) {
        std::fprintf(stderr, "runtime_trace: high mem-read abort pc=0x%08X addr=0x%08X value=0x%08X width=%u\n", e.pc,
                     e.address, e.value, e.aux);
        dump_and_abort(160);
    }
    if (e.kind == kelvarune::kTraceBranch) apply_branch_rules(r, e);
}

}  // namespace

// Named by translated code; their addresses are in the overlay callback table.
uint32_t g_runtime_trace_enabled = trace_switch_from_env();
uint32_t g_runtime_insn_trace = 0;
uint64_t g_runtime_cycles = 0;

namespace kelvarune {

const char* trace_kind_name(uint32_t kind) {
    static constexpr const char* kNames[] = {"dispatch", "exchange", "swi",  "mem_w",        "branch",
                                             "irq",      "call",     "mem_r", "code_mismatch"};
    return (kind >= 1 && kind <= 9) ? kNames[kind - 1] : "unknown";
}

namespace {

std::string symbol_suffix(const char* (*lookup)(uint32_t, uint32_t*), uint32_t address) {
    uint32_t offset = 0;
    const char* name = lookup(address, &offset);
    if (!name) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "+0x%X>", offset);
    return std::string(" <") + name + buf;
}

}  // namespace

std::string code_symbol_suffix(uint32_t address) { return symbol_suffix(gba_symbol_lookup, address); }
std::string data_symbol_suffix(uint32_t address) { return symbol_suffix(gba_data_symbol_lookup, address); }

uint32_t trace_dump_depth(uint32_t fallback) {
    const char* v = std::getenv("KELVARUNE_TRACE_DUMP_DEPTH");
    const auto depth = v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 0)) : 0u;
    return depth ? depth : fallback;
}

bool should_trace_unmapped_read(uint32_t address) { return address > 0x0DFFFFFF; }

void trace_unmapped_read(uint32_t address, uint32_t value, uint32_t width) {
    if (g_runtime_trace_enabled && should_trace_unmapped_read(address))
        runtime_trace_event(kTraceMemRead, g_cpu.r[15], address, value, width);
}

}  // namespace kelvarune

extern "C" {

void runtime_trace_event(uint32_t kind, uint32_t pc, uint32_t address, uint32_t value, uint32_t aux) {
    if (!g_runtime_trace_enabled) return;
    RuntimeTraceEntry& e = g_trace.entries[g_trace.write];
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
    apply_abort_rules(e);
}

// The ring needs nothing of the core: the record is filled here.
void runtime_insn_fp() {
    RuntimeInsnFingerprint* f = runtime_fp_append();
    if (!f) {
        g_runtime_insn_trace = 0;
        return;
    }
    f->cycles = g_runtime_cycles;
    f->r15 = g_cpu.r[15];
    f->cpsr = g_cpu.cpsr;
    std::copy(g_cpu.r, g_cpu.r + 16, f->r);
}

void runtime_trace_reset() {
    g_trace.seq = 0;
    g_trace.write = 0;
    g_trace.count = 0;
    runtime_fp_reset();
    g_runtime_cycles = 0;
    g_runtime_trace_enabled = trace_switch_from_env();
    kelvarune::runtime_set_insn_trace(kelvarune::env_switch_on("KELVARUNE_INSN_TRACE"));
}

void runtime_trace_dump_recent(uint32_t n) {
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

}  // extern "C"
