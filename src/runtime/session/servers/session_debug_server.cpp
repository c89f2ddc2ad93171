/*
 * Runs the guest headless on a core thread of its own while the calling thread serves debug
 * commands over TCP. The server reaches the machine through a Context of callbacks and counter
 * pointers; frame steps, pauses, states and guest access go through DebugCoreThread, which is
 * given run_to_vblank and guest_position to work with. The core starts before the server, and once
 * the server returns it is told to quit and joined before the last save flush. The windowed
 * observer shares the port, settings and base context built here.
 */
#include "runtime/session/servers/session_debug_server.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "debug/savestate/savestate.h"
#include "host/touch/touch_commands.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/cpu/runtime_irq.h"
#include "runtime/core/host_thread.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_trace.h"
#include "runtime/selfheal/miss_report.h"
#include "runtime/diagnostics/runtime_fingerprint.h"
#include "runtime/session/servers/debug_core_thread.h"
#include "runtime/session/saves/battery_save.h"
#include "runtime/session/saves/session_states.h"
#include "runtime/session/reports/session_diagnostics.h"
#include "runtime/session/session_loop.h"
#include "runtime/session/session_run.h"
#include "runtime/session/stop_signals.h"
#include "base/text_parse.h"

using kelvarune::g_machine;

namespace kelvarune {

namespace {

constexpr uint32_t kSlicesPerFrame = 2000000;

constexpr const char* kAnyPortSwitch = "KELVARUNE_TCP_ANY_PORT";
constexpr const char* kIdleSwitch = "KELVARUNE_TCP_IDLE_SECONDS";
constexpr int32_t kMaxIdleSeconds = 86400;

// Indexed by the core's state number, so the order must follow DebugCoreThread's states and kQuit
// may not exceed 3. A number outside that range reads as "paused".
constexpr const char* kRunStateNames[] = {"paused", "running", "stepping", "quit"};

const char* run_state_name(int32_t state) {
    return state >= 0 && state <= DebugCoreThread::kQuit ? kRunStateNames[state] : kRunStateNames[0];
}

// Guest slices up to the next VBlank start; false after two million slices without one. The
// save is written as the frame loop writes it, so that a long session that ends badly keeps it.
bool run_to_vblank(SessionMachine& m, BatterySaveWriter& battery) {
    const uint64_t v = g_machine.timing.vblank_starts;
    for (uint32_t i = 0; i < kSlicesPerFrame; ++i) {
        m.slicer.run();
        if (g_machine.timing.vblank_starts == v) continue;
        if (m.trace.enabled()) m.trace.write_pass();
        battery.check(m.ppu.frame_counter());
        return true;
    }
    return false;
}

DebugCoreThread::Sample guest_position(const SessionMachine& m) {
    // These values fill Sample by position, so they must keep the order pc, cpsr, frame,
    // vblank_starts.
    return {g_cpu.r[15], g_cpu.cpsr, m.ppu.frame_counter(), g_machine.timing.vblank_starts};
}

std::string core_status_json(DebugCoreThread& core) {
    const DebugCoreThread::Status s = core.status();
    const DebugCoreThread::Sample& g = s.sample;
    // The longest answer, with "stepping", "false" and two 20-digit counters, is 147 characters,
    // so it fits; count any new field against the 192.
    char text[192];
    std::snprintf(text, sizeof text,
                  "{\"ok\":true,\"run\":\"%s\",\"parked\":%s,\"pc\":\"0x%08X\",\"cpsr\":\"0x%08X\",\"frame\":%" PRIu64
                  ",\"vblank_starts\":%" PRIu64 "}",
                  run_state_name(s.state), s.parked ? "true" : "false", g.pc, g.cpsr, g.frame, g.vblank_starts);
    return text;
}

// Both state callbacks pass through here first. When the core does not park, they stop before any
// file is read or written, and the client gets kNotParked.
bool parked_for_state(DebugCoreThread& core, std::string& error) {
    if (core.pause()) return true;
    error = DebugCoreThread::kNotParked;
    return false;
}

// Session counters that nothing advances yet; the server reports them as they stand.
struct QuietCounters {
    uint64_t swi_entries = 0;
    uint64_t vblank_irqs_raised = 0;
};

// The callbacks hold references and the counters are raw pointers, so m, core and quiet must
// outlive the server that receives this context.
debug::TcpDebugServer::Context headless_context(SessionMachine& m, DebugCoreThread& core, QuietCounters& quiet) {
    debug::TcpDebugServer::Context ctx = base_debug_context(m);
    SliceCounters& c = m.slicer.counters();
    ctx.step = [&core] { return core.step_frame(); };
    ctx.step_inst = [&m] {
        m.slicer.run();
        return true;
    };
    // A state request parks the core and leaves it parked, as the client asked for a state at
    // this point of the run.
    ctx.savestate_save = [&m, &core](const std::string& path, std::string& error) {
        if (!parked_for_state(core, error)) return false;
        return debug::save_state(path, snapshot_context(m), &error);
    };
    ctx.savestate_load = [&m, &core](const std::string& path, std::string& error) {
        if (!parked_for_state(core, error)) return false;
        return load_state_file(m, path, &error);
    };
    ctx.fp_save = [](const std::string& path) { return runtime_fp_save_file(path.c_str()); };
    ctx.irq_entries = &g_machine.irq.entries;
    ctx.swi_entries = &quiet.swi_entries;
    ctx.halt_steps = &c.halted_slices;
    ctx.vblank_irqs_raised = &quiet.vblank_irqs_raised;
    ctx.steps = &c.steps;
    ctx.cycles_elapsed = &g_runtime_cycles;
    ctx.last_step_cycles = &c.last_slice_idle_cycles;
    ctx.sync_frames = &c.sync_frame;
    ctx.resume = [&core] { core.resume(); };
    ctx.pause = [&core] { core.pause(); };
    ctx.run_status = [&core] { return core_status_json(core); };
    ctx.guest_access = [&core](const std::function<void()>& job, std::string& error) {
        return core.run_parked(job, error);
    };
    return ctx;
}

// Guest code runs inside core.body(), so the loop gets a stack of kGuestStackBytes, as the rest of
// the session does in run_machine_phases. If run_with_stack fails, abandon() marks the core as
// having no loop behind it. The thread holds core by reference and must be joined before core is
// destroyed.
void start_core(DebugCoreThread& core, std::thread& thread) {
    thread = std::thread([&core] {
        std::string error;
        if (run_with_stack(kGuestStackBytes, [&core] { core.body(); }, &error)) return;
        std::fprintf(stderr, "[kelvarune:runtime] debug core thread: %s\n", error.c_str());
        core.abandon();
    });
}

}  // namespace

int debug_server_port(int port) {
    const char* any = std::getenv(kAnyPortSwitch);
    // Only the first character counts, so "1" and "10" both give port 0, for which the system
    // picks a free port; unset or "0" keeps `port`.
    return any && any[0] == '1' ? 0 : port;
}

debug::TcpServerSettings debug_server_settings() {
    debug::TcpServerSettings settings;
    settings.stop_wanted = stop_signal_received;
    const char* text = std::getenv(kIdleSwitch);
    // Unset or empty keeps the default time-out silently; 0, 86401 or text that does not parse
    // keeps it with a message.
    if (!text || !*text) return settings;
    int32_t seconds = 0;
    if (parse_int(text, seconds) && seconds >= 1 && seconds <= kMaxIdleSeconds) {
        // The largest product is 86400 * 1000 = 86400000, which fits in 32 bits.
        settings.idle_timeout_ms = seconds * 1000;
    } else {
        std::fprintf(stderr, "[kelvarune:runtime] ignoring invalid %s='%s' (expected 1-%d seconds)\n", kIdleSwitch,
                     text, kMaxIdleSeconds);
    }
    return settings;
}

std::string debug_state_folder(const Args& args) {
    if (!args.state_dir.empty()) return args.state_dir;
    // "roms/game.gba" gives "roms"; a bare "game.gba" has an empty parent, which is returned as
    // "." for the current folder.
    const std::filesystem::path folder = std::filesystem::path(args.rom_path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

debug::TcpDebugServer::Context base_debug_context(SessionMachine& m) {
    debug::TcpDebugServer::Context ctx;
    // The server gets the CPU state as plain words read by index, so the field order of g_cpu
    // matters to it.
    ctx.regs = reinterpret_cast<uint32_t*>(&g_cpu);  // the 45 words, CPSR at index 16
    ctx.bus = &m.bus;
    ctx.ppu = &m.ppu;
    ctx.runtime_trace = [](RuntimeTraceEntry* out, uint32_t n) { return runtime_trace_copy_recent(out, n); };
    ctx.misses_query = [] { return self_heal_misses_json(); };
    const RunOptions& options = m.options;
    ctx.line_hook = [&options](const std::string& line, std::string& reply) {
        return debug_line_hook(options, line, reply);
    };
    ctx.state_dir = debug_state_folder(m.args);
    return ctx;
}

bool debug_line_hook(const RunOptions& options, const std::string& line, std::string& reply) {
    if (touch_tcp_command(line, reply)) return true;
    if (!options.tcp_command) return false;
    // The game's command appends to a local string, so one that writes text and then declines
    // leaves `reply` untouched for the server.
    std::string answer;
    if (!options.tcp_command(line.c_str(), append_to_string, &answer)) return false;
    reply = std::move(answer);
    return true;
}

int run_debug_server_branch(SessionMachine& m) {
    // The core thread checks the save after each frame; the main thread flushes it once that
    // thread is joined.
    BatterySaveWriter battery(m.bus.save, m.args.save_path, m.args.quiet);
    DebugCoreThread core([&m, &battery] { return run_to_vblank(m, battery); }, [&m] { return guest_position(m); });
    std::thread thread;
    start_core(core, thread);
    QuietCounters quiet;
    debug::TcpDebugServer server(debug_server_settings());
    const bool served = server.run(debug_server_port(m.args.tcp_port), headless_context(m, core, quiet));
    // Quit must come before the join, which would otherwise wait on a loop that nobody has told to
    // end.
    core.quit();
    thread.join();
    const BatterySaveWriter::Result flushed = battery.flush();
    write_session_diagnostics(m.options, "exit", m.ppu.frame_counter());
    return !served || flushed == BatterySaveWriter::kFailed ? 1 : 0;
}

}  // namespace kelvarune
