#pragma once
// The ring of recent runtime events. Translated code records into it with runtime_trace_event
// (runtime_arm.h) while g_runtime_trace_enabled is set; hard stops dump its tail.
#include "runtime/runtime_arm.h"

#include <cstdint>
#include <string>

namespace kelvarune {

enum TraceKind : uint32_t {
    kTraceDispatch = 1,
    kTraceExchange = 2,
    kTraceSwi = 3,
    kTraceMemWrite = 4,
    kTraceBranch = 5,
    kTraceIrq = 6,
    kTraceCall = 7,
    kTraceMemRead = 8,
    kTraceCodeMismatch = 9,
};

constexpr uint32_t kTraceRingSize = 4096;

// The name of a kind in dumps; "unknown" for any other value.
const char* trace_kind_name(uint32_t kind);

// " <name+0xOFF>" of the code (data) symbol at an address, or "" when there is none.
std::string code_symbol_suffix(uint32_t address);
std::string data_symbol_suffix(uint32_t address);

// KELVARUNE_TRACE_DUMP_DEPTH (base prefixes accepted), or `fallback` when it is unset or 0.
uint32_t trace_dump_depth(uint32_t fallback);

// Reads beyond the cartridge space are recorded like bridged reads: with tracing on only.
bool should_trace_unmapped_read(uint32_t address);
void trace_unmapped_read(uint32_t address, uint32_t value, uint32_t width);

}  // namespace kelvarune

struct RuntimeTraceEntry {
    uint32_t seq;  // from 1
    uint64_t cycles;
    uint32_t kind;
    uint32_t pc;
    uint32_t cpsr;
    uint32_t address;
    uint32_t value;
    uint32_t aux;
    uint32_t r0_r5[6];
    uint32_t r12;
    uint32_t r13;
    uint32_t r14;
};

extern "C" {

// Empties the trace and fingerprint rings, zeroes g_runtime_cycles and reads the trace switches
// from the environment.
void runtime_trace_reset();
// Prints the last min(n, count) events to standard error, oldest first.
void runtime_trace_dump_recent(uint32_t n);
// Copies up to n of the newest events, oldest first; 0 while tracing is off.
uint32_t runtime_trace_copy_recent(RuntimeTraceEntry* out, uint32_t n);

}  // extern "C"
