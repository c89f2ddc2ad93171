/*
 * Takes one reading of the window's input per service and spreads it over the guest's keys and
 * tilt, the window, the solar override and the saved states. Requests from the assist script and
 * the menu are merged with the hotkeys before the slots and rewind are handled at the end. What
 * the frame loop must act on, such as stop, pause and fast-forward, goes out through the shared
 * FrameFlags. Playback and recording restrict which input may reach the machine.
 */
#include "runtime/session/host/session_host.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "debug/savestate/savestate.h"
#include "runtime/config/run_options.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/session/reports/session_diagnostics.h"
#include "runtime/session/start/session_files.h"
#include "runtime/session/servers/session_observe_server.h"
#include "runtime/session/stop_signals.h"
#include "runtime/session/session_slice.h"

namespace kelvarune {

namespace {

constexpr int32_t kTiltLimit = 1536;
constexpr float kMouseTiltScale = 25.0f;
constexpr float kDeviceTiltScale = -128.0f;
constexpr int32_t kVolumeStep = 10;
constexpr int32_t kSolarLevels = 9;

}  // namespace

// With assist tools offered, the menu's switch gates rewind, slots and fast-forward.
bool HostService::assist_open() const { return !m_.options.assist_offered || p_.menu.assist_enabled; }

// A mouse drag takes the place of the device gyro. The product is cut toward zero and limited to
// 1536 either way: with sensitivity and calibration 1, a drag of 40 gives 1000, and one of 100
// gives 2500, held to 1536.
void HostService::set_tilt(const HostInput& in) {
    const float t = in.mouse_drag ? static_cast<float>(in.mouse_dx) * kMouseTiltScale
                                         : in.gyro_z * kDeviceTiltScale;
    const float calibration = m_.options.gyro_calibration;
    // A calibration that is zero, negative or not finite would kill or reverse the tilt, so it
    // counts as 1.
    const float c = std::isfinite(calibration) && calibration > 0.0f ? calibration : 1.0f;
    const double offset = static_cast<double>(t) * m_.args.gyro_sensitivity * c;
    m_.bus.gyro.set_sample_offset(static_cast<int>(std::clamp<double>(std::trunc(offset), -kTiltLimit, kTiltLimit)));
}

// The keys wait for the next VBlank start, where every path hands them to the guest alike.
void HostService::feed_guest(const HostInput& in) {
    // mid_frame is also set at a boundary the replay reports as repeated, so a recording takes no
    // keys there either.
    const bool recorded_mid_frame = p_.flags.mid_frame && p_.flags.recording;
    // Trace replay and playback supply their own keys; live ones would make the run differ.
    if (p_.traces.replay || p_.flags.playing_back || recorded_mid_frame) return;
    m_.staged_keys.stage(in.keys);
    if (m_.bus.gyro.active) set_tilt(in);
}

// Going to the background or being terminated: the save, a suspend state and its marker first.
void HostService::suspend_for(const HostInput& in) {
    // The battery save is flushed before the larger suspend state is tried, so a failure there
    // cannot cost it.
    const BatterySaveWriter::Result saved = p_.battery.flush();
    write_session_diagnostics(m_.options, in.terminating ? "terminating" : "background", m_.ppu.frame_counter());
    std::string error;
    const bool ok = write_suspend_state(m_, &error);
    // Noted for termination only: after a stay in the background the session may play on, and that
    // state would be out of date.
    if (in.terminating) p_.flags.suspend_written = ok;
    const std::string state = ok ? suspend_state_path(m_.args.rom_path) : "";
    std::fprintf(stderr, "[kelvarune:runtime] %s: save=%s suspend_state=%s%s%s\n",
                 in.terminating ? "terminating" : "entering background",
                 saved == BatterySaveWriter::kFailed ? "FAILED" : "flushed", ok ? state.c_str() : "FAILED ",
                 ok ? "" : error.c_str(), "");
    std::fflush(stderr);
    // Termination must not block here waiting for a foreground that may not come.
    if (!in.entered_background || in.terminating) return;
    if (p_.window.wait_for_foreground()) {
        // The live session goes on from here, so the marker is withdrawn, and the pacer starts
        // from now because its deadline passed while in the background.
        clear_suspend_marker(m_.args.rom_path);
        if (p_.pacer) p_.pacer->reset();
    } else {
        p_.flags.stop = true;
    }
}

// Moves the override through steps 0 to 8, printed as 1 to 9, where -1 means no override. Without
// one, brighter starts at step 0 and dimmer at step 8; at either end the step stays put. Releasing
// to live wins over both keys.
void HostService::solar_keys(const HostInput& in) {
    if (!m_.bus.solar.active || p_.flags.playing_back) return;
    if (in.solar_live) {
        g_solar_override_step = -1;
        std::printf("solar_override=off (%s)\n",
                    g_solar_game_provider ? "game provider resumes" : "no provider, sensor dark");
        std::fflush(stdout);
        return;
    }
    // Neither key, or both at once, changes nothing.
    if (in.solar_brighter == in.solar_dimmer) return;
    const int32_t s = g_solar_override_step;
    const int32_t step = in.solar_brighter ? (s < 0 ? 0 : std::min(s + 1, kSolarLevels - 1))
                                     : (s < 0 ? kSolarLevels - 1 : std::max(s - 1, 0));
    g_solar_override_step = step;
    std::printf("solar_level=%d/9 brightness=%d (override; SolarLive releases)\n", step + 1, kSolarSteps[step]);
    std::fflush(stdout);
}

void HostService::window_keys(const HostInput& in) {
    HostWindow& w = p_.window;
    // Leaving full screen works from whichever mode is on; entering uses the mode from the
    // arguments, or 1 if they name none.
    if (in.toggle_fullscreen) w.set_fullscreen(w.fullscreen() != 0 ? 0 : (m_.args.fullscreen ? m_.args.fullscreen : 1));
    if (in.window_bigger) w.adjust_scale(+1);
    if (in.window_smaller) w.adjust_scale(-1);
    if (in.volume_up) w.set_volume(w.volume() + kVolumeStep);
    if (in.volume_down) w.set_volume(w.volume() - kVolumeStep);
    if (in.toggle_perf) w.set_fps_readout(!w.fps_readout());
    if (in.toggle_pause) {
        p_.flags.paused = !p_.flags.paused;
        // The deadline fell behind during the pause, so the next frame is timed from now.
        if (!p_.flags.paused && p_.pacer) p_.pacer->reset();
    }
}

// A slot load or a rewind shows the loaded frame once more and paces from now.
void HostService::after_load() {
    after_state_load(m_, true);
    runtime_request_present_unwind();
    p_.flags.last_presented = frame_shown(m_.ppu) - 1;
    if (p_.pacer) p_.pacer->reset();
}

void HostService::save_slot(int32_t slot) {
    const std::string path = state_slot_path(m_.args.state_dir, m_.args.rom_path, slot);
    std::string error;
    if (debug::save_state(path, snapshot_context(m_), &error)) {
        std::printf("savestate_saved slot=%d path=\"%s\"\n", slot, path.c_str());
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "[kelvarune:runtime] savestate save (slot %d) failed: %s\n", slot, error.c_str());
    }
}

void HostService::load_slot(int32_t slot) {
    const std::string path = state_slot_path(m_.args.state_dir, m_.args.rom_path, slot);
    std::string error;
    // A failed load returns before any of the follow-up work, so pacing and rewind history stay as
    // they were.
    if (!debug::load_state(path, snapshot_context(m_), &error)) {
        std::fprintf(stderr, "[kelvarune:runtime] savestate load (slot %d) failed: %s\n", slot, error.c_str());
        return;
    }
    after_load();
    // Read after the load, so this is the loaded state's frame, from which the rewind history
    // starts again.
    const uint64_t f = m_.ppu.frame_counter();
    std::printf("savestate_loaded slot=%d path=\"%s\" pc=0x%08x frame=%" PRIu64 "\n", slot, path.c_str(), g_cpu.r[15], f);
    std::fflush(stdout);
    p_.rewind.restart(f);
}

void HostService::rewind() {
    std::string error;
    // Only kLoaded goes on to the steps after the switch; the other results report and leave the
    // session running as it was.
    switch (p_.rewind.rewind(m_.ppu.frame_counter(), snapshot_context(m_), &error)) {
        case RewindHistory::Rewind::kNotReady:
            std::fprintf(stderr, "[kelvarune:runtime] rewind history is not ready yet\n");
            return;
        case RewindHistory::Rewind::kFailed:
            std::fprintf(stderr, "[kelvarune:runtime] rewind failed: %s\n", error.c_str());
            return;
        case RewindHistory::Rewind::kLoaded:
            break;
    }
    // Mod voices carry on across a rewind.
    after_state_load(m_, false);
    runtime_request_present_unwind();
    p_.flags.last_presented = frame_shown(m_.ppu) - 1;
    if (p_.pacer) p_.pacer->reset();
    std::printf("rewind_loaded frame=%" PRIu64 "\n", m_.ppu.frame_counter());
    std::fflush(stdout);
}

void HostService::service() {
    if (!m_.args.window) return;
    const bool open = assist_open();
    // Captured before the pump, so the snapshot comes ahead of anything this round of input does.
    if (open) p_.rewind.capture(m_.ppu.frame_counter(), snapshot_context(m_));
    const HostInput in = p_.window.pump();
    if (p_.observe) p_.observe->serve([this] { after_load(); });
    AssistRequests script;
    // Slots and rewind start empty in each service and so count once, while fast-forward is handed
    // in and read back to last across services.
    script.fast_forward = script_fast_;
    if (p_.assist) p_.assist->pump(script);
    script_fast_ = script.fast_forward;
    feed_guest(in);
    if (in.quit || stop_signal_received()) p_.flags.stop = true;
    if (in.entered_background || in.terminating) suspend_for(in);
    solar_keys(in);
    RuntimeUiContext& menu = p_.menu;
    // present_frame divides by this interval, so the menu's value is held within the limits.
    p_.flags.fast_interval = std::clamp(menu.fast_forward_speed, kFastForwardMin, kFastForwardMax);
    p_.flags.fast_forward = open && (in.fast || script_fast_ || menu.fast_forward);
    window_keys(in);
    // Zero means no request. The script's slot goes before the hotkey's, and the menu's replaces
    // both.
    int32_t save = script.save_slot ? script.save_slot : in.save_slot;
    int32_t load = script.load_slot ? script.load_slot : in.load_slot;
    // Menu requests are taken and cleared before the assist check, so one made while the tools are
    // closed is dropped instead of firing when they open.
    if (menu.pending_save_slot) save = std::exchange(menu.pending_save_slot, 0);
    if (menu.pending_load_slot) load = std::exchange(menu.pending_load_slot, 0);
    const bool asked_rewind = in.rewind || script.rewind;
    const bool menu_rewind = std::exchange(menu.rewind_requested, false);
    if (!open) return;
    // A replay takes no loads or rewinds: they would replace the state it verifies.
    if (p_.flags.playing_back) load = 0;
    // With both asked for in one service, the save comes first and so holds the state from before
    // the load.
    if (save) save_slot(save);
    if (load) load_slot(load);
    if ((asked_rewind || menu_rewind) && !p_.flags.playing_back) rewind();
}

}  // namespace kelvarune
