#pragma once
#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvarune {

// One change of the keypad: from `frame` (the PPU frame counter) on, KEYINPUT reads `keys`
// (10 bits, active-low).
struct InputTraceEvent {
    uint64_t frame = 0;
    uint16_t keys = 0x3FF;
};

// Reads a key-input trace: blank lines and '#' comments are skipped, every other line is
// "frame,0xKEYS" with keys below 1024 and frames that never go back. False names the first bad
// line in `bad_line`.
bool parse_input_trace(std::istream& in, std::vector<InputTraceEvent>& events, std::string& bad_line);

// Writes the composed key state as one line per change, flushed at once, so the trace survives a
// crash of the run that records it.
class InputTraceRecorder {
public:
    InputTraceRecorder() = default;
    ~InputTraceRecorder();
    InputTraceRecorder(const InputTraceRecorder&) = delete;
    InputTraceRecorder& operator=(const InputTraceRecorder&) = delete;

    // Truncates the file and writes the two header lines.
    bool open(const std::string& path);
    void record(uint64_t frame, uint16_t keys);

private:
    std::FILE* file_ = nullptr;
    bool has_last_ = false;
    uint16_t last_ = 0x3FF;
};

// Plays a trace back: the latest event whose frame has been reached holds, the first one from its
// own frame on.
class InputReplay {
public:
    explicit InputReplay(std::vector<InputTraceEvent> events) : events_(std::move(events)) {}

    // The keys due at `frame`, or nothing before the first event. The position only moves forward.
    std::optional<uint16_t> due(uint64_t frame);
    size_t size() const { return events_.size(); }

private:
    std::vector<InputTraceEvent> events_;
    size_t index_ = 0;
};

// KELVARUNE_INPUT_RECORD / KELVARUNE_INPUT_REPLAY as start-up sets them up.
struct InputTraces {
    std::unique_ptr<InputTraceRecorder> recorder;
    std::optional<InputReplay> replay;
};

// Opens the trace the environment names, with the start-up lines. The exit code (1) when the run
// must not start: both variables, a file that does not open, a bad line or no events.
std::optional<int> open_input_traces(bool quiet, InputTraces& traces);

}  // namespace kelvarune
