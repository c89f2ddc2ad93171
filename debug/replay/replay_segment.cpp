/*
 * Formats the file names and text records of a replay recording as strings and touches no file
 * itself. The local time, or its absence, goes into a stem, and the stem plus a number names one
 * segment. The header is first built without its hash, so the same code serves a caller that knows
 * the hash and one that has it inserted later at the returned offset.
 */
#include "debug/replay/replay_segment.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace kelvarune::debug {

namespace {

// Keeps a header position from going blank when its value is empty. The result refers to the
// argument or to a static string, so it must not outlive the argument.
const std::string& or_unknown(const std::string& text) {
    static const std::string kUnknown = "unknown";
    return text.empty() ? kUnknown : text;
}

}  // namespace

std::string replay_segment_path(const std::string& stem, uint32_t n) {
    // Numbers above 999999 widen the field; the longest suffix has 18 characters and still fits.
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-%06u.replay", n);
    return stem + suffix;
}

std::string replay_stem(const std::string& directory, const std::string& app_name, const char* local_time,
                        long pid) {
    const std::string name = app_name + "-" + (local_time ? local_time : "session") + "-" + std::to_string(pid);
    return (std::filesystem::path(directory) / name).string();
}

const char* replay_local_time(char (&buffer)[32]) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local)) return nullptr;
    return std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local) ? buffer : nullptr;
}

std::string replay_header_text_without_hash(const ReplaySegmentHeader& h, size_t& hash_at) {
    const std::string head = std::string(kReplayMagic) + "\nBUILD " + or_unknown(h.engine_revision) + " ";
    // With revision "r1" the offset is 28: 18 for the magic, 7 for the newline and "BUILD ", 2 for
    // the revision and 1 for the space.
    hash_at = head.size();
    return head + " " + or_unknown(h.title) + "\nROM " + or_unknown(h.rom_sha1) + "\nSEGMENT " +
           std::to_string(h.segment) + " " + std::to_string(h.written_at) + "\n";
}

std::string replay_header_text(const ReplaySegmentHeader& h) {
    size_t hash_at = 0;
    std::string text = replay_header_text_without_hash(h, hash_at);
    return text.insert(hash_at, or_unknown(h.executable_hash));
}

std::string replay_input_line(uint64_t frame, const DiagnosticFrameInput& in, char boundary) {
    char line[192];
    // The edges top and bottom pass through 16 bits, so -1 is printed as 65535.
    std::snprintf(line, sizeof line, "I %" PRIu64 " %04x %d %d %" PRId64 " %u %u %u %u %u %u %c\n", frame,
                  static_cast<unsigned>(in.keys), static_cast<int>(in.gyro), static_cast<int>(in.solar),
                  in.rtc_offset, static_cast<unsigned>(in.width), static_cast<unsigned>(in.height),
                  static_cast<unsigned>(in.left), static_cast<unsigned>(in.right),
                  static_cast<unsigned>(static_cast<uint16_t>(in.top)),
                  static_cast<unsigned>(static_cast<uint16_t>(in.bottom)), boundary);
    return line;
}

std::string replay_record_line(char record, const std::string& text) { return std::string(1, record) + " " + text + "\n"; }

std::string replay_frame_line(char record, uint64_t frame) { return replay_record_line(record, std::to_string(frame)); }

}  // namespace kelvarune::debug
