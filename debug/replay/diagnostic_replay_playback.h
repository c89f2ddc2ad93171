#pragma once
// The reading side of a replay: the segment files being read and what the records so far asked for.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "debug/replay/diagnostic_replay.h"

namespace kelvarune {

struct DiagnosticReplay::Playback {
    Playback() = default;
    ~Playback() { close(); }
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // The next non-empty line without its line end; false at the end of the file.
    bool next_line(std::string& line);
    void close();

    std::string stem;
    uint32_t segment = 0;
    FILE* text_file = nullptr;
    FILE* state_file = nullptr;
    bool expect_checkpoint = true;
    bool resync = true;
    bool pending_checkpoint = false;
    char pending_kind = 'C';
    std::vector<uint8_t> pending_bytes;
    uint64_t checkpoint_frame = 0;
    std::string timing;
    std::string keys;
    bool keys_full = false;
    bool keys_added = false;
    uint32_t checkpoint_segment = 0;

    // What the records read so far account for, so that a recording with parts missing ends as
    // cut rather than as matched.
    uint32_t segment_frames = 0;       // H and X lines of the current segment
    bool segment_checkpoint = false;   // the current segment's first checkpoint was read
    bool segment_gap = false;          // the current segment ended with a G line
    bool follows_segment = false;      // a segment was read before the current one
    bool previous_gap = false;         // that segment ended with a G line
    uint32_t previous_frames = 0;      // and held this many frames
    bool frame_known = false;          // `frame_after` holds the last H or X line's frame
    uint64_t frame_after = 0;
    bool replaced = false;             // the last frame ended with an X line
    bool reached_known = false;        // `reached` is the frame of the last I, H or X line
    uint64_t reached = 0;
};

}  // namespace kelvarune
