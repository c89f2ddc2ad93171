#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "debug/replay/diagnostic_replay_host.h"
#include "runtime/session/input/view_geometry.h"
#include "runtime/session/session_state.h"
#include "runtime/session/saves/session_states.h"

namespace kelvarune {

// Self-heal overlay keys as the recorder stores them: lower-case hexadecimal, one space apart.
std::string overlay_key_list_text(const std::vector<uint64_t>& keys);
// Hexadecimal numbers (each may have leading blanks, a sign and 0x) with single spaces between;
// any other character fails with "invalid native-set record".
bool parse_overlay_key_list(const std::string& text, std::vector<uint64_t>& keys, std::string& error);

// What a checkpoint load resets besides the machine (the frame pacer when there is one), and
// the session's view applier that a recorded view geometry goes through.
struct ReplayHookSession {
    SessionMachine& machine;
    RewindHistory* rewind = nullptr;
    std::function<void()> reset_pacer;
    std::function<void(const ViewGeometry&)> apply_view;
};

// The hooks the session gives the diagnostic recorder; the overlay hooks steer self-heal's
// adoption.
DiagnosticReplayHost make_replay_host(ReplayHookSession& session);

}  // namespace kelvarune
