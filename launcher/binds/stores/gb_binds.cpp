/*
 * Keeps the Game Boy key table in memory and mirrors it to a text preference file. The first get
 * or set loads the table: defaults, then the file's lines over them, then removal of shared keys.
 * After that reads come from memory, and each accepted change rewrites the file. There is one
 * table for the whole process, so a different path passed later does not cause a reload; only the
 * init call does that.
 */
#include "launcher/binds/stores/gb_binds.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/text_format.h"
#include "launcher/binds/ini/ini_text.h"

namespace {

namespace binds = kelvarune::binds;

constexpr int kActions = 8;
constexpr int kSlots = 2;
// Compared as unsigned, so a negative code becomes a huge value and is refused as well.
constexpr uint32_t kCodeLimit = 512;

constexpr const char* kGbActionName[kActions] = {"up", "down", "left", "right", "a", "b", "start", "select"};

using Table = int32_t[kActions][kSlots];
// Rows follow the action order of the names above, and 0 means no key, as in the second slot of
// start. The other codes are all different, so the untouched defaults pass remove_duplicates
// unchanged.
constexpr Table kGbDefaults = {
    {SDL_SCANCODE_UP, SDL_SCANCODE_W},      {SDL_SCANCODE_DOWN, SDL_SCANCODE_S},
    {SDL_SCANCODE_LEFT, SDL_SCANCODE_A},    {SDL_SCANCODE_RIGHT, SDL_SCANCODE_D},
    {SDL_SCANCODE_Z, SDL_SCANCODE_J},       {SDL_SCANCODE_X, SDL_SCANCODE_K},
    {SDL_SCANCODE_RETURN, 0},               {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_RSHIFT},
};

Table s_gb_binds;
bool s_gb_binds_init = false;

// The casts turn negative numbers into large ones, so one comparison per index covers both ends of
// its range.
bool valid(int action, int slot) {
    return static_cast<unsigned>(action) < kActions && static_cast<unsigned>(slot) < kSlots;
}

std::string entry_key(int action, int slot) {
    std::string key;
    kelvarune::appendf(key, "keyboard.%s.%d", kGbActionName[action], slot);
    return key;
}

void defaults() { std::copy(&kGbDefaults[0][0], &kGbDefaults[0][0] + kActions * kSlots, &s_gb_binds[0][0]); }

// Splits at the first equals sign. "keyboard.up.0=key:82" puts 82 in action 0, slot 0, and "none"
// stores 0; any other value leaves the entry as it was. If a key is repeated, the last usable line
// wins.
void apply_line(std::string_view line) {
    line = binds::strip(line, binds::kBlanks, "");
    const size_t eq = line.find('=');
    if (line.empty() || line.front() == '#' || line.front() == ';' || eq == std::string_view::npos) return;
    const std::string_view key = binds::strip(line.substr(0, eq), "", " \t\r\n\f\v");
    const std::string_view value = binds::strip(line.substr(eq + 1), binds::kBlanks, " \t\r\n\f\v");
    for (int a = 0; a < kActions; ++a) {
        for (int s = 0; s < kSlots; ++s) {
            if (key != entry_key(a, s)) continue;
            if (value.substr(0, 4) == "key:") {
                s_gb_binds[a][s] = static_cast<int32_t>(std::strtol(std::string(value.substr(4)).c_str(), nullptr, 10));
            } else if (value == "none") {
                s_gb_binds[a][s] = 0;
            }
        }
    }
}

// A file that could not be read leaves the defaults in place, since nothing is applied.
void gb_load_prefs(const std::string& path) {
    std::string text;
    if (binds::read_existing(path, text) != binds::Existing::kRead) return;
    for (std::string_view line : binds::line_pieces(text)) apply_line(line);
}

// A key the user moved to another button stays there and leaves the button that had it by
// default; between equals, slot 0 and then the lower action keep it.
void remove_duplicates() {
    struct Holder {
        bool at_default;
        int slot;
        int action;
    };
    // Whether an entry is at its default is noted before any code is cleared, so the clearing
    // cannot affect the order.
    std::vector<Holder> order;
    for (int a = 0; a < kActions; ++a) {
        for (int s = 0; s < kSlots; ++s) order.push_back({s_gb_binds[a][s] == kGbDefaults[a][s], s, a});
    }
    // False sorts before true, so moved keys claim their codes first. If the file gives Z to b in
    // slot 0 while a still has it by default, b is visited first and keeps Z, and slot 0 of a
    // becomes 0.
    std::sort(order.begin(), order.end(), [](const Holder& x, const Holder& y) {
        return std::tie(x.at_default, x.slot, x.action) < std::tie(y.at_default, y.slot, y.action);
    });
    std::vector<int32_t> kept;
    for (const Holder& h : order) {
        int32_t& code = s_gb_binds[h.action][h.slot];
        // Unbound entries are skipped, as any number of them may share the value 0.
        if (code == 0) continue;
        if (std::find(kept.begin(), kept.end(), code) != kept.end()) {
            code = 0;
        } else {
            kept.push_back(code);
        }
    }
}

void gb_write_prefs(const char* path) {
    if (!path) return;
    std::string text;
    // Only an untouchable file stops the save; the load, in contrast, goes on only after a
    // successful read.
    if (binds::read_existing(path, text) == binds::Existing::kUntouchable) return;
    std::vector<std::string> lines = binds::text_lines(text);
    for (int a = 0; a < kActions; ++a) {
        for (int s = 0; s < kSlots; ++s) {
            const std::string key = entry_key(a, s);
            std::string entry = key;
            if (s_gb_binds[a][s]) {
                kelvarune::appendf(entry, "=key:%d", s_gb_binds[a][s]);
            } else {
                entry += "=none";
            }
            const auto hit =
                std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return binds::sets_key(l, key); });
            // An entry already in the file is replaced where it stands and a new one goes to the
            // end, so foreign lines keep their order.
            if (hit != lines.end()) {
                *hit = entry;
            } else {
                lines.push_back(entry);
            }
        }
    }
    binds::write_replacing(path, binds::joined_lines(lines));
}

void ensure_loaded(const char* path) {
    if (!s_gb_binds_init) lks_gb_binds_init(path);
}

}  // namespace

void lks_gb_binds_init(const char* path) {
    defaults();
    if (path) gb_load_prefs(path);
    remove_duplicates();
    s_gb_binds_init = true;
}

int32_t lks_gb_binds_get(const char* path, int action) { return lks_gb_binds_get_slot(path, action, 0); }

int32_t lks_gb_binds_get_slot(const char* path, int action, int slot) {
    ensure_loaded(path);
    return valid(action, slot) ? s_gb_binds[action][slot] : 0;
}

void lks_gb_binds_set(const char* path, int action, int32_t code) { lks_gb_binds_set_slot(path, action, 0, code); }

void lks_gb_binds_set_slot(const char* path, int action, int slot, int32_t code) {
    // Loading has to come first, or the save below would write a table that lacks the user's other
    // keys.
    ensure_loaded(path);
    if (static_cast<uint32_t>(code) >= kCodeLimit || !valid(action, slot)) return;
    if (code != 0) {
        // Clears the code everywhere, the target included, before it is stored, so no search for
        // the old holder is needed. Code 0 skips this and merely unbinds the one entry.
        for (auto& row : s_gb_binds) std::replace(std::begin(row), std::end(row), code, 0);
    }
    s_gb_binds[action][slot] = code;
    gb_write_prefs(path);
}

void lks_gb_binds_reset(const char* path) {
    // Needs no earlier load, because every entry is overwritten.
    defaults();
    gb_write_prefs(path);
}
