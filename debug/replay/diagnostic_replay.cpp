/*
 * Records a session as a chain of replay segments and routes frame boundaries to recording or
 * playback. While recording, frame_begin queues any checkpoint that is due and then the frame's
 * input, and frame_end queues that frame's fingerprint parts. A change of the host's state epoch
 * calls for a new checkpoint, because the inputs alone no longer lead to the current state. When
 * the writer's queue is full, recording leaves a gap and resumes in a new segment; other writer
 * failures stop it. shutdown must run last, and the destructor calls it.
 */
#include "debug/replay/diagnostic_replay.h"

#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "debug/replay/diagnostic_replay_playback.h"
#include "debug/replay/replay_segment.h"

namespace kelvarune {

namespace {

namespace fs = std::filesystem;

// Also the length of the segment_bytes ring. start_segment keeps no more segments than this, so
// two kept segments cannot share a slot.
constexpr uint32_t kMaxSegments = 360;
// Region parts per fingerprint; record_end's array has one more slot, for the save image.
constexpr uint32_t kMaxParts = 11;
constexpr uint64_t kSegmentCheckpointLimit = 16ull << 20;
// Room for the largest checkpoint allowed, so a resync does not start with one that cannot fit.
constexpr uint64_t kResyncFreeBytes = kSegmentCheckpointLimit - 1;
constexpr uint64_t kLargestCheckpoint = kSegmentCheckpointLimit - 1;
constexpr int kFinalPushAttempts = 500;

const char* or_default(const std::string& text, const char* fallback) { return text.empty() ? fallback : text.c_str(); }

// The result of create_directories is ignored because opening the probe file decides. The process
// id in the name keeps two running instances off each other's probe.
bool probe_directory(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path probe = dir / (".probe-" + std::to_string(static_cast<long>(getpid())));
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out) return false;
    }
    fs::remove(probe, ec);
    return true;
}

// The recording's folder: the configured one, else a folder under the system's temporary one.
bool writable_directory(const DiagnosticReplayConfig& config, fs::path& dir) {
    dir = config.directory.empty() ? fs::path("diagnostics") / "replays" : fs::path(config.directory);
    if (probe_directory(dir)) return true;
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec || temp.empty()) return false;
    dir = temp / or_default(config.app_name, "kelvarune") / "replays";
    return probe_directory(dir);
}

// v & (v - 1) clears the lowest set bit: 8 & 7 is 0, but 6 & 5 leaves 4.
bool is_power_of_two(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The frames whose machine state is dumped to files, from KELVARUNE_DIAGNOSTICS_DUMP_FRAMES "a-b".
struct DumpRange {
    // first above last makes the default range empty.
    unsigned long long first = 1, last = 0;
    bool contains(uint64_t frame) const { return frame >= first && frame <= last; }
};

const DumpRange& dump_range() {
    static const DumpRange range = [] {
        DumpRange r;
        const char* text = std::getenv("KELVARUNE_DIAGNOSTICS_DUMP_FRAMES");
        // A half-parsed text may already have changed r: "0" alone would leave 0-0, which contains
        // frame 0. A fresh empty range is returned instead.
        if (!text || std::sscanf(text, "%llu-%llu", &r.first, &r.last) != 2) return DumpRange{};
        return r;
    }();
    return range;
}

// Pushes a line record at shutdown, waiting out a full queue for up to five seconds.
bool push_final_line(debug::ReplayWriter& writer, const std::string& line) {
    for (int attempt = 0; attempt < kFinalPushAttempts; ++attempt) {
        if (writer.line(line)) return true;
        // Only status 1, a full queue, can improve by waiting.
        if (writer.status() != 1) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

DiagnosticReplay::DiagnosticReplay() = default;

DiagnosticReplay::~DiagnosticReplay() { shutdown(); }

// Decides both whether the writer is given the hash source and which header text start_segment
// builds; the two must agree.
bool DiagnosticReplay::late_executable_hash() const {
    return config.executable_hash.empty() && config.executable_hash_source;
}

void DiagnosticReplay::take(const DiagnosticReplayConfig& c, DiagnosticReplayHost h) {
    config = c;
    host = std::move(h);
}

bool DiagnosticReplay::start_recording(const DiagnosticReplayConfig& c, DiagnosticReplayHost h) {
    take(c, std::move(h));
    writer.reset();
    writer = debug::ReplayWriter::create(late_executable_hash() ? config.executable_hash_source
                                                                : debug::ReplayWriter::LateValue{});
    if (!writer) {
        std::fprintf(stderr, "[kelvarune:diagnostics] replay capture unavailable on this host (no worker thread)\n");
        return false;
    }
    fs::path dir;
    if (!writable_directory(config, dir)) {
        std::fprintf(stderr, "[kelvarune:diagnostics] replay capture disabled: no writable diagnostics directory\n");
        writer.reset();
        return false;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(dir, ec);
    directory_used = (ec ? dir : absolute).string();
    char time_text[32];
    stem = debug::replay_stem(directory_used, or_default(config.app_name, "kelvarune"),
                              debug::replay_local_time(time_text), static_cast<long>(getpid()));
    segment_bytes.assign(kMaxSegments, 0);
    // No segment is open yet; the first record_begin sees that and rolls one with a 'C'
    // checkpoint.
    recording = true;
    return true;
}

bool DiagnosticReplay::repeated_boundary() const {
    return (recording || playing) && boundary_open && host.frame_counter() == boundary_frame;
}

void DiagnosticReplay::mark_boundary() {
    boundary_frame = host.frame_counter();
    boundary_open = true;
}

void DiagnosticReplay::frame_begin(char boundary) {
    if (!recording && !playing) return;
    // The last frame_end found that no frame had completed, so this boundary belongs to the frame
    // already begun. Handling it would record a second input for the same frame.
    if (skip_boundary) {
        skip_boundary = false;
        return;
    }
    if (playing) {
        playback_begin();
    } else {
        record_begin(boundary);
    }
    // Done even if record_begin left early, since frame_end needs the mark to tell whether the
    // counter moved.
    mark_boundary();
}

// On failure the recorder has already been put into resync or stopped, so callers just return.
bool DiagnosticReplay::queue_line(const std::string& line) {
    if (writer->line(line)) return true;
    note_writer_failure();
    return false;
}

// A new segment that begins with a checkpoint of `kind`; the keys adopted now go into its N line.
bool DiagnosticReplay::roll(char kind, std::string& keys) {
    keys = host.adopt_parked ? host.adopt_parked() : std::string();
    if (!start_segment() || !write_checkpoint(kind)) return false;
    if (host.active_keys && !queue_line(debug::replay_record_line('N', host.active_keys()))) return false;
    // Empty keys tell record_begin that no separate O line is needed.
    keys.clear();
    return true;
}

void DiagnosticReplay::record_begin(char boundary) {
    const int status = writer->status();
    if (status == 2 || status == 3) {
        stop_recording(writer->error());
        return;
    }
    const uint64_t frame = host.frame_counter();
    const uint64_t epoch = host.state_epoch();
    if (resync_pending) {
        // Frames that pass while waiting for room are not recorded; input_pending stays false, so
        // record_end skips them too.
        if (writer->free_bytes() <= kResyncFreeBytes) return;
        // The gap line must be queued before roll begins the next segment. If it is refused, both
        // flags stay set and the next frame tries again.
        if (gap_pending && !writer->line(debug::kReplayGapLine)) return;
        gap_pending = false;
        resync_pending = false;
    }
    std::string keys;
    const bool full = segment_frames >= debug::kReplayFramesPerSegment;
    // Same epoch with room left needs only the input line; a full segment rolls with 'C'. A
    // changed epoch needs an 'R' checkpoint, placed in the current segment if it has room and in a
    // new one otherwise.
    if (!segment_open || (epoch == last_epoch && full)) {
        if (!roll('C', keys)) return;
    } else if (epoch != last_epoch) {
        // The new checkpoint is not serialized yet, so the previous one's size serves as the
        // estimate. With the default budget the limit is 16 MiB: 15.5 MiB already in the segment
        // and a last checkpoint of 1 MiB make 16.5, so a new segment starts.
        const bool over_budget =
            std::min(config.checkpoint_budget, kSegmentCheckpointLimit) < segment_checkpoint_bytes + checkpoint.size();
        if (full || over_budget) {
            if (!roll('R', keys)) return;
        } else {
            keys = host.adopt_parked ? host.adopt_parked() : std::string();
            if (!write_checkpoint('R')) return;
        }
    } else {
        keys = host.adopt_parked ? host.adopt_parked() : std::string();
    }
    if (!keys.empty() && !queue_line(debug::replay_record_line('O', keys))) return;
    last_epoch = epoch;
    DiagnosticFrameInput input;
    host.capture_input(input);
    // Set only when the input was queued, so record_end does not write a fingerprint without its
    // input.
    if (queue_line(debug::replay_input_line(frame, input, boundary))) input_pending = true;
}

void DiagnosticReplay::frame_end() {
    if (!recording && !playing) return;
    // The counter has not moved since the boundary, so no frame has ended; the pending input is
    // kept for the real end.
    if (boundary_open && host.frame_counter() == boundary_frame) {
        skip_boundary = true;
        return;
    }
    skip_boundary = false;
    dump_frame_state();
    if (playing) {
        playback_end();
        return;
    }
    record_end();
}

void DiagnosticReplay::record_end() {
    if (!input_pending) return;
    input_pending = false;
    if (!recording || !segment_open) return;
    // The state was replaced during the frame, so it gets an X line instead of a fingerprint.
    // last_epoch stays old, which makes the next record_begin write an 'R' checkpoint.
    if (host.state_epoch() != last_epoch) {
        if (queue_line(debug::replay_frame_line('X', host.frame_counter()))) ++segment_frames;
        return;
    }
    std::vector<DiagnosticRegion> regions;
    host.regions(regions);
    debug::ReplayWriter::Part parts[kMaxParts + 1];
    unsigned count = 0;
    for (const DiagnosticRegion& r : regions) {
        // Stops at 11 regions so that the save image below still has its slot.
        if (count == kMaxParts) break;
        parts[count++] = debug::ReplayWriter::Part{r.data, r.size, false};
    }
    const uint64_t generation = host.save_generation();
    // The save image is fetched only if its generation moved or a checkpoint was written since the
    // last fingerprint. Otherwise the part has no data and its last field is true.
    if (checkpoint_since_fingerprint || generation != last_save_generation) {
        host.save_bytes(save_image);
        parts[count++] = debug::ReplayWriter::Part{save_image.data(), save_image.size(), false};
    } else {
        parts[count++] = debug::ReplayWriter::Part{nullptr, 0, true};
    }
    if (!writer->frame(host.frame_counter(), parts, count)) {
        note_writer_failure();
        return;
    }
    ++segment_frames;
    // Updated only once the frame is queued; after a refusal the save image counts as unsent and
    // goes out with the next fingerprint.
    last_save_generation = generation;
    checkpoint_since_fingerprint = false;
}

bool DiagnosticReplay::write_checkpoint(char kind) {
    std::string error;
    if (!host.save_checkpoint(checkpoint, error)) {
        stop_recording(("cannot serialize machine checkpoint: " + error).c_str());
        return false;
    }
    if (checkpoint.size() > kLargestCheckpoint) {
        stop_recording("machine checkpoint exceeds the replay queue");
        return false;
    }
    // Drops old segments until the new checkpoint fits: with a budget of 100 MiB, 96 kept and 8
    // new, removing a segment that holds 8 leaves 88 + 8 = 96. The current segment is never
    // dropped, so a checkpoint larger than the whole budget is still written.
    while (first_segment < segment && config.checkpoint_budget < retained_checkpoint_bytes + checkpoint.size()) {
        if (!evict_oldest()) return false;
    }
    if (!writer->snapshot(checkpoint.data(), checkpoint.size(), kind)) {
        note_writer_failure();
        return false;
    }
    if (!queue_line(debug::replay_record_line('T', host.timing_text()))) return false;
    segment_checkpoint_bytes += checkpoint.size();
    retained_checkpoint_bytes += checkpoint.size();
    segment_bytes[segment % kMaxSegments] += checkpoint.size();
    // Makes the next fingerprint carry the full save image, so it does not lean on one from before
    // this checkpoint.
    checkpoint_since_fingerprint = true;
    return true;
}

bool DiagnosticReplay::start_segment() {
    if (segment_open && !writer->end()) {
        note_writer_failure();
        return false;
    }
    // Cleared only after end() succeeds: if end() is refused, note_writer_failure still sees an
    // open segment and asks for a gap line.
    segment_open = false;
    ++segment;
    // Frees the ring slot before it is reused: at segment 361 with first_segment 1 the difference
    // is 360, so segment 1 goes, and 361 % 360 is its slot 1.
    while (segment - first_segment > kMaxSegments - 1) {
        if (!evict_oldest()) return false;
    }
    segment_checkpoint_bytes = 0;
    const std::string path = debug::replay_segment_path(stem, segment);
    const debug::ReplaySegmentHeader header{config.engine_revision, config.executable_hash, config.title,
                                            config.rom_sha1, segment, static_cast<int64_t>(std::time(nullptr))};
    std::vector<debug::ReplayWriter::Sidecar> copies;
    std::vector<debug::ReplayWriter::Sidecar> texts;
    for (const auto& s : config.copy_sidecars) copies.push_back({s.first, path + s.second});
    for (const auto& s : config.text_sidecars) texts.push_back({s.first, path + s.second});
    // Keeps this value when the hash is already known, which tells begin that the header has
    // nothing to fill in later.
    size_t hash_at = debug::ReplayWriter::kNoLateValue;
    const std::string header_text = late_executable_hash()
                                        ? debug::replay_header_text_without_hash(header, hash_at)
                                        : debug::replay_header_text(header);
    if (!writer->begin(path, header_text, copies, texts, hash_at)) {
        note_writer_failure();
        return false;
    }
    segment_open = true;
    segment_frames = 0;
    if (segment == 1) {
        std::fprintf(stderr,
                     "[kelvarune:diagnostics] recording %s (background writer; up to one hour, %zu MiB checkpoint "
                     "budget; attach every file of this session; KELVARUNE_DIAGNOSTICS=0 opts out)\n",
                     path.c_str(), static_cast<size_t>(config.checkpoint_budget / 1048576));
    }
    return true;
}

bool DiagnosticReplay::evict_oldest() {
    const std::string path = debug::replay_segment_path(stem, first_segment);
    std::vector<std::string> files = {path, path + ".state"};
    for (const auto& s : config.copy_sidecars) files.push_back(path + s.second);
    for (const auto& s : config.text_sidecars) files.push_back(path + s.second);
    for (const std::string& file : files) {
        // The counters below change only after all removals were accepted. A refusal midway leaves
        // first_segment as it was, so the next attempt asks for the same files again.
        if (!writer->remove(file)) {
            note_writer_failure();
            return false;
        }
    }
    retained_checkpoint_bytes -= segment_bytes[first_segment % kMaxSegments];
    segment_bytes[first_segment % kMaxSegments] = 0;
    ++first_segment;
    return true;
}

void DiagnosticReplay::note_writer_failure() {
    // Status 1 is the recoverable case: the frame is lost, but the session goes on once the queue
    // has room.
    if (writer && writer->status() == 1) {
        ++gaps;
        // Reports gaps 1, 2, 4, 8 and so on, so slow storage does not flood the log.
        if (is_power_of_two(gaps)) {
            std::fprintf(stderr,
                         "[kelvarune:diagnostics] storage fell behind at frame %llu; replay resumes with a new "
                         "checkpoint (gaps=%llu)\n",
                         static_cast<unsigned long long>(host.frame_counter()), static_cast<unsigned long long>(gaps));
        }
        resync_pending = true;
        // A gap line is due only if a segment was cut off. The earlier value is kept, because a
        // second failure finds segment_open already false.
        gap_pending = gap_pending || segment_open;
        segment_open = false;
        input_pending = false;
        return;
    }
    if (recording) stop_recording(writer ? writer->error() : "no writer");
}

void DiagnosticReplay::stop_recording(const char* reason) {
    // Makes repeated calls harmless, and keeps the host from getting resume_adoption twice for one
    // recording.
    if (!recording) return;
    std::fprintf(stderr, "[kelvarune:diagnostics] replay capture stopped: %s\n", reason ? reason : "unknown error");
    recording = false;
    segment_open = false;
    input_pending = false;
    if (writer) writer->end();
    if (host.resume_adoption) host.resume_adoption();
}

void DiagnosticReplay::finish_writer() {
    if (recording && segment != 0) {
        bool gap_written = true;
        // The gap line has to come before the E line. If it cannot be queued, E is left out too,
        // so the recording does not look complete up to the last frame.
        if (gap_pending) gap_written = push_final_line(*writer, debug::kReplayGapLine);
        gap_pending = false;
        if (gap_written) push_final_line(*writer, debug::replay_frame_line('E', host.frame_counter()));
    }
    input_pending = false;
    if (segment_open) writer->end();
    segment_open = false;
    // Success is reported only after this returns without an error. A recording that was stopped
    // earlier prints neither message, since its reason is already logged.
    const char* error = writer->shutdown();
    if (error && recording) std::fprintf(stderr, "[kelvarune:diagnostics] replay capture incomplete: %s\n", error);
    if (!error && recording && segment != 0) {
        std::fprintf(stderr, "[kelvarune:diagnostics] replay saved: %s-*.replay (segments %u..%u, gaps=%llu)\n",
                     stem.c_str(), first_segment, segment, static_cast<unsigned long long>(gaps));
    }
    writer.reset();
}

void DiagnosticReplay::shutdown() {
    if (writer) finish_writer();
    // Cleared after finish_writer, which reads it to decide on the closing lines and messages. A
    // second call finds no writer and skips that work.
    recording = false;
    if (playback) playback->close();
}

void DiagnosticReplay::dump_frame_state() {
    const uint64_t frame = host.frame_counter();
    if (stem.empty() || !dump_range().contains(frame) || !host.save_checkpoint) return;
    // A local buffer, because the member checkpoint's size is record_begin's estimate for the next
    // checkpoint.
    std::vector<uint8_t> bytes;
    std::string error;
    if (!host.save_checkpoint(bytes, error)) return;
    // The suffix keeps a recorded and a replayed dump of one frame apart, even with the same stem.
    const std::string path =
        stem + "-frame-" + std::to_string(frame) + (playing ? ".replay.state" : ".record.state");
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kelvarune
