/*
 * Takes over a match that another program negotiated and reports the outcome to it. The record is
 * read whole, offered to the game's service, settled into a fixed-size session block and followed
 * by the clearing of mods; the first step that fails supplies the reason. Only after all of that
 * are the caller's settings and launch path touched. The service is reached through a set of
 * optional function pointers, which small adapters fill from a callback table.
 */
#include "launcher/boot/netplay_handoff.h"

#include <cstdio>
#include <cstring>

#include "launcher/launcher_netplay.h"
#include "launcher/launcher_text.h"
#include "mods/mod_provider.h"

namespace kelvarune::launcher {
namespace {

// accepted_launch copies a whole NetplayLaunch into a buffer of kNetplaySessionSize bytes, so the
// two sizes must stay equal.
static_assert(sizeof(NetplayLaunch) == kNetplaySessionSize, "the launch record travels in the settings");

constexpr size_t kMaxRecord = 4u << 20;
constexpr size_t kMaxRecordPath = 1023;
constexpr size_t kMaxStatusPath = 1099;
constexpr size_t kErrorSize = 512;

// The accepted session: a non-zero first word, then the session number and the player slot.
struct SessionWords {
    uint32_t valid;
    uint32_t session;
    int32_t slot;
};

// On false, `why` holds the message for the status file; the contents of `text` then mean nothing.
bool read_record(const std::string& path, std::string* text, std::string* why) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *why = "cannot read the launch record " + path;
        return false;
    }
    text->clear();
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0 && text->size() <= kMaxRecord) text->append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        *why = "cannot read the launch record " + path;
        return false;
    }
    if (text->empty() || text->size() > kMaxRecord) {
        *why = "the launch record " + path + " is empty or too large";
        return false;
    }
    return true;
}

// The order matters: the service must take the record before it can settle a session, and the mods
// are cleared only for a match that is settled. `session` may be partly filled on failure, so
// callers use it only after true.
bool accept(const NetplayHandoff& h, const std::string& path, uint8_t* session, std::string* why) {
    const NetplayHandoffOps& ops = h.ops;
    if (!ops.accept_launch_record || !ops.accepted_session) {
        *why = "this build of the game cannot start a match it did not negotiate itself; update the game";
        return false;
    }
    std::string text;
    if (!read_record(path, &text, why)) return false;
    // Zeroed so that an empty first character tells that the service gave no message of its own.
    char error[kErrorSize] = {};
    if (ops.accept_launch_record(ops.user, text.c_str(), error, sizeof(error)) != 0) {
        *why = error[0] ? error : "the game refused the launch record";
        return false;
    }
    std::memset(session, 0, kNetplaySessionSize);
    SessionWords words{};
    const bool settled = ops.accepted_session(ops.user, session) != 0;
    std::memcpy(&words, session, sizeof(words));
    // Both signs are needed: a non-zero return and a non-zero first word in the block.
    if (!settled || words.valid == 0) {
        const char* last = ops.last_error ? ops.last_error(ops.user) : nullptr;
        *why = std::string("the game could not settle the match") + (last ? ": " : "") + (last ? last : "");
        return false;
    }
    // A zero return is the failure here, the reverse of accept_launch_record above. A missing
    // provider or callback counts as nothing to clear.
    if (h.mods && h.mods->netplay_apply && h.mods->netplay_apply(h.mods->user, h.rom_path ? h.rom_path : "") == 0) {
        *why = "the game's mods could not be cleared for the match";
        return false;
    }
    return true;
}

void write_status(const std::string& record_path, bool ok, const std::string& why) {
    const std::string path = record_path + ".status";
    // A record path cut to 1023 characters plus the 7 of ".status" makes 1030, within this limit.
    if (path.size() > kMaxStatusPath) return;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    const std::string line = netplay_status_line(ok, why);
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

// The adapters below receive the table itself as `user`, and pass the table's own `user` on to its
// callbacks.
const RecompLauncherCNetplayCallbacks& table_of(void* user) {
    return *static_cast<const RecompLauncherCNetplayCallbacks*>(user);
}

int accepted_launch(void* user, uint8_t* record) {
    const auto& table = table_of(user);
    // Starts zeroed, so a callback that fills nothing leaves a zero first word, which accept
    // refuses.
    NetplayLaunch launch{};
    const int filled = table.get_launch(table.user, &launch);
    std::memcpy(record, &launch, sizeof(launch));
    return filled;
}

void launch_taken(void* user) { table_of(user).launch_taken(table_of(user).user); }

const char* last_error(void* user) { return table_of(user).last_error(table_of(user).user); }

}  // namespace

// The table has no entry that accepts a record negotiated elsewhere, so a hand-off through it is
// refused with the first message; the other three come from the table's launch entries.
NetplayHandoffOps netplay_handoff_ops(const RecompLauncherCNetplayCallbacks* table) {
    NetplayHandoffOps ops;
    if (!table) return ops;
    // The cast only fits the void pointer; table_of restores the const. The table must outlive the
    // returned operations.
    ops.user = const_cast<RecompLauncherCNetplayCallbacks*>(table);
    // An adapter is installed only where its entry exists, so the adapters call through without a
    // null check.
    if (table->get_launch) ops.accepted_session = accepted_launch;
    if (table->launch_taken) ops.launch_started = launch_taken;
    if (table->last_error) ops.last_error = last_error;
    return ops;
}

std::string netplay_status_line(bool ok, const std::string& why) {
    if (ok) return "{\"ok\":true}\n";
    std::string escaped;
    for (const char c : why) {
        // The unsigned cast keeps UTF-8 bytes of 128 and above out of this branch where char is
        // signed. A line feed in the reason becomes a space, which keeps the status on one line.
        if (static_cast<unsigned char>(c) < 32) {
            escaped += ' ';
            continue;
        }
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return "{\"ok\":false,\"why\":\"" + escaped + "\"}\n";
}

int run_netplay_handoff(const NetplayHandoff& h) {
    // `record_path` must not be null, since it goes straight into a std::string.
    const std::string path = std::string(h.record_path).substr(0, kMaxRecordPath);
    uint8_t session[kNetplaySessionSize] = {};
    std::string why;
    if (!accept(h, path, session, &why)) {
        std::fprintf(stderr, "netplay handoff: %s\n", why.c_str());
        write_status(path, false, why);
        return 1;
    }
    // The service hears of the start only once nothing can refuse the match any more.
    if (h.ops.launch_started) h.ops.launch_started(h.ops.user);
    if (h.settings) std::memcpy(h.settings->netplay_launch, session, sizeof(session));
    if (h.launch_path && h.launch_path_size) launcher_text_set(h.launch_path, h.launch_path_size, h.rom_path);
    SessionWords words{};
    std::memcpy(&words, session, sizeof(words));
    std::fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", path.c_str(), words.session, words.slot);
    write_status(path, true, {});
    return 0;
}

}  // namespace kelvarune::launcher
