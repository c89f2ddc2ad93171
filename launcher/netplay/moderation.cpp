/*
 * Keeps the list of players a user has ignored or blocked in one table for the whole process, and
 * mirrors it in moderation.ini. Loading comes first: it fixes the path and fills the table line by
 * line, and saving refuses to run before it. Each change made through the set function edits the
 * table and then writes the whole file again, while the queries read memory only. Players are
 * matched by id, and the label is there for display. Level 1 means ignored and level 2 blocked,
 * and a player not in the table has level 0.
 */
#include "launcher/netplay/moderation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/durable_file.h"
#include "base/utf8_text.h"

namespace {

constexpr int kMaxEntries = 512;
constexpr size_t kMaxId = 39;
constexpr size_t kMaxLabel = 63;
constexpr int kLinePiece = 512;  // pieces of at most 511 characters and a terminator

constexpr char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n#\n# The key on the left is an opaque account id "
    "from the lobby server.\n# The name on the right is only a LABEL, so this file is readable --\n# it is never "
    "matched on, and it is whatever the player was last\n# called. Renaming does not escape this list, and nobody "
    "inherits an\n# entry by taking a name.\n#\n#   [ignored]  their chat is hidden\n#   [blocked]  hidden "
    "everywhere, and the matchmaker is asked not to\n#              pair you\n#\n# Written by the launcher; safe to "
    "edit by hand while it is closed.\n";

struct Entry {
    char id[kMaxId + 1];
    char label[kMaxLabel + 1];
    // Level 0 is never stored: setting it removes the entry, and lines outside a known section are
    // skipped.
    int level;
};

struct Table {
    Entry entries[kMaxEntries];
    int count = 0;
    std::string path;
    // Set by loading even when no file was found. Until then saving fails, so an early change
    // cannot replace a list on disk that has not been read.
    bool loaded = false;
};

Table& table() {
    static Table t;
    return t;
}

// The size includes the terminator, so a size of 4 turns "abcdef" into "abc". A null buffer or a
// size of 0 or less writes nothing.
void copy_out(char* buffer, int size, const char* text) {
    if (!buffer || size <= 0) return;
    const size_t n = std::min(std::strlen(text), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// Line ends are stripped at the back only, which removes the newline that fgets leaves in place.
std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (blank(s.back()) || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

int find(const char* id) {
    const Table& t = table();
    for (int i = 0; i < t.count; ++i) {
        if (std::strcmp(t.entries[i].id, id) == 0) return i;
    }
    return -1;
}

void add(std::string_view id, std::string_view label, int level) {
    Table& t = table();
    // There is no bounds check here, so the caller must know that the table has room. The load
    // loop tests the count before each line, which adds at most one entry, and the set function
    // tests it before adding.
    Entry& e = t.entries[t.count++];
    kelvarune::copy_text(e.id, id);
    kelvarune::copy_text(e.label, label);
    e.level = level;
}

// One line of the file inside the section of `level` (0: none).
void read_line(std::string_view line, int& level) {
    line = trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    if (line[0] == '[') {
        // An unknown section name sets level 0, so its lines are skipped instead of joining the
        // section before it.
        level = line == "[ignored]" ? 1 : line == "[blocked]" ? 2 : 0;
        return;
    }
    if (level == 0) return;
    // The first equals sign splits the line, so a label may hold more of them: "ab = x=y" gives
    // the id "ab" and the label "x=y". A line without one is an id with an empty label.
    const size_t eq = line.find('=');
    const std::string_view id = trim(line.substr(0, eq));
    const std::string_view label = eq == std::string_view::npos ? std::string_view() : trim(line.substr(eq + 1));
    // An id that is too long is dropped and not cut, since a shortened id would be a different
    // key.
    if (!id.empty() && id.size() <= kMaxId) add(id, label, level);
}

// A written line ends at its newline, so characters that would end it or start another are
// written as blanks; the reader trims what is left.
std::string written(const char* text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return out;
}

void write_section(std::string& out, int level, const char* name) {
    const Table& t = table();
    bool any = false;
    for (int i = 0; i < t.count; ++i) any = any || t.entries[i].level == level;
    // A section without entries gets no heading at all.
    if (!any) return;
    out += "\n[" + std::string(name) + "]\n";
    for (int i = 0; i < t.count; ++i) {
        const Entry& e = t.entries[i];
        if (e.level == level) out += std::string(e.id) + " = " + written(e.label) + "\n";
    }
}

// An id is the key of its line: one that holds '=' or a control character could not be read back
// as itself, and could start a line of its own.
bool storable_id(const char* id) {
    for (const char* p = id; *p; ++p) {
        if (*p == '=' || static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
    }
    return true;
}

}  // namespace

int recomp_moderation_load(const char* folder) {
    Table& t = table();
    // A null or empty folder means the current directory.
    t.path = std::string(folder && *folder ? folder : ".") + "/moderation.ini";
    // Emptying the table first makes a second load replace the list instead of adding to it.
    t.count = 0;
    t.loaded = true;
    std::FILE* f = std::fopen(t.path.c_str(), "r");
    // A missing file is the normal first start: the list is empty, and the path is already set for
    // the first save.
    if (!f) return 0;
    char piece[kLinePiece];
    int level = 0;
    while (t.count < kMaxEntries && std::fgets(piece, sizeof piece, f)) read_line(piece, level);
    std::fclose(f);
    return 0;
}

int recomp_moderation_save() {
    const Table& t = table();
    if (!t.loaded) return -1;
    // The text is built from the header and the table alone, so comments or unknown sections added
    // by hand do not survive a save.
    std::string text = kHeader;
    write_section(text, 1, "ignored");
    write_section(text, 2, "blocked");
    // The list is the user's own: the old file stays whole until the new one is complete.
    const std::string tmp = t.path + ".tmp";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // If the temporary file cannot be written, the function stops before the replacement step. The
    // table in memory keeps the change either way.
    if (kelvarune::debug::write_file_synced(tmp, bytes, text.size()) != kelvarune::debug::WriteResult::kOk) return -1;
    return kelvarune::debug::commit_replacement(tmp, t.path, nullptr) ? 0 : -1;
}

int recomp_moderation_level(const char* id) {
    if (!id || !*id) return 0;
    const int i = find(id);
    return i < 0 ? 0 : table().entries[i].level;
}

// Blocking includes ignoring, so levels 1 and 2 both give 1 here, while the blocked test below
// accepts level 2 only.
int recomp_moderation_is_ignored(const char* id) { return recomp_moderation_level(id) != 0 ? 1 : 0; }

int recomp_moderation_is_blocked(const char* id) { return recomp_moderation_level(id) == 2 ? 1 : 0; }

void recomp_moderation_set(const char* id, const char* label, int level) {
    if (!id || !*id || !storable_id(id)) return;
    Table& t = table();
    const int i = find(id);
    if (i >= 0 && level == 0) {
        // The last entry moves into the gap, so the order is not kept. Removing index 0 of 3 puts
        // the former index 2 there, and a caller that walks by index while removing has to look at
        // the same index again.
        t.entries[i] = t.entries[--t.count];
    } else if (i >= 0) {
        t.entries[i].level = level;
        // An empty or null label keeps the old name, so a level can be changed without knowing
        // what the player is called.
        if (label && *label) kelvarune::copy_text(t.entries[i].label, label);
    } else if (level != 0 && t.count < kMaxEntries) {
        add(id, label ? label : "", level);
    } else {
        // Nothing changed, as when clearing an unknown player or adding to a full table, so the
        // file is not written.
        return;
    }
    recomp_moderation_save();
}

int recomp_moderation_count() { return table().count; }

// An index outside the table returns 0 and leaves the outputs untouched. Each output may be null
// when the caller does not need it.
int recomp_moderation_get(int index, char* id, int id_size, char* label, int label_size, int* level) {
    const Table& t = table();
    if (index < 0 || index >= t.count) return 0;
    copy_out(id, id_size, t.entries[index].id);
    copy_out(label, label_size, t.entries[index].label);
    if (level) *level = t.entries[index].level;
    return 1;
}

// Joins the blocked ids with semicolons and returns the full length even when the buffer is too
// small, so a caller can pass null first and then allocate that length plus one.
int recomp_moderation_blocked_list(char* buffer, int size) {
    const Table& t = table();
    std::string all;
    size_t fitting = 0;  // the length of the ids that fit whole, with their separators
    bool room = true;
    for (int i = 0; i < t.count; ++i) {
        if (t.entries[i].level != 2) continue;
        all += (all.empty() ? "" : ";") + std::string(t.entries[i].id);
        // The strict comparison leaves a byte for the terminator, and an id is copied whole or not
        // at all. With ids "aa", "bbb" and "c" and a size of 7, the buffer gets "aa;bbb" and the
        // result is 8.
        if (room && buffer && all.size() < static_cast<size_t>(size)) {
            fitting = all.size();
        } else {
            room = false;
        }
    }
    if (buffer && size > 0) {
        std::memcpy(buffer, all.data(), fitting);
        buffer[fitting] = '\0';
    }
    return static_cast<int>(all.size());
}
