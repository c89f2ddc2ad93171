#pragma once
// The session's diagnostic recording and replay: whether this run records or replays, where the
// segments go and what goes beside them, the frame boundaries, and the exit code of a replay.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "debug/replay/diagnostic_replay.h"
#include "runtime/session/saves/session_replay_hooks.h"

namespace kelvarune {

// What decides whether a session records: the configuration file, a mod's override (-1 none)
// and the environment switch, in rising precedence.
struct RecordingSwitches {
    bool config_default = true;  // the game's default
    std::string config_ini;      // the executable folder's config.ini
    bool mods_initialised = false;
    int mod_override = -1;
    const char* environment = nullptr;  // KELVARUNE_DIAGNOSTICS
};
bool recording_enabled(const RecordingSwitches& s);

// KELVARUNE_DIAGNOSTICS_HISTORY_MIB: 8-4096 MiB (decimal, 0x hex or 0 octal), else the default.
uint64_t checkpoint_budget_from(const char* text);

// The recorder's configuration for this session.
DiagnosticReplayConfig session_replay_config(const SessionMachine& m, const std::vector<std::string>& command_line);

class SessionReplay {
public:
    SessionReplay(SessionMachine& m, ReplayHookSession hooks);

    // Starts a replay (--replay-diagnostic) or a recording; an exit code when a replay cannot start.
    std::optional<int> start(bool windowed, bool present_in_place);
    // The two halves of a frame boundary, for a session that does its per-frame work between
    // them: the end of the frame that completed (true when no frame completed since the last
    // begin), then the beginning of the next at the present hook ('h') or in the runner loop
    // ('l'), false once a replay has ended and the run should stop.
    bool end_frame();
    bool begin_frame(char at);
    // Both at once, when the PPU's frame counter moved since the last boundary.
    bool boundary(char at);
    // False once a replay has ended or failed.
    bool going() const;
    bool recording() const { return replay_.recording; }
    bool playing_back() const { return replay_.playing; }
    // Ends recording or playback; a replay's outcome replaces the session's own result.
    int finish(int session_result);

private:
    SessionMachine& m_;
    ReplayHookSession hooks_;
    DiagnosticReplay replay_;
    std::optional<uint64_t> last_frame_;
};

}  // namespace kelvarune
