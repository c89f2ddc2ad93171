/*
 * Supplies the strings that tie a recording to a build, and reads the ini switch for replay
 * capture. The executable is identified by a content hash of the running program's own file, read
 * in chunks and kept after the first call. A file that cannot be read yields the text "unknown" or
 * the caller's default instead of an error.
 */
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

#include "base/regular_file.h"
#include "base/text_parse.h"
#include "debug/replay/diagnostic_replay.h"
#include "debug/replay/diagnostic_replay_platform.h"
#include "debug/replay/replay_writer.h"

namespace kelvarune {

namespace {

constexpr size_t kHashChunk = 1u << 20;

std::string trimmed(std::string_view text) { return trim(text, " \t\r"); }

// The section a "[name]" line names; the text runs to the first ']' or the end of the line.
std::string section_name(const std::string& line) { return trimmed(line.substr(1, line.find(']') - 1)); }

}  // namespace

std::string diagnostic_file_hash(const char* path) {
    if (!path) return "unknown";
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file) return "unknown";
    std::vector<uint8_t> chunk(kHashChunk);
    debug::ReplayHash hash;
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) hash.update(chunk.data(), got);
    // fread returns 0 at the end of the file and on an error alike; without this check a partly
    // read file would get the hash of its first bytes.
    if (std::ferror(file.get())) return "unknown";
    // Sixteen zero-padded hex digits and the terminating zero.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash.finish());
    return text;
}

// Read through the regular-file check: a FIFO named config.ini must not stall the session's start.
bool diagnostic_replay_setting(const std::string& ini_path, bool fallback) {
    std::string text;
    if (read_regular_text(ini_path, text) != ReadResult::kOk) return fallback;
    std::istringstream in(text);
    bool result = fallback;
    bool in_section = false;
    std::string line;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            in_section = section_name(line) == "Diagnostics";
            continue;
        }
        const size_t eq = line.find('=');
        if (!in_section || eq == std::string::npos || trimmed(line.substr(0, eq)) != "replay_capture") continue;
        // The loop goes on, so the last matching line wins. Only the exact value 0 gives false:
        // "replay_capture = 0" does, while 00 or an empty value gives true.
        result = trimmed(line.substr(eq + 1)) != "0";
    }
    return result;
}

std::string diagnostic_executable_hash() {
    static const std::string hash = diagnostic_file_hash(running_executable_path());
    return hash;
}

const char* diagnostic_engine_revision() { return KV_ENGINE_REVISION; }

}  // namespace kelvarune
