/*
 * Runs one guest routine from the same start state in the interpreter and as compiled overlays,
 * and captures each outcome for comparison. Overlays get a callback table whose dispatch slots
 * only note their target in g_stopped. After each overlay returns, run_overlay reads the last
 * target and either ends or asks the caller for the overlay to continue with. g_stopped and g_cpu
 * are shared by the process, so one run must end before the next begins.
 */
#include "overlay_fixture.h"

#include <cstdio>

#include "base/crc32.h"
#include "runtime/core/cpu/arm_cpu_bridge.h"
#include "support/files/paths.h"
#include "support/session/run_program.h"

namespace kvtest {

namespace {

constexpr int kMaxHops = 10000;
constexpr uint32_t kSystemMode = 0x1F;
constexpr uint16_t kGameWaitcnt = 0x4317;

std::vector<uint32_t> g_stopped;

void stop_dispatch(uint32_t target) { g_stopped.push_back(target); }

// Bit 0 of the target selects the state: 0x08000275 sets the T bit and is noted as 0x08000274.
// Clearing it lets a Thumb return compare equal to kReturnSentinel.
void stop_dispatch_x(uint32_t target) {
    g_cpu.cpsr = (target & 1u) ? (g_cpu.cpsr | CPSR_T_BIT) : (g_cpu.cpsr & ~CPSR_T_BIT);
    stop_dispatch(target & ~1u);
}

// Starts from a copy of the runtime's table, so the slots not replaced here keep their real
// functions.
GbaOverlayCallbacks make_stopping() {
    GbaOverlayCallbacks t = *kelvarune::overlay_runtime_callbacks();
    t.dispatch = stop_dispatch;
    t.dispatch_with_exchange = stop_dispatch_x;
    return t;
}

}  // namespace

bool have_program(const std::string& name) {
    ProgramCall call;
    call.program = "/bin/sh";
    call.args = {"sh", "-c", "command -v " + name};
    call.work_dir = "/";
    return run_program(call).exit_code == 0;
}

std::string build_tiny_library(const std::string& source, const std::string& path) {
    const std::string src = path + ".c";
    std::FILE* f = std::fopen(src.c_str(), "wb");
    if (!f) return "cannot write " + src;
    std::fputs(source.c_str(), f);
    std::fclose(f);
    ProgramCall call;
    call.program = "/usr/bin/gcc";
    call.args = {"gcc", "-shared", "-fPIC", "-o", path, src};
    call.work_dir = "/";
    const ProgramRun run = run_program(call);
    return run.exit_code == 0 ? "" : "gcc failed: " + run.err;
}

// The CRC covers the bytes from item.pc up to, not including, end. A changed end therefore gives a
// different name, even for unchanged code.
std::string cache_stem(const OverlayGuest& g, const kelvarune::OverlayWorkItem& item, uint32_t end) {
    const uint32_t crc = gba::crc32(g.rom().data() + (item.pc - kRomBase), end - item.pc);
    char stem[40];
    std::snprintf(stem, sizeof stem, "%08X_%08X_%c", item.pc, crc, item.thumb ? 't' : 'a');
    return stem;
}

const GbaOverlayCallbacks* stopping_callbacks() {
    static const GbaOverlayCallbacks table = make_stopping();
    return &table;
}

std::vector<uint32_t>& stopped_at() { return g_stopped; }

OverlayGuest::OverlayGuest() : runner_(CCompiler::Tcc), symbols_("codegen_functions") {
    rom_ = read_bytes(guest("codegen_functions"));
    if (!rom_.empty()) runner_.load_rom(rom_);
}

kelvarune::OverlayWorkItem OverlayGuest::item(const std::string& routine, bool thumb) const {
    kelvarune::OverlayWorkItem w;
    w.pc = address(routine);
    w.thumb = thumb;
    w.image = rom_.data();
    w.image_size = rom_.size();
    w.image_base = kRomBase;
    return w;
}

CodegenCase OverlayGuest::start(const std::string& routine, bool thumb, uint32_t argument) const {
    CodegenCase c;
    c.label = routine + "(" + std::to_string(argument) + ")";
    c.waitcnt = kGameWaitcnt;
    c.start.cpsr = kSystemMode | (thumb ? CPSR_T_BIT : 0u);
    c.start.R[0] = argument;
    c.start.R[13] = 0x03007F00u;
    // In Thumb the return address carries bit 0, so an exchange back to it stays in Thumb state.
    c.start.R[14] = kReturnSentinel | (thumb ? 1u : 0u);
    c.start.R[15] = address(routine);
    return c;
}

CodegenOutcome OverlayGuest::interpret(const CodegenCase& c) { return runner_.interpret_routine(c, kReturnSentinel); }

// A null overlay, an exit without a dispatch, the sentinel or kMaxHops ends the loop; the last
// keeps a guest that never returns from hanging the test.
CodegenOutcome OverlayGuest::run_overlay(const CodegenCase& c, kelvarune::OverlayFn fn, const Next& next) {
    runner_.prepare(c);
    g_stopped.clear();
    const uint64_t before = g_runtime_cycles;
    for (int hop = 0; fn && hop < kMaxHops; ++hop) {
        fn();
        if (g_stopped.empty() || g_stopped.back() == kReturnSentinel) break;
        fn = next(g_stopped.back(), (g_cpu.cpsr & CPSR_T_BIT) != 0);
    }
    return runner_.capture(before);
}

}  // namespace kvtest
