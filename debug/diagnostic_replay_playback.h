#pragma once
// The reading side of a replay: the segment files being read and what the records so far asked for.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "debug/diagnostic_replay.h"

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
};

}  // namespace kelvarune
