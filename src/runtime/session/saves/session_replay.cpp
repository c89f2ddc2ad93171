/*
 * Runs diagnostic replay for a session, either playing back a recording named on the command line
 * or capturing a new one. start chooses the mode and sets how the overlay loader may adopt code,
 * boundary closes one frame and opens the next, and finish shuts replay down and chooses the exit
 * code. Playback that cannot start ends the session, whereas a capture that cannot start lets the
 * game run on without it.
 */
#include "runtime/session/saves/session_replay.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "base/env_switch.h"
#include "debug/ws_sidecar.h"
#include "host/exe_dir.h"
#include "mods/mod_plugins.h"
#include "runtime/selfheal/overlay_loader.h"
#include "runtime/session/session_slice.h"

namespace kelvarune {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1ull << 20;
constexpr long long kSmallestHistoryMiB = 8;
constexpr long long kLargestHistoryMiB = 4096;

std::string lower(std::string text) {
    // The cast keeps tolower defined for bytes that a signed char holds as negative.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The program's own folder: the real program path, whatever argv[0] says.
fs::path executable_folder(const SessionMachine& m) {
    return fs::path(executable_dir(m.start.program_path.empty() ? nullptr : m.start.program_path.c_str()));
}

std::string app_name(const SessionMachine& m) {
    const std::string stem = fs::path(m.start.program_path).stem().string();
    return stem.empty() ? "kelvarune" : stem;
}

std::string command_line_text(const std::vector<std::string>& command_line) {
    std::string text;
    // One argument per line, so arguments containing spaces stay distinguishable.
    for (const std::string& argument : command_line) text += argument + "\n";
    return text;
}

bool cheats_active(const SessionMachine& m) { return !m.cheats.empty() || env_text("KELVARUNE_CHEATS") != nullptr; }

}  // namespace

// Later sources override earlier ones: the config file with its default, then a mod's choice, then
// a non-empty environment value. A negative mod_override means the mods made no choice.
bool recording_enabled(const RecordingSwitches& s) {
    bool enabled = diagnostic_replay_setting(s.config_ini, s.config_default);
    if (s.mods_initialised && s.mod_override >= 0) enabled = s.mod_override != 0;
    if (s.environment && *s.environment) enabled = switch_text_on(s.environment);
    return enabled;
}

uint64_t checkpoint_budget_from(const char* text) {
    const uint64_t fallback = DiagnosticReplayConfig{}.checkpoint_budget;
    if (!text || !*text) return fallback;
    char* end = nullptr;
    errno = 0;
    // Base 0 also accepts hexadecimal, so "64" and "0x40" both give 64 MiB, or 67108864 bytes.
    const long long mib = std::strtoll(text, &end, 0);
    // Trailing text such as "64MB" and values outside 8 to 4096 fall back to the default. The
    // upper bound also keeps the multiplication below far from overflow.
    if (errno != 0 || *end != '\0' || mib < kSmallestHistoryMiB || mib > kLargestHistoryMiB) return fallback;
    return static_cast<uint64_t>(mib) * kMiB;
}

DiagnosticReplayConfig session_replay_config(const SessionMachine& m, const std::vector<std::string>& command_line) {
    const fs::path folder = executable_folder(m);
    DiagnosticReplayConfig c;
    const char* dir = std::getenv("KELVARUNE_DIAGNOSTICS_DIR");
    c.directory = dir && *dir ? std::string(dir) : (folder / "diagnostics" / "replays").string();
    c.app_name = app_name(m);
    // Lower case gives the hash one spelling, however it was typed.
    c.rom_sha1 = lower(m.args.rom_sha1);
    c.engine_revision = diagnostic_engine_revision();
    c.executable_hash_source = diagnostic_executable_hash;
    c.title = m.options.title && *m.options.title ? m.options.title : "kelvarune";
    c.checkpoint_budget = checkpoint_budget_from(std::getenv("KELVARUNE_DIAGNOSTICS_HISTORY_MIB"));
    // Each entry pairs a source path with the suffix for its copy.
    c.copy_sidecars = {{(folder / "config.ini").string(), ".config.ini"},
                       {m.args.config_path, ".game.toml"},
                       {(folder / "mods" / "state.toml").string(), ".mods.toml"},
                       {m.args.save_path, ".sav"}};
    c.text_sidecars = {{command_line_text(command_line), ".args.txt"}};
    return c;
}

SessionReplay::SessionReplay(SessionMachine& m, ReplayHookSession hooks) : m_(m), hooks_(std::move(hooks)) {}

// An empty result lets the session continue; a value is its exit code. Playback is tested first,
// so the recording switches have no say when a replay is requested.
std::optional<int> SessionReplay::start(bool windowed, bool present_in_place) {
    const DiagnosticReplayConfig config = session_replay_config(m_, m_.start.command_line);
    const bool tcp = m_.args.tcp_port >= 1;
    if (!m_.args.replay_diagnostic.empty()) {
        if (!present_in_place || tcp) {
            std::fprintf(stderr, "[kelvarune:diagnostics] --replay-diagnostic needs present-in-place and no --tcp\n");
            return 2;
        }
        if (!replay_.start_playback(m_.args.replay_diagnostic, config, make_replay_host(hooks_))) return 2;
        // Set only once playback has started, so a failed start leaves the loader's mode alone.
        overlay_set_adoption_mode(OverlayAdoptionMode::NoNewAsync);
        return std::nullopt;
    }
    RecordingSwitches switches;
    switches.config_default = m_.options.replay_capture_default != 0;
    switches.config_ini = (executable_folder(m_) / "config.ini").string();
    switches.mods_initialised = m_.start.mods_in_use;
    switches.mod_override = gba_mod_diagnostic_replay_enabled();
    switches.environment = std::getenv("KELVARUNE_DIAGNOSTICS");
    if (!recording_enabled(switches)) return std::nullopt;
    // Tested before the window and TCP conditions, so this message appears even where those would
    // have prevented recording.
    if (cheats_active(m_)) {
        std::fprintf(stderr, "[kelvarune:diagnostics] replay capture disabled while KELVARUNE_CHEATS is active\n");
        return std::nullopt;
    }
    if (!windowed || tcp) return std::nullopt;
    if (!present_in_place) {
        std::fprintf(stderr, "[kelvarune:diagnostics] replay capture needs present-in-place; not recording\n");
        return std::nullopt;
    }
    // A failed start returns before the overlay mode and the probe flag change, leaving the
    // session as an ordinary one.
    if (!replay_.start_recording(config, make_replay_host(hooks_))) return std::nullopt;
    overlay_set_adoption_mode(OverlayAdoptionMode::Parked);
    // A recording could not replay what the world-tile probe does behind the game's back.
    ws_sidecar_set_recording(true);
    return std::nullopt;
}

bool SessionReplay::end_frame() {
    // Read before frame_end, so the answer describes the boundary as it stood on entry.
    const bool repeated = replay_.repeated_boundary();
    replay_.frame_end();
    return repeated;
}

bool SessionReplay::begin_frame(char at) {
    replay_.frame_begin(at);
    return going();
}

// Only playback can stop the session here; while recording or idle this is true.
bool SessionReplay::going() const { return !(replay_.playing && (replay_.finished || replay_.failed)); }

// A boundary met again at the same frame (the present hook's, then the loop's) is no new one,
// but a replay that has ended stays ended.
bool SessionReplay::boundary(char at) {
    const uint64_t frame = frame_shown(m_.ppu);
    // If the hook and the loop both report frame 500, the second call closes and opens nothing.
    if (last_frame_ && *last_frame_ == frame) return going();
    last_frame_ = frame;
    // The old frame must close before the new one opens. The first call comes this way too, as
    // last_frame_ is still empty.
    end_frame();
    return begin_frame(at);
}

int SessionReplay::finish(int session_result) {
    // Remembered before shutdown so that the choice of exit code does not depend on what shutdown
    // does to the flag.
    const bool replaying = replay_.playing;
    replay_.shutdown();
    ws_sidecar_set_recording(false);
    if (!replaying) return session_result;
    // Failure is tested before completion, so a replay marked as both gives 3. A complete one
    // gives 0 and one cut short 4, and the session's own result is used only when nothing was
    // being replayed.
    if (replay_.failed) return 3;
    if (replay_.finished) return 0;
    std::fprintf(stderr, "[kelvarune:diagnostics] replay stopped early after %llu matched frames\n",
                 static_cast<unsigned long long>(replay_.frames_matched));
    return 4;
}

}  // namespace kelvarune
