/*
 * Replays a recorded session against the live machine and stops at the first frame that differs.
 * Before a frame, playback_begin reads records up to the next input line, restores a checkpoint
 * where one is due and applies the input; after the frame, playback_end reads the closing record
 * and compares fingerprints. The two are linked by input_pending, and once failed or finished is
 * set both do nothing. Playback holds the open segment and the counts that tell a complete
 * recording from a cut one, which are carried from segment to segment.
 */
#include "debug/replay/diagnostic_replay_playback.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <utility>

#include "base/regular_file.h"
#include "base/text_parse.h"
#include "debug/replay/replay_segment.h"

namespace kelvarune {

namespace {

namespace fs = std::filesystem;

// 64 MiB. The size in a checkpoint record is checked against this before the buffer is resized, so
// a damaged number cannot ask for a huge allocation.
constexpr uint64_t kLargestPlaybackCheckpoint = 64ull << 20;
constexpr size_t kReadChunk = 511;
constexpr int kMaxBookkeepingNotes = 3;


bool file_exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Every file of a recording goes through the regular-file check: a FIFO or a device put in a
// recording's place is refused at once instead of blocking playback for ever.
std::FILE* open_recording_file(const std::string& path, std::string& why) {
    RegularFile file;
    switch (file.open(path)) {
        case RegularFile::Open::kOk: return file.release_stream();
        case RegularFile::Open::kNotRegular: why = not_regular_message(path); return nullptr;
        case RegularFile::Open::kFailed: return nullptr;
    }
    return nullptr;
}

// The lowest segment number above `after` that the stem's folder holds, or 0.
uint32_t later_segment_on_disk(const std::string& stem, uint32_t after) {
    const fs::path stem_path(stem);
    const std::string prefix = stem_path.filename().string() + "-";
    static const std::regex kNumber("^([0-9]{6,})\\.replay$");
    uint32_t lowest = 0;
    std::error_code ec;
    // Directory order is unspecified, so the whole folder is scanned for the lowest match. With
    // the stem "run" and `after` 4, run-000009.replay and run-000007.replay give 7. An error while
    // iterating ends the scan with what was found so far.
    for (fs::directory_iterator it(stem_path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::smatch m;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        // Nine digits at most keep the number below 2^32, so neither stoul nor the cast to
        // uint32_t can overflow.
        if (!std::regex_match(rest, m, kNumber) || m[1].length() > 9) continue;
        const uint32_t n = static_cast<uint32_t>(std::stoul(m[1].str()));
        if (n > after && (lowest == 0 || n < lowest)) lowest = n;
    }
    return lowest;
}

// The text after a record's letter and blank.
std::string record_text(const std::string& line) { return line.size() > 2 ? line.substr(2) : std::string(); }

struct RecordedInput {
    unsigned long long frame = 0;
    DiagnosticFrameInput input;
    char boundary = 0;
};

// Values are scanned into wide types and range-checked before they are narrowed into `input`. The
// frame and the boundary tag are scanned straight into `r`, so after a false return its contents
// must not be used.
bool parse_input(const std::string& line, RecordedInput& r) {
    unsigned keys = 0, width = 0, height = 0, left = 0, right = 0, top = 0, bottom = 0;
    int gyro = 0, solar = 0;
    long long rtc = 0;
    const int n = std::sscanf(line.c_str(), "I %llu %x %d %d %lld %u %u %u %u %u %u %c", &r.frame, &keys, &gyro,
                              &solar, &rtc, &width, &height, &left, &right, &top, &bottom, &r.boundary);
    // Twelve conversions mean that every field up to the boundary tag was present. Keys fit in ten
    // bits, and solar is -1 or a value from 0 to 255.
    if (n != 12 || (r.boundary != 'h' && r.boundary != 'l') || keys > 0x3FF || solar < -1 || solar > 255) return false;
    if (width < 240 || width > 65535 || height < 160 || height > 65535) return false;
    // The margins must account for exactly what exceeds 240x160: a width of 320 goes with, say,
    // left 40 and right 40.
    if (width != left + right + 240 || height != top + bottom + 160) return false;
    DiagnosticFrameInput& in = r.input;
    in.keys = static_cast<uint16_t>(keys);
    in.gyro = gyro;
    in.solar = solar;
    in.rtc_offset = rtc;
    in.width = static_cast<uint16_t>(width);
    in.height = static_cast<uint16_t>(height);
    in.left = static_cast<uint16_t>(left);
    in.right = static_cast<uint16_t>(right);
    in.top = static_cast<int16_t>(top);
    in.bottom = static_cast<int16_t>(bottom);
    return true;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

bool DiagnosticReplay::Playback::next_line(std::string& line) {
    line.clear();
    if (!text_file) return false;
    char chunk[kReadChunk + 1];
    // A line longer than one chunk arrives in pieces, which are joined until the newline or the
    // end of the file. Long key lists and fingerprint lines depend on this.
    while (std::fgets(chunk, sizeof chunk, text_file)) {
        line += chunk;
        if (!line.empty() && line.back() == '\n') break;
    }
    if (line.empty()) return false;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return !line.empty();
}

// Clearing the pointers makes a repeated call harmless. That matters because a failure, a match,
// the next segment and the destructor each close the files.
void DiagnosticReplay::Playback::close() {
    if (text_file) std::fclose(text_file);
    if (state_file) std::fclose(state_file);
    text_file = nullptr;
    state_file = nullptr;
}

bool DiagnosticReplay::start_playback(const std::string& path, const DiagnosticReplayConfig& c,
                                      DiagnosticReplayHost h) {
    // The configuration has to be in place first: the next line may replace its executable hash,
    // and opening the segment compares both hash and ROM with the header.
    take(c, std::move(h));
    if (late_executable_hash()) config.executable_hash = config.executable_hash_source();
    playback = std::make_unique<Playback>();
    playing = true;
    std::error_code ec;
    const fs::path absolute_path = fs::absolute(path, ec);
    const std::string absolute = ec ? path : absolute_path.string();
    std::smatch m;
    static const std::regex kSegmentName("^(.*)-([0-9]{6})\\.replay$");
    // The name is split into stem and number: /tmp/run-000012.replay gives the stem /tmp/run and
    // segment 12. Later segments are found by counting up from there.
    if (!std::regex_match(absolute, m, kSegmentName)) {
        fail_playback("replay path must name a <stem>-NNNNNN.replay segment");
        return false;
    }
    stem = m[1].str();
    playback->stem = stem;
    if (!playback_open_segment(static_cast<uint32_t>(std::stoul(m[2].str())))) return false;
    std::fprintf(stderr, "[kelvarune:diagnostics] replaying %s\n", absolute.c_str());
    return true;
}

void DiagnosticReplay::fail_playback(const std::string& message) {
    // Only the first failure is reported. Later ones are usually consequences of it, and callers
    // can return without checking whether a message was already printed.
    if (failed) return;
    failed = true;
    // Keeps playback_end from judging a frame whose input was never accepted.
    input_pending = false;
    const unsigned long long frame = host.frame_counter ? host.frame_counter() : 0;
    std::fprintf(stderr, "[kelvarune:diagnostics] replay FAILED at frame %llu: %s\n", frame, message.c_str());
    std::fflush(stderr);
    if (playback) playback->close();
}

bool DiagnosticReplay::playback_open_segment(uint32_t n) {
    Playback& p = *playback;
    const std::string path = debug::replay_segment_path(p.stem, n);
    // An absent file returns false without setting `failed`, which playback_begin uses to tell the
    // end of the recording from a broken segment. The current files are still open at this point.
    if (!file_exists(path)) return false;
    p.close();
    std::string why;
    p.text_file = open_recording_file(path, why);
    if (p.text_file) p.state_file = open_recording_file(path + ".state", why);
    if (!p.text_file || !p.state_file) {
        fail_playback("cannot open " + path + " and its .state checkpoint file" + (why.empty() ? "" : ": " + why));
        return false;
    }
    // The totals of the segment just read must move to the previous_ fields before they are
    // cleared, since playback_previous_complete judges that segment once the new one shows its
    // first checkpoint. `segment` is still the old number here, and 0 when nothing has been read.
    // `frame_after` is deliberately left alone, so frame continuity is checked across the
    // boundary.
    p.follows_segment = p.segment != 0;
    p.previous_gap = p.segment_gap;
    p.previous_frames = p.segment_frames;
    p.segment_frames = 0;
    p.segment_checkpoint = false;
    p.segment_gap = false;
    p.segment = n;
    std::string lines[4];
    // The results can be ignored: next_line clears its argument first, so a header that ends early
    // leaves empty strings, which the checks below reject.
    for (std::string& line : lines) p.next_line(line);
    if (lines[0] != debug::kReplayMagic || !starts_with(lines[1], "BUILD ") || !starts_with(lines[2], "ROM ") ||
        !starts_with(lines[3], "SEGMENT ")) {
        fail_playback("invalid or truncated replay header in " + path);
        return false;
    }
    unsigned header_segment = 0;
    // Catches a segment file that was renamed or copied to another number.
    if (std::sscanf(lines[3].c_str(), "SEGMENT %u", &header_segment) == 1 && header_segment != n) {
        fail_playback(path + " holds the header of segment " + std::to_string(header_segment));
        return false;
    }
    const std::string recorded_rom = lines[2].substr(4);
    if (!config.rom_sha1.empty() && recorded_rom != config.rom_sha1) {
        fail_playback("recorded ROM " + recorded_rom + " differs from the loaded ROM " + config.rom_sha1);
        return false;
    }
    const std::string expected = config.engine_revision + " " + config.executable_hash;
    // Only the start of the text after "BUILD " is compared, so anything recorded after the hash
    // is ignored. A different build is a warning and not a failure, because it may still reproduce
    // the session.
    if (lines[1].compare(6, expected.size(), expected) != 0) {
        std::fprintf(stderr,
                     "[kelvarune:diagnostics] WARNING: recorded %s; replaying with BUILD %s %s. A divergence may be a "
                     "build difference.\n",
                     lines[1].c_str(), config.engine_revision.c_str(), config.executable_hash.c_str());
    }
    return true;
}

// `how` describes a normal end. Null means that the segments ran out without an E record, which
// still counts as a match for the frames that were there.
void DiagnosticReplay::playback_matched(const char* how) {
    finished = true;
    playback->close();
    if (how) {
        std::fprintf(stderr,
                     "[kelvarune:diagnostics] replay MATCHED: all %llu recorded frames reproduced bit-identically; %s\n",
                     static_cast<unsigned long long>(frames_matched), how);
    } else {
        std::fprintf(stderr,
                     "[kelvarune:diagnostics] replay MATCHED: all %llu recorded frames reproduced bit-identically "
                     "(last segment %u); the recording has no end record: the session was killed or crashed, it "
                     "did not end normally\n",
                     static_cast<unsigned long long>(frames_matched), playback->segment);
    }
    std::fflush(stderr);
}

// Consumes records until an input line, the end record or a failure. Records before the input only
// collect state in Playback; playback_input then acts on all of it at once.
void DiagnosticReplay::playback_begin() {
    if (finished || failed) return;
    Playback& p = *playback;
    std::string line;
    while (true) {
        if (!p.next_line(line)) {
            // A read error also looks like the end of the file, so it must be ruled out before
            // going on to the next segment, which would close this stream.
            if (p.text_file && std::ferror(p.text_file)) {
                fail_playback("replay read failed");
                return;
            }
            if (playback_open_segment(p.segment + 1)) continue;
            // Opening the next segment returned false either because it is broken, which has
            // already been reported, or because it is absent. In the second case a higher number
            // on disk means a hole in the recording; otherwise the recording simply stops here.
            if (!failed && !playback_segment_missing()) playback_matched(nullptr);
            return;
        }
        switch (line[0]) {
            case 'E': playback_end_record(line); return;
            case 'G': playback_gap(); break;
            case 'N':
                // An N line replaces the collected keys, while O lines append to them. Both may
                // occur before one input: N "a b" followed by O "c" gives "a b c".
                p.keys = record_text(line);
                p.keys_full = true;
                break;
            case 'O':
                p.keys += " " + record_text(line);
                p.keys_added = true;
                break;
            case 'S':
                if (!playback_checkpoint(line)) return;
                // A T line belongs to the checkpoint before it, so timing left from an earlier
                // checkpoint must not be restored with this one.
                p.timing.clear();
                break;
            case 'T': p.timing = record_text(line); break;
            case 'I': playback_input(line); return;
            default: fail_playback("unexpected record: " + line); return;
        }
    }
}

// Applies one recorded input and leaves the machine ready to run that frame. Continuity is checked
// before the host is touched, and input_pending is set only if the machine stands at the recorded
// frame.
void DiagnosticReplay::playback_input(const std::string& line) {
    Playback& p = *playback;
    RecordedInput r;
    if (!parse_input(line, r)) {
        fail_playback("invalid input record: " + line);
        return;
    }
    const std::string recorded_frame = std::to_string(r.frame);
    if (!playback_input_follows(r.frame)) return;
    // The recorded boundary tag is not compared: the present hook and the runner loop meet a frame
    // at the same machine point, and which gets there first depends on where the slice ended, so
    // on when a compile finished. The fingerprints tell the machines apart.
    host.apply_input(r.input);
    const bool expected = p.expect_checkpoint;
    if (p.pending_checkpoint) {
        p.pending_checkpoint = false;
        p.expect_checkpoint = false;
        // An 'R' checkpoint is loaded whenever it appears, a 'C' checkpoint only while
        // resynchronizing, as at the start or after a gap. Otherwise a 'C' is passed over and the
        // machine keeps its own state, so that loading cannot hide a divergence that has built up.
        if (p.pending_kind == 'R' || p.resync) {
            std::string error;
            if (!host.load_checkpoint(p.pending_bytes, error)) {
                fail_playback("checkpoint does not load in this build: " + error);
                return;
            }
            if (!p.timing.empty() && !host.restore_timing(p.timing)) {
                fail_playback("invalid scheduling record for the checkpoint");
                return;
            }
            // The first apply_input acted on the state that the load has just replaced, so the
            // input is applied again to the restored machine.
            host.apply_input(r.input);
            host.request_unwind();
            std::fprintf(stderr, "[kelvarune:diagnostics] replay %s checkpoint (segment %u, frame %llu)\n",
                         p.pending_kind == 'R' && !expected ? "restored recorded" : "synchronized to", p.segment,
                         static_cast<unsigned long long>(host.frame_counter()));
        }
        // Noted for the divergence report, even when the checkpoint was passed over without
        // loading.
        p.checkpoint_segment = p.segment;
        p.checkpoint_frame = host.frame_counter();
        p.resync = false;
        p.replaced = false;
    } else if (expected) {
        fail_playback("segment " + std::to_string(p.segment) + " does not begin with a machine checkpoint");
        return;
    }
    if (host.activate_keys && (p.keys_full || p.keys_added)) {
        // Without an N line, the additions extend the keys active now. The blank that each O line
        // puts in front separates the two parts. A failed activation only warns and playback goes
        // on.
        const std::string keys = p.keys_full ? p.keys : (host.active_keys ? host.active_keys() : "") + p.keys;
        std::string error;
        if (!host.activate_keys(keys, error)) {
            std::fprintf(stderr, "[kelvarune:diagnostics] WARNING: %s; native-code coverage differs from the recording\n",
                         error.c_str());
        }
    }
    p.keys.clear();
    p.keys_full = false;
    p.keys_added = false;
    // The final test covers both cases: a restored checkpoint must have put the machine at this
    // frame, and a machine that ran on must have reached it by itself.
    if (host.frame_counter() == r.frame) {
        input_pending = true;
        return;
    }
    fail_playback("FIRST DIVERGENCE: recorded input for frame " + recorded_frame + " but the machine reached frame " +
                  std::to_string(host.frame_counter()));
}

// Reads and verifies the checkpoint bytes but does not load them. Whether they are loaded is
// decided at the next input line, which knows about a pending resync.
bool DiagnosticReplay::playback_checkpoint(const std::string& line) {
    Playback& p = *playback;
    unsigned long long offset = 0, size = 0, hash = 0;
    char kind = 0;
    if (std::sscanf(line.c_str(), "S %llu %llu %llx %c", &offset, &size, &hash, &kind) != 4 ||
        (kind != 'C' && kind != 'R') || size < 1 || size > kLargestPlaybackCheckpoint) {
        fail_playback("invalid checkpoint record: " + line);
        return false;
    }
    p.pending_bytes.resize(size);
    const bool read = fseeko(p.state_file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
                      std::fread(p.pending_bytes.data(), 1, size, p.state_file) == size;
    // The hash covers exactly the bytes that load_checkpoint will get, so a short or altered
    // .state file is refused before it reaches the machine.
    if (!read || debug::replay_hash(p.pending_bytes.data(), size) != hash) {
        fail_playback("missing or damaged machine checkpoint in segment " + std::to_string(p.segment));
        return false;
    }
    // Only the first checkpoint of a segment tells how the segment before it ended; later ones say
    // nothing about that.
    if (!p.segment_checkpoint && !playback_previous_complete(kind)) return false;
    p.segment_checkpoint = true;
    p.pending_checkpoint = true;
    p.pending_kind = kind;
    return true;
}

void DiagnosticReplay::playback_end() {
    if (!input_pending || failed || finished) return;
    input_pending = false;
    Playback& p = *playback;
    std::string line;
    if (!p.next_line(line)) {
        // The segment stops after an input with no closing record, but another follows. The frame
        // cannot be compared, so the next segment's checkpoint is loaded to start from a known
        // state.
        if (file_exists(debug::replay_segment_path(p.stem, p.segment + 1))) {
            p.resync = true;
            return;
        }
        if (playback_segment_missing()) return;
        fail_playback(
            "INCOMPLETE: the final recorded input has no fingerprint, so the recorded frame never completed (hang, "
            "crash or kill). The replay executed that input; this frame is where to look");
        return;
    }
    switch (line[0]) {
        case 'X': playback_frame_ended(line, true); return;
        case 'G': playback_gap(); return;
        case 'E': playback_end_record(line); return;
        // Anything else is treated as a fingerprint line. The frame is counted first, and
        // playback_compare then rejects a line that is not a valid H record.
        default:
            playback_frame_ended(line, false);
            playback_compare(line);
            return;
    }
}

// The records of one frame end with an H or X line carrying the frame counter after it.
void DiagnosticReplay::playback_frame_ended(const std::string& line, bool replaced) {
    Playback& p = *playback;
    unsigned long long frame = 0;
    ++p.segment_frames;
    p.replaced = replaced;
    // The number is the counter after the frame, so it is also the frame the next input must name:
    // input 100 followed by "H 101" expects input 101. If it cannot be read, the continuity check
    // is skipped.
    p.frame_known = std::sscanf(line.c_str() + 1, " %llu", &frame) == 1;
    p.frame_after = frame;
    p.reached_known = p.frame_known;
    p.reached = frame;
}

// Frames lost to a full writer queue: the recording says so, and the next segment starts over.
void DiagnosticReplay::playback_gap() {
    Playback& p = *playback;
    p.resync = true;
    p.segment_gap = true;
    // After lost frames neither the next frame number nor the last one reached is known, so the
    // checks that depend on them are switched off until later records supply new values.
    p.frame_known = false;
    p.replaced = false;
    p.reached_known = false;
}

// An I line must follow on from the frame before it unless a checkpoint puts the machine there.
bool DiagnosticReplay::playback_input_follows(uint64_t frame) {
    Playback& p = *playback;
    // The same condition that makes playback_input load the checkpoint. Keep the two alike: frame
    // numbers may jump only where the machine's state is really replaced.
    const bool restores = p.pending_checkpoint && (p.pending_kind == 'R' || p.resync);
    p.reached_known = true;
    p.reached = frame;
    if (!p.segment_checkpoint && p.follows_segment) {
        fail_playback("segment " + std::to_string(p.segment) + " does not begin with a machine checkpoint");
        return false;
    }
    if (restores) return true;
    // An X line says that another state took the place of this frame's result. The machine cannot
    // get there by running on, so a checkpoint that will be loaded is required.
    if (p.replaced) {
        fail_playback("the checkpoint of the state that replaced frame " + std::to_string(p.frame_after) +
                      " is missing from segment " + std::to_string(p.segment));
        return false;
    }
    if (!p.frame_known || frame == p.frame_after) return true;
    // With `frame_after` 500, an input for frame 503 reports frames 500 to 502 as lost, while an
    // input for 498 is reported as going back.
    if (frame > p.frame_after) {
        fail_playback("recorded frames " + std::to_string(p.frame_after) + " to " + std::to_string(frame - 1) +
                      " are missing before segment " + std::to_string(p.segment) + " goes on at frame " +
                      std::to_string(frame));
    } else {
        fail_playback("segment " + std::to_string(p.segment) + " goes back to frame " + std::to_string(frame) +
                      " after frame " + std::to_string(p.frame_after) + " without a checkpoint");
    }
    return false;
}

// A segment followed by another without a gap record is complete: one that rolled over at its
// frame limit (the next begins with a 'C' checkpoint) holds all its frames, and one that rolled
// over for a state change holds at least one.
bool DiagnosticReplay::playback_previous_complete(char kind) {
    const Playback& p = *playback;
    if (!p.follows_segment || p.previous_gap) return true;
    const uint32_t needed = kind == 'C' ? debug::kReplayFramesPerSegment : 1;
    if (p.previous_frames >= needed) return true;
    fail_playback("segment " + std::to_string(p.segment - 1) + " is cut short: it holds " +
                  std::to_string(p.previous_frames) + " of its " + std::to_string(needed) + " recorded frames");
    return false;
}

// True (and failed) when the segment after the current one is absent but a later one exists.
bool DiagnosticReplay::playback_segment_missing() {
    const Playback& p = *playback;
    const uint32_t later = later_segment_on_disk(p.stem, p.segment);
    if (later == 0) return false;
    fail_playback("segment " + std::to_string(p.segment + 1) + " of the recording is missing (segment " +
                  std::to_string(later) + " follows on disk)");
    return true;
}

// The E line names the frame at which recording ended; the frames before it must all be there.
void DiagnosticReplay::playback_end_record(const std::string& line) {
    const Playback& p = *playback;
    unsigned long long last = 0;
    // One frame beyond `reached` is allowed, because after an input line `reached` is the frame
    // before it runs. With `reached` at 99, an end at 100 passes and an end at 101 fails.
    if (p.reached_known && std::sscanf(line.c_str(), "E %llu", &last) == 1 && last > p.reached + 1) {
        fail_playback("the recording ends at frame " + std::to_string(last) + " but its recorded frames stop at frame " +
                      std::to_string(p.reached));
        return;
    }
    playback_matched("the session ended normally");
}

// Hashes the live machine region by region against one H line. Hashes are matched by position
// only, so the host must list its regions in the recorded order, with the save image last.
void DiagnosticReplay::playback_compare(const std::string& line) {
    unsigned long long recorded_frame = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "H %llu%n", &recorded_frame, &used) != 1 || used == 0) {
        fail_playback("invalid fingerprint record: " + line);
        return;
    }
    std::vector<unsigned long long> hashes;
    const char* rest = line.c_str() + used;
    unsigned long long h = 0;
    int n = 0;
    // %n gives the characters consumed, which moves `rest` past each hash. The loop ends at the
    // first text that is not hexadecimal or at the end of the line.
    while (std::sscanf(rest, " %llx%n", &h, &n) == 1) {
        hashes.push_back(h);
        rest += n;
    }
    std::vector<DiagnosticRegion> regions;
    host.regions(regions);
    host.save_bytes(save_image);
    // The region points into save_image, which must not be resized until the hashes below are
    // done.
    regions.push_back(DiagnosticRegion{"save", save_image.data(), save_image.size(), false});
    if (hashes.size() != regions.size()) {
        fail_playback("fingerprint layout differs from this build (" + std::to_string(hashes.size()) +
                      " recorded regions, " + std::to_string(regions.size()) + " here)");
        return;
    }
    bool match = host.frame_counter() == recorded_frame;
    std::string detail;
    std::string notes;
    // Every region is hashed even after a mismatch, so the report shows which parts differ and
    // which still agree. Bookkeeping regions are only noted and leave the verdict alone.
    for (size_t i = 0; i < regions.size(); ++i) {
        const DiagnosticRegion& r = regions[i];
        const bool equal = debug::replay_hash(r.data, r.size) == hashes[i];
        detail += std::string(" ") + r.name + (equal ? "=match" : "=DIFFERS");
        if (equal) continue;
        if (!r.bookkeeping) {
            match = false;
        } else {
            notes += (notes.empty() ? "" : ",") + std::string(r.name);
        }
    }
    if (match) {
        ++frames_matched;
        // Only the first three such notes are printed, since the same bookkeeping difference may
        // recur on every later frame.
        if (!notes.empty() && ++bookkeeping_notes <= kMaxBookkeepingNotes) {
            std::fprintf(stderr,
                         "[kelvarune:diagnostics] note: frame %llu matches; host bookkeeping differs (%s), as expected "
                         "after a resync\n",
                         recorded_frame, notes.c_str());
        }
        return;
    }
    const Playback& p = *playback;
    std::fprintf(stderr,
                 "[kelvarune:diagnostics] FIRST DIVERGENCE after recorded frame %llu (machine frame %llu, %llu frames "
                 "matched; last checkpoint segment %u frame %llu):%s\n",
                 recorded_frame, static_cast<unsigned long long>(host.frame_counter()),
                 static_cast<unsigned long long>(frames_matched), p.checkpoint_segment,
                 static_cast<unsigned long long>(p.checkpoint_frame), detail.c_str());
    std::vector<uint8_t> bytes;
    std::string error;
    // The state is saved for later inspection, and the verdict below does not depend on it. The
    // file goes to the working directory and replaces one left by an earlier run.
    if (host.save_checkpoint(bytes, error) && write_file("replay-divergence.state", bytes))
        std::fprintf(stderr, "[kelvarune:diagnostics] saved the divergent machine to replay-divergence.state\n");
    fail_playback("checkpoint mismatch");
}

}  // namespace kelvarune
