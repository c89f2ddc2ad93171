/*
 * Writes a JSON snapshot of the touch hub and the game's own state, then trims the folder to the
 * newest few. The text is built in memory, written to a temporary file and renamed, and pruning
 * follows so that it counts the new document. File system calls use error codes rather than
 * exceptions, which keeps disk trouble from reaching the session.
 */
#include "runtime/session/reports/session_diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/env_switch.h"
#include "debug/tcp/tcp_debug_server.h"
#include "host/touch/touch_hub.h"

namespace kelvarune {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolder = "diagnostics";
constexpr size_t kKeep = 8;
// One mebibyte up front saves repeated regrowth while the parts are appended.
constexpr size_t kReserve = 1u << 20;

bool diagnostics_on(const RunOptions& options) {
    // Without a touch provider or a diagnostics callback the switch is not even consulted.
    if (!options.touch_provider && !options.diagnostics_json) return false;
    return env_switch_on("KELVARUNE_SESSION_DIAGNOSTICS");
}

std::string game_text(const RunOptions& options) {
    std::string text;
    if (options.diagnostics_json) options.diagnostics_json(append_to_string, &text);
    // An empty answer becomes the JSON value null, since nothing after "game": would make the
    // document invalid.
    return text.empty() ? "null" : text;
}

// The reason goes in as a JSON string; the game's text is its own JSON value.
std::string document(const RunOptions& options, const char* reason, long long unix_time, uint64_t frame) {
    std::string doc;
    doc.reserve(kReserve);
    doc += "{\"reason\":\"";
    debug::append_json_text(doc, reason);
    char head[160];
    // This text opens with the quote that closes the reason string and ends just before the hub's
    // JSON value.
    std::snprintf(head, sizeof head, "\",\"unix_time\":%lld,\"frame\":%llu,\"touch\":", unix_time,
                  static_cast<unsigned long long>(frame));
    doc += head;
    doc += TouchHub::instance().diagnostics_json();
    doc += ",\"game\":";
    doc += game_text(options);
    doc += "}\n";
    return doc;
}

bool write_whole(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Errors may surface only when the buffer is flushed, so the result is read after closing.
    out.close();
    return !out.fail();
}

bool is_document(const fs::path& p) {
    const std::string name = p.filename().string();
    // The extension test leaves out temporaries, which end in .json.tmp, and the prefix test
    // spares unrelated files.
    return name.size() >= 8 && name.rfind("session-", 0) == 0 && p.extension() == ".json";
}

// Names start with the Unix time, so the smallest paths are the oldest documents.
void prune_documents() {
    std::error_code ec;
    std::vector<fs::path> docs;
    // Paths are gathered first and removed later, so the folder does not change under the
    // iterator.
    for (fs::directory_iterator it(kFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (is_document(it->path())) docs.push_back(it->path());
    }
    // The order is textual, which matches time order as long as the Unix times have equally many
    // digits.
    std::sort(docs.begin(), docs.end());
    // With ten documents, indexes 0 and 1 go. Adding kKeep to i, rather than subtracting it from
    // the size, avoids unsigned wraparound when there are fewer than eight.
    for (size_t i = 0; i + kKeep < docs.size(); ++i) fs::remove(docs[i], ec);
}

}  // namespace

void append_to_string(void* user, const char* bytes, size_t length) {
    static_cast<std::string*>(user)->append(bytes, length);
}

void write_session_diagnostics(const RunOptions& options, const char* reason, uint64_t frame) {
    if (!diagnostics_on(options)) return;
    std::error_code ec;
    // The error is not checked here because a missing folder makes the write below fail, and that
    // is reported.
    fs::create_directories(kFolder, ec);
    const long long unix_time = static_cast<long long>(std::time(nullptr));
    char name[96];
    std::snprintf(name, sizeof name, "session-%lld-%llu-%s.json", unix_time, static_cast<unsigned long long>(frame),
                  reason);
    const std::string path = (fs::path(kFolder) / name).string();
    const std::string tmp = path + ".tmp";
    const std::string doc = document(options, reason, unix_time, frame);
    if (!write_whole(tmp, doc)) {
        std::fprintf(stderr, "[kelvarune:runtime] session diagnostics write FAILED: %s\n", tmp.c_str());
        return;
    }
    fs::rename(tmp, path, ec);
    prune_documents();
    std::fprintf(stderr, "[kelvarune:runtime] session diagnostics (%s): %s (%zu bytes)\n", reason, path.c_str(),
                 doc.size());
    std::fflush(stderr);
}

}  // namespace kelvarune
