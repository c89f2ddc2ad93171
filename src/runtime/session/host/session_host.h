#pragma once
#include <cstdint>
#include <optional>

#include "host/window/host_window.h"
#include "runtime/session/frame_pacer.h"
#include "runtime/session/input/session_assist.h"
#include "runtime/session/input/session_input_trace.h"
#include "runtime/session/input/session_menu.h"
#include "runtime/session/saves/battery_save.h"
#include "runtime/session/saves/session_states.h"
#include "runtime/session/session_state.h"

namespace kelvarune {

class ObserveServer;

// The per-frame state the present step, host service and the frame loop share.
struct FrameFlags {
    bool stop = false;
    uint64_t last_presented = 0;
    int32_t frames_presented = 0;
    bool paused = false;
    bool fast_forward = false;
    int32_t fast_interval = 4;  // present one frame in this many while fast-forwarding
    bool mid_frame = false;     // host service between frame boundaries
    bool suspend_written = false;
    // What the diagnostic recorder is doing: a replay feeds the keys, a recording takes them
    // only at frame boundaries.
    bool recording = false;
    bool playing_back = false;
};

// What host service works on besides the machine; all of it outlives the service.
struct HostServiceParts {
    HostWindow& window;
    FramePacer* pacer;  // null when uncapped
    RuntimeUiContext& menu;
    FrameFlags& flags;
    RewindHistory& rewind;
    InputTraces& traces;
    AssistScript* assist;  // null without a script
    BatterySaveWriter& battery;
    ObserveServer* observe;  // the observe debug server's requests, served at each service
};

// The session's per-frame contact with the user: the window's input and hotkeys to the guest,
// the key trace, the assist script, background and termination, fast-forward, pause, window
// hotkeys, the solar override, state slots and rewind. Windowed runs only.
class HostService {
public:
    HostService(SessionMachine& m, const HostServiceParts& parts) : m_(m), p_(parts) {}

    void service();

private:
    bool assist_open() const;
    void feed_guest(const HostInput& in);
    void set_tilt(const HostInput& in);
    void suspend_for(const HostInput& in);
    void solar_keys(const HostInput& in);
    void window_keys(const HostInput& in);
    void save_slot(int32_t slot);
    void load_slot(int32_t slot);
    void rewind();
    void after_load();

    SessionMachine& m_;
    HostServiceParts p_;
    bool script_fast_ = false;  // the assist script's fast-forward, held until it switches it off
};

}  // namespace kelvarune
