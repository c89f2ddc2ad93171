/*
 * Loads a state file given on the command line, writes and resumes the suspend state, and keeps a
 * list of in-memory points for rewinding. File loads go through load_state_file, which runs
 * after_state_load to bring the session's keys, counters and guest time into line with the loaded
 * machine. RewindHistory leaves that step to its caller, who must run it after kLoaded.
 */
#include "runtime/session/saves/session_states.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "debug/savestate/mod_state_registry.h"
#include "debug/savestate/savestate.h"
#include "mods/mod_audio.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/diagnostics/runtime_fingerprint.h"
#include "runtime/session/start/session_files.h"

using kelvarune::g_machine;

namespace kelvarune {

namespace {

constexpr uint64_t kRewindDistance = 60;  // one second of frames
constexpr uint64_t kFramesPerSecond = 60;

bool file_present(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

void write_marker(const std::string& path, uint64_t frame) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "%" PRIu64 "\n", frame);
    std::fclose(f);
}

std::optional<int> load_given_state(SessionMachine& m) {
    const std::string& path = m.args.load_state;
    std::string error;
    if (!load_state_file(m, path, &error)) {
        std::fprintf(stderr, "[kelvarune:runtime] --load-state \"%s\" failed: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    std::printf("savestate_loaded path=\"%s\" pc=0x%08x frame=%" PRIu64 "\n", path.c_str(), g_cpu.r[15],
                m.ppu.frame_counter());
    std::fflush(stdout);
    return std::nullopt;
}

void resume_suspend_state(SessionMachine& m) {
    const std::string& rom = m.args.rom_path;
    const std::string state = suspend_state_path(rom);
    if (!file_present(suspend_marker_path(rom)) || !file_present(state)) return;
    std::string error;
    if (load_state_file(m, state, &error)) {
        std::printf("suspend_resumed path=\"%s\" frame=%" PRIu64 "\n", state.c_str(), m.ppu.frame_counter());
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "[kelvarune:runtime] suspend resume failed: %s (booting normally)\n", error.c_str());
    }
    // Cleared whether or not the load worked, so a broken state is not tried again at the next
    // start.
    clear_suspend_marker(rom);
}

}  // namespace

debug::SnapshotContext snapshot_context(SessionMachine& m) {
    SliceCounters& c = m.slicer.counters();
    // Holds pointers to the machine's bus, PPU, counters and digest text, so it must not outlive
    // them.
    debug::SnapshotContext ctx;
    ctx.bus = &m.bus;
    ctx.ppu = &m.ppu;
    ctx.rom_sha1 = m.start.rom_sha1.c_str();
    ctx.steps = &c.steps;
    ctx.cycles = &c.halted_cycles;
    ctx.sync_frames = &c.sync_frame;
    ctx.mods = debug::global_mod_state_registry();
    return ctx;
}

void after_state_load(SessionMachine& m, bool from_file) {
    if (from_file) gba_mod_audio_on_savestate_load();
    m.bus.io.set_keyinput(m.bus.io.host_keys);
    m.slicer.counters().sync_frame = m.ppu.frame_counter();
    g_runtime_cycles = 0;
    runtime_fp_reset();
    ++g_machine.timing.state_epoch;
}

bool load_state_file(SessionMachine& m, const std::string& path, std::string* error) {
    if (!debug::load_state(path, snapshot_context(m), error)) return false;
    after_state_load(m, true);
    return true;
}

bool write_suspend_state(SessionMachine& m, std::string* error) {
    // The marker comes last, because resuming takes it as the sign that a state is waiting; a
    // failed save returns before it.
    if (!debug::save_state(suspend_state_path(m.args.rom_path), snapshot_context(m), error)) return false;
    write_marker(suspend_marker_path(m.args.rom_path), m.ppu.frame_counter());
    return true;
}

std::optional<int> resume_saved_state(SessionMachine& m) {
    if (!m.args.load_state.empty()) return load_given_state(m);
    if (m.options.suspend_offered) resume_suspend_state(m);
    return std::nullopt;
}

// The depth is the span in frames divided by the interval, rounded up, plus one point for the far
// end: 10 seconds at every 7 frames give 606 / 7 = 86, plus 1, so 87 points spanning 602 frames.
// interval_ is declared before depth_ and so already has its value here.
RewindHistory::RewindHistory(uint32_t seconds, uint32_t interval, uint64_t start_frame)
    : interval_(interval ? interval : 1),
      depth_(seconds ? static_cast<size_t>((kFramesPerSecond * seconds + interval_ - 1) / interval_ + 1) : 0),
      next_(start_frame) {}

void RewindHistory::capture(uint64_t frame, const debug::SnapshotContext& ctx) {
    if (depth_ == 0 || frame < next_) return;
    RewindPoint point{frame, {}};
    std::string error;
    if (debug::save_state_bytes(&point.bytes, ctx, &error)) {
        points_.push_back(std::move(point));
        while (points_.size() > depth_) points_.pop_front();
    } else {
        std::fprintf(stderr, "[kelvarune:runtime] rewind capture failed: %s\n", error.c_str());
    }
    // Counted from this frame even after a failed save, so the next try waits a full interval.
    next_ = frame + interval_;
}

RewindHistory::Rewind RewindHistory::rewind(uint64_t frame, const debug::SnapshotContext& ctx, std::string* error) {
    // Held at 0, since the unsigned difference would wrap below frame 60.
    const uint64_t target = frame < kRewindDistance ? 0 : frame - kRewindDistance;
    // Searches from the newest point back: with points at 100, 130 and 160 and a rewind from 200,
    // the target is 140, i stops at 2 and the point at 130 is loaded.
    size_t i = points_.size();
    while (i > 0 && points_[i - 1].frame > target) --i;
    if (i == 0) return Rewind::kNotReady;
    const RewindPoint& point = points_[i - 1];
    if (!debug::load_state_bytes(point.bytes.data(), point.bytes.size(), ctx, error)) return Rewind::kFailed;
    points_.resize(i);
    // The counter now reads the loaded frame, so the next point falls one interval after the one
    // just kept.
    next_ = ctx.ppu->frame_counter() + interval_;
    return Rewind::kLoaded;
}

void RewindHistory::restart(uint64_t frame) {
    points_.clear();
    next_ = frame;
}

}  // namespace kelvarune
