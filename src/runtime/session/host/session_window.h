#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/window/host_window.h"
#include "runtime/session/frame_pacer.h"
#include "runtime/session/input/session_menu.h"
#include "runtime/session/input/session_view_step.h"
#include "runtime/session/host/frame_phase.h"
#include "runtime/session/saves/session_replay.h"
#include "runtime/session/host/session_event_script.h"
#include "runtime/session/host/session_host.h"
#include "runtime/session/servers/session_observe_server.h"
#include "runtime/session/session_state.h"

namespace kelvarune {

// KELVARUNE_FRAMEDUMP_DIR / _START / _COUNT: presented frames written as PNG files.
struct FrameDump {
    std::string dir;  // empty = off
    uint64_t first = 0;
    uint64_t count = 200;
    uint64_t written = 0;
};

// The sound handed to the window: its length, loudest sample and FNV-1a digest, reported when
// a bounded run closes its window, so the run's sound can be compared with another's.
struct AudioTally {
    uint64_t samples = 0;
    int32_t peak = 0;
    uint64_t digest = 0xcbf29ce484222325ull;

    void add(const int16_t* s, size_t n);
};

// What the windowed run shares with the frame loop it sits in.
struct WindowedLoopParts {
    InputTraces& traces;
    AssistScript* assist;
    BatterySaveWriter& battery;
};

// The windowed run: the window with its menu and pacer, and the per-frame work at each frame
// boundary (view, picture, sound, battery save, host service, pause, pacing), whether the present
// hook deep in the guest or the frame loop after a slice reaches the boundary first.
class SessionWindow {
public:
    SessionWindow(SessionMachine& m, const WindowedLoopParts& parts);
    ~SessionWindow();
    SessionWindow(const SessionWindow&) = delete;
    SessionWindow& operator=(const SessionWindow&) = delete;

    // False after the window's own failure line.
    bool open();
    // The host-service hook, and the present hook when present-in-place is on.
    void install_hooks(bool present_in_place);
    // One host service before the first slice.
    void service() { host_.service(); }
    // The frame loop's part after each slice; true when the session must stop.
    bool after_slice();
    // One frame boundary, reached by the present hook ('h') or the frame loop ('l'); true when
    // the session must stop.
    bool present_frame(char at);
    // The recorder or replay that sees every frame boundary.
    void set_replay(SessionReplay* replay) { replay_ = replay; }
    // What a diagnostic replay's checkpoint load resets here, and the view a recording applies.
    ReplayHookSession replay_hooks();
    bool paused() const { return flags_.paused; }
    bool pad_visible() const { return window_.touch_pad_visible(); }
    // The pause wait of the loop: true when the loop must end.
    bool hold_while_paused();
    // Menu and window go before the save is flushed.
    void close();

    const FrameFlags& flags() const { return flags_; }
    // The frame phase ring's file, when KELVARUNE_FRAME_PHASE asked for one.
    void dump_frame_phase() const { phase_.dump(); }

private:
    void draw(bool view_changed);
    void pump_audio();
    void dump_frame(uint64_t frame);
    void wait_paused();

    SessionMachine& m_;
    WindowedLoopParts parts_;
    HostWindow window_;
    std::vector<uint8_t> frame_;
    FrameDump dump_;
    FramePhaseRing phase_;
    FramePhaseTimes times_;
    EventScript script_;
    AudioTally audio_;
    bool opened_ = false;
    RuntimeUiContext menu_ctx_;
    RecompRuntimeUi* menu_ = nullptr;
    FramePacer pacer_;
    ViewStep view_;
    FrameFlags flags_;
    RewindHistory rewind_;
    ObserveServer observe_;
    HostService host_;
    uint32_t slices_since_frame_ = 0;
    SessionReplay* replay_ = nullptr;
};

}  // namespace kelvarune
