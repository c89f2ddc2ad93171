/*
 * Takes a text snapshot of the guest CPU and of the memory at R0, prints it, then saves it and two
 * history tails under fixed relative file names. write_hang_dump formats the register and object
 * text once and hands the same strings to standard error and to write_log. The fingerprint and
 * trace writers run after that and draw on the runtime's own records, not on those strings.
 */
#include "runtime/core/hang_dump.h"

#include <cstdio>
#include <string>
#include <vector>

#include "gba/bus/gba_bus.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/diagnostics/runtime_fingerprint.h"
#include "runtime/core/runtime_trace.h"

using kelvarune::g_machine;

namespace kelvarune {
namespace {

constexpr const char* kReason =
    "guest has not HALTed for several seconds \xE2\x80\x94 likely a busy-spin freeze (MC-HP-002 class)";
constexpr uint32_t kObjectWords = 24;
constexpr uint32_t kTraceRows = 4096;
constexpr uint32_t kFingerprintTail = 16384;

std::string register_text() {
    std::string out;
    // The longest piece, "r15=0xFFFFFFFF ", is 15 characters plus the terminator, so it fits.
    char piece[24];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(piece, sizeof piece, "r%d=0x%08X ", i, g_cpu.r[i]);
        out += piece;
    }
    return out;
}

// The words a busy-spinning routine usually polls sit in the object its first argument names.
std::string object_text(gba::GbaBus& bus) {
    char buf[256];
    const uint32_t r0 = g_cpu.r[0];
    int len = std::snprintf(buf, sizeof buf, "obj@r0=0x%08X  *(r0+0x5c)=0x%08X  obj[0x00..0x60]:", r0,
                            bus.read32(r0 + 0x5C));
    // snprintf answers the length it wanted to write, not what fitted, so len can pass 256. The
    // test on len then ends the loop before the size left, an unsigned subtraction, could wrap to
    // a huge value. A negative len from the first call ends it too.
    for (uint32_t i = 0; i < kObjectWords && len >= 0 && static_cast<size_t>(len) < sizeof buf; ++i)
        len += std::snprintf(buf + len, sizeof buf - static_cast<size_t>(len), " %08X", bus.read32(r0 + 4 * i));
    return buf;
}

void write_log(const std::string& regs, const std::string& object) {
    std::FILE* f = std::fopen("hang_dump.log", "w");
    // Without this file the report on standard error still stands, and both CSV steps still run.
    if (!f) return;
    std::fprintf(f, "reason=%s\npc=0x%08X\ncpsr=0x%08X\ncycles=%llu\nvblank_starts=%llu\nregs=%s\n%s\nm4a=%s\n",
                 kReason, g_cpu.r[15], g_cpu.cpsr, static_cast<unsigned long long>(g_runtime_cycles),
                 static_cast<unsigned long long>(g_machine.timing.vblank_starts), regs.c_str(), object.c_str(), "");
    std::fclose(f);
}

void write_fingerprint_tail() {
    const uint32_t n = runtime_fp_save_tail_csv("hang_fp_tail.csv", kFingerprintTail);
    std::fprintf(stderr, "[hang-watchdog] wrote hang_fp_tail.csv (%u records); arm KELVARUNE_INSN_TRACE=1 if 0.\n", n);
}

void write_trace_csv() {
    std::vector<RuntimeTraceEntry> rows(kTraceRows);
    // The loop below is bounded by n, not kTraceRows: with fewer events recorded, the rest of rows
    // holds none.
    const uint32_t n = runtime_trace_copy_recent(rows.data(), kTraceRows);
    std::FILE* f = std::fopen("hang_trace.csv", "w");
    if (!f) return;
    std::fputs("seq,cycles,kind,pc,addr,value,aux,r0,r1,r2,r3,r4,r5,r12,sp,lr\n", f);
    for (uint32_t i = 0; i < n; ++i) {
        const RuntimeTraceEntry& e = rows[i];
        std::fprintf(f,
                     "%u,%llu,%u,0x%08X,0x%08X,0x%08X,0x%X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,"
                     "0x%08X,0x%08X\n",
                     e.seq, static_cast<unsigned long long>(e.cycles), e.kind, e.pc, e.address, e.value, e.aux,
                     e.r0_r5[0], e.r0_r5[1], e.r0_r5[2], e.r0_r5[3], e.r0_r5[4], e.r0_r5[5], e.r12, e.r13, e.r14);
    }
    std::fclose(f);
    std::fprintf(stderr,
                 "[hang-watchdog] wrote hang_trace.csv (%u mem-write/branch records \xE2\x80\x94 frozen at spin onset; "
                 "find the corrupt-value writer here).\n",
                 n);
}

}  // namespace

void write_hang_dump() {
    gba::GbaBus* bus = active_bus();
    if (!bus) return;
    const std::string regs = register_text();
    const std::string object = object_text(*bus);
    // Needs no file, so the registers are out before any step that may fail to open one.
    std::fprintf(stderr, "\n[hang-watchdog] %s\n  pc=0x%08X cpsr=0x%08X cycles=%llu vblank_starts=%llu\n  %s\n  %s\n  m4a=%s\n",
                 kReason, g_cpu.r[15], g_cpu.cpsr, static_cast<unsigned long long>(g_runtime_cycles),
                 static_cast<unsigned long long>(g_machine.timing.vblank_starts), regs.c_str(), object.c_str(), "");
    write_log(regs, object);
    write_fingerprint_tail();
    write_trace_csv();
}

}  // namespace kelvarune
