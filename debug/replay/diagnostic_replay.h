#pragma once
// The diagnostic recorder and its playback. Recording keeps about the last hour of a session as
// replay segments through the non-blocking replay writer; playback runs a recording against the
// game frame by frame and stops at the first frame whose machine state differs. Both see the
// machine only through the session's hooks and run on the thread that runs guest slices.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "debug/replay/diagnostic_replay_host.h"
#include "debug/replay/replay_writer.h"

namespace kelvarune {

struct DiagnosticReplayConfig {
    std::string directory;  // empty: "diagnostics/replays"
    std::string app_name;   // empty: "kelvarune"
    std::string rom_sha1;
    std::string engine_revision;
    std::string executable_hash;
    // Used while `executable_hash` is empty. Recording computes it on the writer thread before
    // its first header, so the frames never wait for it; playback computes it at its start.
    std::function<std::string()> executable_hash_source;
    std::string title;
    std::vector<debug::ReplayWriter::Sidecar> copy_sidecars;  // {file, suffix}
    std::vector<debug::ReplayWriter::Sidecar> text_sidecars;  // {text, suffix}
    uint64_t checkpoint_budget = 256ull << 20;
};

class DiagnosticReplay {
public:
    struct Playback;

    DiagnosticReplay();
    ~DiagnosticReplay();
    DiagnosticReplay(const DiagnosticReplay&) = delete;
    DiagnosticReplay& operator=(const DiagnosticReplay&) = delete;

    bool start_recording(const DiagnosticReplayConfig& config, DiagnosticReplayHost host);
    bool start_playback(const std::string& path, const DiagnosticReplayConfig& config, DiagnosticReplayHost host);
    void frame_begin(char boundary);  // 'h' present hook, 'l' runner loop
    void frame_end();
    // No frame has completed since the last frame_begin.
    bool repeated_boundary() const;
    void stop_recording(const char* reason);
    void fail_playback(const std::string& message);
    void shutdown();

    DiagnosticReplayConfig config;
    DiagnosticReplayHost host;
    std::unique_ptr<debug::ReplayWriter> writer;
    std::unique_ptr<Playback> playback;
    bool recording = false;
    bool playing = false;
    bool finished = false;
    bool failed = false;
    bool segment_open = false;
    bool input_pending = false;
    bool resync_pending = false;
    bool gap_pending = false;
    bool checkpoint_since_fingerprint = true;
    bool boundary_open = false;
    bool skip_boundary = false;
    uint64_t boundary_frame = 0;
    std::string stem;
    std::string directory_used;
    uint32_t segment = 0;
    uint32_t first_segment = 1;
    uint32_t segment_frames = 0;
    uint64_t last_epoch = 0;
    uint64_t last_save_generation = 0;
    uint64_t gaps = 0;
    uint64_t frames_matched = 0;
    uint64_t bookkeeping_notes = 0;
    uint64_t segment_checkpoint_bytes = 0;
    uint64_t retained_checkpoint_bytes = 0;
    std::vector<uint64_t> segment_bytes;
    std::vector<uint8_t> checkpoint;
    std::vector<uint8_t> save_image;

private:
    void take(const DiagnosticReplayConfig& config, DiagnosticReplayHost host);
    bool late_executable_hash() const;
    void mark_boundary();
    void record_begin(char boundary);
    bool roll(char kind, std::string& keys);
    void record_end();
    bool queue_line(const std::string& line);
    bool write_checkpoint(char kind);
    bool start_segment();
    bool evict_oldest();
    void note_writer_failure();
    void dump_frame_state();
    void finish_writer();
    bool playback_open_segment(uint32_t n);
    bool playback_checkpoint(const std::string& line);
    void playback_begin();
    void playback_input(const std::string& line);
    void playback_end();
    void playback_compare(const std::string& line);
    void playback_matched(const char* how);
    void playback_frame_ended(const std::string& line, bool replaced);
    void playback_gap();
    bool playback_input_follows(uint64_t frame);
    bool playback_previous_complete(char kind);
    bool playback_segment_missing();
    void playback_end_record(const std::string& line);
};

// `replay_capture` of section [Diagnostics] in an INI file: false only for "0"; `fallback` when
// the file cannot be read or does not say.
bool diagnostic_replay_setting(const std::string& ini_path, bool fallback);

// The replay hash of the running executable's bytes as 16 hex digits, "unknown" when it cannot
// be read; computed once per process.
std::string diagnostic_executable_hash();
// The same for any file; null or unreadable reads "unknown".
std::string diagnostic_file_hash(const char* path);

// The 12-hex-digit source revision this build was made from.
const char* diagnostic_engine_revision();

}  // namespace kelvarune
