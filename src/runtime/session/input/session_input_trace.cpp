/*
 * Records the keypad to a text trace or plays one back, whichever the environment asks for.
 * open_input_traces sets up at most one of the two in InputTraces: a replay is parsed whole before
 * it is handed over, while a recorder writes as the run goes. Recorder and parser share one line
 * form, so a recorded file can be replayed as it is. Failures travel up as exit code 1, success as
 * an empty optional.
 */
#include "runtime/session/input/session_input_trace.h"

#include <cinttypes>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "base/env_switch.h"

namespace kelvarune {

namespace {

// Ten key bits, so 0x3FF is the highest value a line may hold.
constexpr uint16_t kKeyLimit = 1024;

bool skipped(const std::string& line) { return line.empty() || line[0] == '#'; }

bool parse_line(const std::string& line, InputTraceEvent& event) {
    unsigned long long frame = 0;
    unsigned keys = 0;
    // "120,0x3FE" gives frame 120 and keys 0x3FE; "120,0x400" is refused, as is a line where
    // either number is missing.
    if (std::sscanf(line.c_str(), "%llu,0x%x", &frame, &keys) != 2 || keys >= kKeyLimit) return false;
    event.frame = frame;
    event.keys = static_cast<uint16_t>(keys);
    return true;
}

int fail(const char* format, const char* text) {
    std::fprintf(stderr, format, text);
    return 1;
}

std::optional<int> open_recorder(const char* path, bool quiet, InputTraces& traces) {
    auto recorder = std::make_unique<InputTraceRecorder>();
    if (!recorder->open(path)) return fail("[kelvarune:runtime] could not create input trace %s\n", path);
    traces.recorder = std::move(recorder);
    if (!quiet) std::printf("input_record=ENABLED path=\"%s\"\n", path);
    return std::nullopt;
}

std::optional<int> open_replay(const char* path, bool quiet, InputTraces& traces) {
    std::ifstream in(path);
    if (!in) return fail("[kelvarune:runtime] could not open input trace %s\n", path);
    std::vector<InputTraceEvent> events;
    std::string bad;
    if (!parse_input_trace(in, events, bad)) return fail("[kelvarune:runtime] invalid input trace line: %s\n", bad.c_str());
    // InputReplay::due reads its current event without checking for an empty list, so an empty
    // trace must stop here.
    if (events.empty()) return fail("[kelvarune:runtime] input trace has no events: %s\n", path);
    traces.replay.emplace(std::move(events));
    if (!quiet) std::printf("input_replay=ENABLED path=\"%s\" events=%zu\n", path, traces.replay->size());
    return std::nullopt;
}

}  // namespace

bool parse_input_trace(std::istream& in, std::vector<InputTraceEvent>& events, std::string& bad_line) {
    std::string line;
    while (std::getline(in, line)) {
        if (skipped(line)) continue;
        InputTraceEvent event;
        // Equal frames pass; only a step back fails. Events read before the bad line stay in the
        // vector.
        if (!parse_line(line, event) || (!events.empty() && event.frame < events.back().frame)) {
            bad_line = line;
            return false;
        }
        events.push_back(event);
    }
    return true;
}

InputTraceRecorder::~InputTraceRecorder() {
    if (file_) std::fclose(file_);
}

bool InputTraceRecorder::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) return false;
    std::fputs("# kelvarune-keyinput-v1\n# frame,keyinput_active_low\n", file_);
    std::fflush(file_);
    return true;
}

void InputTraceRecorder::record(uint64_t frame, uint16_t keys) {
    // has_last_ lets the first call through even when its keys equal the initial 0x3FF of last_.
    if (!file_ || (has_last_ && keys == last_)) return;
    std::fprintf(file_, "%" PRIu64 ",0x%04X\n", frame, static_cast<unsigned>(keys));
    std::fflush(file_);
    has_last_ = true;
    last_ = keys;
}

// With events at frames 0, 10, 10 and 20, a call for frame 10 stops at the second 10, so the later
// duplicate wins.
std::optional<uint16_t> InputReplay::due(uint64_t frame) {
    while (index_ + 1 < events_.size() && frame >= events_[index_ + 1].frame) ++index_;
    if (frame < events_[index_].frame) return std::nullopt;
    return events_[index_].keys;
}

std::optional<int> open_input_traces(bool quiet, InputTraces& traces) {
    const char* record = env_text("KELVARUNE_INPUT_RECORD");
    const char* replay = env_text("KELVARUNE_INPUT_REPLAY");
    // Checked before either file is opened, so a refused run does not truncate an existing trace.
    if (record && replay) {
        std::fputs("[kelvarune:runtime] KELVARUNE_INPUT_RECORD and KELVARUNE_INPUT_REPLAY are mutually exclusive\n",
                   stderr);
        return 1;
    }
    if (replay) return open_replay(replay, quiet, traces);
    if (record) {
        if (const std::optional<int> failed = open_recorder(record, quiet, traces)) return failed;
    }
    // Also reached after a recorder has been opened, so a recording run prints both lines.
    if (!quiet) std::printf("input_replay=DISABLED\n");
    return std::nullopt;
}

}  // namespace kelvarune
