#include "runtime/session/session_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "host/window/host_window.h"
#include "runtime/session/saves/session_replay.h"
#include "runtime/session/saves/battery_save.h"
#include "runtime/session/input/demo_input.h"
#include "runtime/diagnostics/phase_profile.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_yield.h"
#include "debug/ws_sidecar.h"
#include "runtime/session/reports/session_diagnostics.h"
#include "runtime/session/start/session_files.h"
#include "runtime/session/reports/session_probes.h"
#include "runtime/session/reports/session_report.h"
#include "runtime/session/stop_signals.h"
#include "runtime/session/saves/session_states.h"
#include "runtime/session/input/session_assist.h"
#include "runtime/session/input/session_input_trace.h"
#include "runtime/session/input/frame_input.h"
#include "runtime/session/host/session_window.h"

namespace kelvarune {

namespace {

constexpr uint64_t kUnlimited = std::numeric_limits<uint64_t>::max();

// Everything the loop decided before it starts.
struct LoopPlan {
    uint64_t step_limit = kUnlimited;
    std::optional<DemoInput> demo;
    bool present_in_place = true;
    uint64_t start_frame = 0;
    InputTraces traces;
    std::optional<AssistScript> assist;  // fired by host service, which windowed runs have
};

// The world-tile module calls guest code between frames, which a frame presented in place
// would run ahead of.
bool present_in_place_on() {
    const char* v = std::getenv("KELVARUNE_PRESENT_IN_PLACE");
    return !(v && v[0] == '0') && !ws_sidecar_enabled();
}

// The window comes with the host platform; a run that needs it stops here without it.
std::optional<int> refuse_missing_services(const SessionMachine& m) {
    if (m.args.window && !HostWindow::is_available()) {
        std::fprintf(stderr, "[kelvarune:runtime] --window requested but SDL2 is not available in this build\n");
        return 1;
    }
    return std::nullopt;
}

void install_headless_present(SessionMachine& m, const LoopPlan& plan, BatterySaveWriter& battery) {
    if (m.args.window || m.args.frames < 0 || plan.demo || plan.traces.replay || !plan.present_in_place) return;
    if (!m.args.replay_diagnostic.empty()) return;
    std::fprintf(stderr,
                 "[kelvarune:runtime] headless present-in-place ON (unwind at final frame only; "
                 "KELVARUNE_PRESENT_IN_PLACE=0 to disable)\n");
    const gba::GbaPpu& ppu = m.ppu;
    const uint64_t start = plan.start_frame;
    const int32_t frames = m.args.frames;
    // The whole budget may run as one slice: the save's timing rule runs here too, on guest time.
    runtime_set_frame_present_hook([&ppu, &battery, start, frames] {
        battery.check(ppu.frame_counter());
        return headless_budget_reached(ppu.frame_counter(), start, frames) || stop_signal_received();
    });
}

// A headless replay meets the frame boundaries that the recording's present hook met, in place.
void install_replay_present(SessionMachine& m, const LoopPlan& plan, SessionReplay& replay,
                            BatterySaveWriter& battery) {
    if (m.args.window || m.args.replay_diagnostic.empty()) return;
    const gba::GbaPpu& ppu = m.ppu;
    const uint64_t start = plan.start_frame;
    const int32_t frames = m.args.frames;
    runtime_set_frame_present_hook([&ppu, &replay, &battery, start, frames] {
        battery.check(ppu.frame_counter());
        const bool going = replay.boundary('h');
        return !going || headless_budget_reached(ppu.frame_counter(), start, frames) || stop_signal_received();
    });
}

// The per-pass work after a slice; false ends the loop.
class FrameLoop {
public:
    FrameLoop(SessionMachine& m, LoopPlan& plan, BatterySaveWriter& battery, SessionWindow* window,
              SessionReplay& replay)
        : m_(m), plan_(plan), window_(window), battery_(battery), replay_(replay) {}

    void run() {
        if (window_) window_->service();
        for (uint64_t i = 0; i < plan_.step_limit;) {
            if (stop_signal_received()) break;
            if (window_ && window_->hold_while_paused()) break;
            i += m_.slicer.run_batch(batch_limit(i));
            if (!after_slice()) break;
        }
    }

private:
    // The slices the next call may run, `done` having run. Several only while after_slice depends
    // on nothing but the frame and the save, which end a batch (keys reach the guest at the
    // VBlank, inside the slice): a window serves the host after every slice, and the first slice
    // is followed by the per-frame work (and the frame budget test, which --frames 0 meets at
    // once) whatever its frame.
    uint64_t batch_limit(uint64_t done) const {
        if (done == 0 || window_) return 1;
        return plan_.step_limit - done;
    }

    bool after_slice() {
        if (!window_ && !replay_.boundary('l')) return false;
        const uint64_t frame = m_.ppu.frame_counter();
        if (frame != sidecar_frame_) {
            sidecar_frame_step(m_.ppu);
            sidecar_frame_ = frame;
        }
        if (window_ && window_->after_slice()) return false;
        if (m_.trace.enabled() && frame != trace_frame_) {
            m_.trace.write_pass();
            trace_frame_ = frame;
        }
        battery_.check(m_.ppu.frame_counter());
        if (window_) return true;
        return !headless_run_ended(m_.ppu, plan_.start_frame, m_.args.frames);
    }

    SessionMachine& m_;
    LoopPlan& plan_;
    SessionWindow* window_;
    BatterySaveWriter& battery_;
    SessionReplay& replay_;
    uint64_t trace_frame_ = kUnlimited;
    uint64_t sidecar_frame_ = kUnlimited;
};

// The closing line of a bounded windowed run: how fast the guest ran and frames were shown.
void print_bounded_window(const SessionMachine& m, const LoopPlan& plan, int32_t presented, double seconds) {
    if (!m.args.window || m.args.frames < 0) return;
    const uint64_t end = m.ppu.frame_counter();
    const bool timed = seconds > 0.0;
    std::printf("bounded_window start_frame=%llu end_frame=%llu presented=%llu view_width=%u uncapped=%u "
                "seconds=%.6f guest_fps=%.3f present_fps=%.3f\n",
                static_cast<unsigned long long>(plan.start_frame), static_cast<unsigned long long>(end),
                static_cast<unsigned long long>(presented), m.ppu.frame_width(), m.args.uncapped ? 1u : 0u, seconds,
                timed ? static_cast<double>(end - plan.start_frame) / seconds : 0.0,
                timed ? presented / seconds : 0.0);
    std::fflush(stdout);
}

LoopPlan plan_loop(SessionMachine& m) {
    LoopPlan plan;
    plan.present_in_place = present_in_place_on();
    if (m.args.steps_given) plan.step_limit = static_cast<uint64_t>(std::max(m.args.steps, 0));
    if (!m.args.window) plan.demo = DemoInput::from_env();
    plan.start_frame = m.ppu.frame_counter();
    return plan;
}

}  // namespace

int run_frame_loop_branch(SessionMachine& m) {
    LoopPlan plan = plan_loop(m);
    std::optional<int> refused = refuse_missing_services(m);
    if (!refused) refused = open_input_traces(m.args.quiet, plan.traces);
    if (!refused) refused = open_assist_script(m.args.quiet, plan.assist);
    if (refused) return *refused;
    BatterySaveWriter battery(m.bus.save, m.args.save_path, m.args.quiet);
    std::optional<SessionWindow> window;
    if (m.args.window) {
        window.emplace(m, WindowedLoopParts{plan.traces, plan.assist ? &*plan.assist : nullptr, battery});
        if (!window->open()) return 1;
        window->install_hooks(plan.present_in_place);
    }
    if (std::optional<int> failed = resume_saved_state(m)) return *failed;
    SessionReplay replay(m, window ? window->replay_hooks() : ReplayHookSession{m, nullptr, {}, {}});
    if (std::optional<int> failed = replay.start(window.has_value(), plan.present_in_place)) return *failed;
    if (window) window->set_replay(&replay);
    plan.start_frame = m.ppu.frame_counter();
    FrameInputSources sources{&plan.traces, plan.demo ? &*plan.demo : nullptr, {}};
    if (window) sources.pad_visible = [&window] { return window->pad_visible(); };
    const FrameInput input(m, std::move(sources));
    install_headless_present(m, plan, battery);
    install_replay_present(m, plan, replay, battery);
    // A headless run ends where its last frame is presented, on every path, not where a slice ends.
    if (!m.args.window && m.args.frames > 0) runtime_set_stop_frame(plan.start_frame + static_cast<uint64_t>(m.args.frames));
    runtime_mark_present_stack_base();
    FrameLoop loop(m, plan, battery, window ? &*window : nullptr, replay);
    runtime_set_run_stop_hook([&battery] { battery.flush(); });
    const auto started = std::chrono::steady_clock::now();
    loop.run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    runtime_set_run_stop_hook({});
    runtime_set_stop_frame(UINT64_MAX);
    runtime_set_frame_present_hook({});
    runtime_set_host_service_hook({});
    if (window) window->dump_frame_phase();
    phase_profile_dump(g_machine.scanline_profile.ns, g_machine.scanline_profile.count);
    write_mmio_dump();
    const int32_t presented = window ? window->flags().frames_presented : 0;
    const bool suspend_written = window && window->flags().suspend_written;
    if (window) window->close();
    const BatterySaveWriter::Result flushed = battery.flush();
    if (!suspend_written) clear_suspend_marker(m.args.rom_path);
    print_bounded_window(m, plan, presented, seconds);
    write_session_diagnostics(m.options, "exit", m.ppu.frame_counter());
    write_final_images(m);
    print_final_status(m, presented);
    write_probe_dumps();
    return replay.finish(flushed == BatterySaveWriter::kFailed ? 1 : 0);
}

}  // namespace kelvarune
