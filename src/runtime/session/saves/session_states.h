#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/snapshot.h"
#include "runtime/session/session_state.h"

namespace kelvarune {

// The machine as every savestate of the session sees it: bus, PPU, ROM digest, the slice
// counters and the process-wide mod state registry.
debug::SnapshotContext snapshot_context(SessionMachine& m);

// What follows every successful load: the keys held now replace the stored ones, the sync frame
// follows the PPU, guest time and the fingerprint ring start over, and the state epoch moves.
// Loads from a file also silence the mods' voices.
void after_state_load(SessionMachine& m, bool from_file);

// A state file (--load-state, a resumed suspend state) with the steps after it.
bool load_state_file(SessionMachine& m, const std::string& path, std::string* error);

// The suspend state and, once it is written, its marker holding the frame and a line feed.
bool write_suspend_state(SessionMachine& m, std::string* error);

// --load-state, or a waiting suspend state when the game offers suspend. The exit code (1) when
// the given state does not load.
std::optional<int> resume_saved_state(SessionMachine& m);

// In-memory states taken every `interval` frames, the last `depth` of them kept.
struct RewindPoint {
    uint64_t frame = 0;
    std::vector<uint8_t> bytes;
};

class RewindHistory {
public:
    // `seconds` 0 keeps nothing; an `interval` of 0 means every frame.
    RewindHistory(uint32_t seconds, uint32_t interval, uint64_t start_frame);

    // Takes a point when one is due at `frame`; a failed capture is reported and skipped.
    void capture(uint64_t frame, const debug::SnapshotContext& ctx);
    enum class Rewind { kNotReady, kFailed, kLoaded };
    // Loads the newest point at least one second (60 frames) before `frame` and drops the newer
    // ones; the caller runs the steps after a load.
    Rewind rewind(uint64_t frame, const debug::SnapshotContext& ctx, std::string* error);
    // After a slot or checkpoint load: nothing older than `frame` belongs to this past any more.
    void restart(uint64_t frame);

    size_t size() const { return points_.size(); }
    size_t depth() const { return depth_; }
    uint64_t next_capture() const { return next_; }

private:
    std::deque<RewindPoint> points_;
    uint64_t interval_;
    size_t depth_;
    uint64_t next_;
};

}  // namespace kelvarune
