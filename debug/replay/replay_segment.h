#pragma once
// Names and line records of replay segments: a text file of records, a checkpoint file beside
// it and sidecar copies. The recorder writes them and playback reads them back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "debug/replay/diagnostic_replay_host.h"

namespace kelvarune::debug {

constexpr char kReplayMagic[] = "KELVARUNE-REPLAY 1";
constexpr uint32_t kReplayFramesPerSegment = 600;

// stem + "-%06u.replay": segment n of a recording.
std::string replay_segment_path(const std::string& stem, uint32_t n);

// directory / app name + "-" + local time ("%Y%m%d-%H%M%S", "session" without one) + "-" + pid.
std::string replay_stem(const std::string& directory, const std::string& app_name, const char* local_time,
                        long pid);

// The local time of now as the stem spells it, or null when there is none.
const char* replay_local_time(char (&buffer)[32]);

struct ReplaySegmentHeader {
    std::string engine_revision;
    std::string executable_hash;
    std::string title;
    std::string rom_sha1;
    uint32_t segment = 0;
    int64_t written_at = 0;  // seconds since 1970 (UTC)
};

// The four header lines, each ended by a newline; empty values read "unknown".
std::string replay_header_text(const ReplaySegmentHeader& header);
// The same lines with the executable's hash left out; `hash_at` receives the offset it belongs at.
std::string replay_header_text_without_hash(const ReplaySegmentHeader& header, size_t& hash_at);

// The I line of a frame that begins at `boundary` ('h' present hook, 'l' runner loop).
std::string replay_input_line(uint64_t frame, const DiagnosticFrameInput& input, char boundary);

// A record letter, a space and its text ("N keys", "O keys", "T timing"), with the newline.
std::string replay_record_line(char record, const std::string& text);
// "X frame" and "E frame".
std::string replay_frame_line(char record, uint64_t frame);
constexpr char kReplayGapLine[] = "G\n";

}  // namespace kelvarune::debug
