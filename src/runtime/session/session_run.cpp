#include "runtime/session/session_run.h"

#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "debug/replay/diagnostic_replay.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/host_thread.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/dispatch/runtime_dispatch.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/selfheal/overlay_loader.h"
#include "runtime/session/reports/end_of_run_reports.h"
#include "runtime/session/start/session_boot.h"
#include "runtime/session/session_loop.h"
#include "runtime/session/stop_signals.h"

namespace kelvarune {

namespace {

// Recordings and replays name the executable by a hash of the whole file, tens of megabytes that
// a loaded machine can take seconds to read. Started here, beside the boot and the opening of the
// window, it is ready sooner: a replay compares it at its start, and a recording's writer thread
// (which waits for it, never the frames) falls behind less while it is still being read.
std::future<std::string> hash_executable_ahead(const Args& args) {
    if (!args.window && args.replay_diagnostic.empty()) return {};
    return std::async(std::launch::async, diagnostic_executable_hash);
}

int run_on_guest_stack(SessionStart& start, const RunOptions& options) {
    // The bus holds every guest memory, so the machine lives on the heap rather than on the stack.
    auto machine = std::make_unique<SessionMachine>(start, options);
    SessionMachine& m = *machine;
    const StopSignals stop_signals;
    const std::future<std::string> executable_hash = hash_executable_ahead(m.args);
    std::optional<int> code = boot_machine(m);
    const bool booted = !code;
    if (booted) code = m.args.tcp_port >= 1 ? run_debug_server_branch(m) : run_frame_loop_branch(m);
    // Both branches end here, with the ROM the queued compiles read still mapped. The compile
    // worker stops before the runtime it compiles for goes, and before the reports count its work.
    overlay_loader_shutdown();
    if (booted) write_end_of_run_reports(m.start.header, m.bus);
    runtime_shutdown();
    runtime_set_vblank_input_hook({});
    runtime_set_run_stop_hook({});
    runtime_set_frame_start_hook({});
    set_active_bus(nullptr);
    set_active_ppu(nullptr);
    g_runtime_force_interp_hook = nullptr;
    g_runtime_ram_dispatch_hook = nullptr;
    return *code;
}

}  // namespace

int run_machine_phases(SessionStart& start, const RunOptions& options) {
    int code = 1;
    std::string error;
    const std::function<void()> body = [&] { code = run_on_guest_stack(start, options); };
    if (!run_with_stack(kGuestStackBytes, body, &error)) {
        std::fprintf(stderr, "[kelvarune:runtime] %s\n", error.c_str());
        return 1;
    }
    return code;
}

}  // namespace kelvarune
