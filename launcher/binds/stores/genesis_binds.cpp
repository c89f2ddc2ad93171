/*
 * Holds keyboard and gamepad bindings for four Genesis players in memory and keeps each player's
 * in an "[input.pN]" section of an INI file. The first get, set or reset loads all players,
 * starting from defaults and laying the file over them; init always loads again. A change updates
 * the table and then rewrites only that player's lines, leaving other sections in place. The
 * tables are shared by all paths, so after loading, a new path decides only where changes are
 * written.
 */
#include "launcher/binds/stores/genesis_binds.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_format.h"
#include "base/text_parse.h"
#include "launcher/binds/ini/ini_text.h"

namespace {

using kelvarune::starts_with;

namespace binds = kelvarune::binds;

constexpr int kPlayers = 4;
constexpr int kButtons = 12;
constexpr std::string_view kTrimmed = " \t\r\n";

// Kind 1 is a button, kind 2 an axis and 0 unbound; code is the button or axis number. A zeroed
// value is thus a valid unbound entry.
struct Pad {
    int32_t kind;
    int32_t code;
    int32_t direction;  // -1 or +1 for an axis, else 0
};

// The index is the button number in every table here, and the text is also the part after "key."
// or "pad." in the file. Renaming an entry would orphan the lines already saved under the old
// name.
constexpr const char* kGenKeyName[kButtons] = {"Up", "Down", "Left", "Right", "A", "B",
                                               "C",  "Start", "X",  "Y",     "Z", "Mode"};

using KeyRow = int32_t[kButtons];
constexpr KeyRow kGenDefaultKeyP1 = {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,   SDL_SCANCODE_RIGHT,
                                     SDL_SCANCODE_Z,  SDL_SCANCODE_X,    SDL_SCANCODE_C,      SDL_SCANCODE_RETURN,
                                     SDL_SCANCODE_A,  SDL_SCANCODE_S,    SDL_SCANCODE_D,      SDL_SCANCODE_BACKSPACE};
// Shares no key with player 1, so two people can use one keyboard from the start.
constexpr KeyRow kGenDefaultKeyP2 = {SDL_SCANCODE_I, SDL_SCANCODE_K, SDL_SCANCODE_J,     SDL_SCANCODE_L,
                                     SDL_SCANCODE_N, SDL_SCANCODE_M, SDL_SCANCODE_COMMA, SDL_SCANCODE_RSHIFT,
                                     SDL_SCANCODE_U, SDL_SCANCODE_O, SDL_SCANCODE_P,     SDL_SCANCODE_SLASH};
constexpr KeyRow kUnboundKeys = {};
// Indexed by player. Players 3 and 4 start without keys, but default_player gives them the same
// pad layout as the others.
constexpr const KeyRow* kDefaultKeys[kPlayers] = {&kGenDefaultKeyP1, &kGenDefaultKeyP2, &kUnboundKeys, &kUnboundKeys};

constexpr Pad button(int32_t b) { return {1, b, 0}; }
// In the button order of kGenKeyName, and not matched by letter: Genesis A starts on SDL's B, B on
// its A and C on its X.
constexpr Pad kGenDefaultPad[kButtons] = {
    button(SDL_CONTROLLER_BUTTON_DPAD_UP),      button(SDL_CONTROLLER_BUTTON_DPAD_DOWN),
    button(SDL_CONTROLLER_BUTTON_DPAD_LEFT),    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
    button(SDL_CONTROLLER_BUTTON_B),            button(SDL_CONTROLLER_BUTTON_A),
    button(SDL_CONTROLLER_BUTTON_X),            button(SDL_CONTROLLER_BUTTON_START),
    button(SDL_CONTROLLER_BUTTON_Y),            button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER),
    button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), button(SDL_CONTROLLER_BUTTON_BACK),
};

int32_t s_key[kPlayers][kButtons];
Pad s_pad[kPlayers][kButtons];
bool s_init = false;

// Null and the empty string both mean settings.ini in the working directory, so a call without a
// path still reads and writes a file.
std::string path_or_default(const char* path) { return path && *path ? path : "settings.ini"; }

bool valid(int player, int button) {
    return static_cast<unsigned>(player) < kPlayers && static_cast<unsigned>(button) < kButtons;
}

void default_player(int player) {
    std::copy(std::begin(*kDefaultKeys[player]), std::end(*kDefaultKeys[player]), s_key[player]);
    std::copy(std::begin(kGenDefaultPad), std::end(kGenDefaultPad), s_pad[player]);
}

// "button:<n>", "axis:<n>" with an optional ":-" or ":+"; anything else is unbound.
Pad parse_pad(std::string_view value) {
    Pad pad{};
    // The number must scan for the kind to be set. "button:11" gives kind 1, code 11, direction 0.
    if (starts_with(value, "button:") && binds::scan_int(value.substr(7), pad.code)) {
        pad.kind = 1;
    } else if (starts_with(value, "axis:") && binds::scan_int(value.substr(5), pad.code)) {
        pad.kind = 2;
        const size_t colon = value.rfind(':');
        // "axis:3:-" gives direction -1. For "axis:3" the last colon is the one before the number,
        // the next character is "3", and the direction falls to +1; a colon at the very end also
        // gives +1.
        pad.direction = colon + 1 < value.size() && value[colon + 1] == '-' ? -1 : 1;
    } else {
        // Clears whatever a failed scan may have left, so an unbound entry is all zeros.
        pad.code = 0;
    }
    return pad;
}

void apply_entry(int player, std::string_view key, std::string_view value) {
    if (starts_with(key, "key.")) {
        // A name outside the table gives a negative index and the line is ignored. A value that is
        // not a number becomes 0 through atoi, which unbinds the key.
        const int b = binds::index_of(key.substr(4), kGenKeyName);
        if (b >= 0) s_key[player][b] = std::atoi(std::string(value).c_str());
    } else if (starts_with(key, "pad.")) {
        const int b = binds::index_of(key.substr(4), kGenKeyName);
        if (b >= 0) s_pad[player][b] = parse_pad(value);
    }
}

// The player a header selects, 0-based; -1 for any other section.
int header_player(std::string_view name) {
    for (int p = 0; p < kPlayers; ++p) {
        // Players count from 0 in the code and from 1 in the file: "input.p1" is player 0. The
        // whole name must match.
        if (name == "input.p" + std::to_string(p + 1)) return p;
    }
    return -1;
}

void gen_load_ini(std::string_view text) {
    // Entries before the first header belong to no player and are skipped.
    int player = -1;
    for (std::string_view piece : binds::line_pieces(text, 512)) {
        const std::string_view line = binds::strip(piece, binds::kBlanks, kTrimmed);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A foreign section sets the player to -1, so its entries cannot leak into the player
            // before it. A header without a closing bracket leaves the current player selected.
            if (close != std::string_view::npos) player = header_player(line.substr(1, close - 1));
            continue;
        }
        const size_t eq = line.find('=');
        if (player < 0 || eq == std::string_view::npos) continue;
        apply_entry(player, binds::strip(line.substr(0, eq), kTrimmed, kTrimmed),
                    binds::strip(line.substr(eq + 1), kTrimmed, kTrimmed));
    }
}

void load(const std::string& path) {
    // Defaults go in first for all players, so a missing file, section or line simply leaves them
    // standing. This also discards unsaved state from an earlier load.
    for (int p = 0; p < kPlayers; ++p) default_player(p);
    std::string text;
    if (binds::read_existing(path, text) == binds::Existing::kRead) gen_load_ini(text);
    s_init = true;
}

void ensure_loaded(const char* path) {
    if (!s_init) load(path_or_default(path));
}

// The inverse of parse_pad: kind 2, code 1, direction -1 becomes "axis:1:-" and reads back the
// same. Kinds other than 1 and 2 are written as "none".
std::string pad_field(const Pad& pad) {
    std::string field;
    if (pad.kind == 1) {
        kelvarune::appendf(field, "button:%d", pad.code);
    } else if (pad.kind == 2) {
        kelvarune::appendf(field, "axis:%d:%c", pad.code, pad.direction < 0 ? '-' : '+');
    } else {
        field = "none";
    }
    return field;
}

struct PlayerLine {
    std::string prefix;  // how the old line is known: "key.Up", "pad.Mode" ...
    std::string text;
};

// Keys first, then pads, each in button order.
std::vector<PlayerLine> player_lines(int player) {
    std::vector<PlayerLine> lines;
    for (int b = 0; b < kButtons; ++b) {
        std::string text;
        kelvarune::appendf(text, "key.%s = %d", kGenKeyName[b], s_key[player][b]);
        lines.push_back({std::string("key.") + kGenKeyName[b], text});
    }
    for (int b = 0; b < kButtons; ++b) {
        lines.push_back({std::string("pad.") + kGenKeyName[b],
                         std::string("pad.") + kGenKeyName[b] + " = " + pad_field(s_pad[player][b])});
    }
    return lines;
}

std::string_view past_blanks(std::string_view line) { return binds::strip(line, binds::kBlanks, ""); }
bool is_header(const std::string& line) { return starts_with(past_blanks(line), "["); }
bool is_blank(const std::string& line) { return past_blanks(line).empty(); }

// The player's lines replace their old ones where the section has them; the others go after
// the section's last non-blank line.
void gen_write_player(const std::string& path, int player) {
    std::string text;
    // An untouchable file is left alone, though the change stays in memory.
    if (binds::read_existing(path, text) == binds::Existing::kUntouchable) return;
    std::vector<std::string> lines = binds::text_lines(text);
    // Carriage returns are dropped from foreign lines too, so that a last line holding only one
    // counts as empty in the test below.
    for (std::string& line : lines) {
        while (!line.empty() && line.back() == '\r') line.pop_back();
    }
    const std::string header = "[input.p" + std::to_string(player + 1) + "]";
    // Only the start of the line is compared, so text after the closing bracket does not hide the
    // section. The bracket in the pattern keeps a longer name from matching.
    const auto head = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return starts_with(past_blanks(l), header); });
    const std::vector<PlayerLine> fresh = player_lines(player);
    if (head == lines.end()) {
        // One empty line separates the new section from what precedes it, unless the file is empty
        // or already ends with such a line.
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.push_back(header);
        for (const PlayerLine& l : fresh) lines.push_back(l.text);
        binds::write_replacing(path, binds::joined_lines(lines));
        return;
    }
    const size_t body = static_cast<size_t>(head - lines.begin()) + 1;
    // The section runs from body up to, but not including, end, which is the next header or the
    // end of the file. Positions are kept as indexes because insert invalidates iterators.
    size_t end = static_cast<size_t>(std::find_if(lines.begin() + body, lines.end(), is_header) - lines.begin());
    for (const PlayerLine& l : fresh) {
        const auto first = lines.begin() + body;
        const auto hit = std::find_if(first, lines.begin() + end,
                                      [&](const std::string& s) { return binds::sets_key(s, l.prefix); });
        if (hit != lines.begin() + end) {
            *hit = l.text;
            continue;
        }
        // Steps back over trailing blank lines. With body 4, a blank line at 5 and the next header
        // at 6, the new line goes in at 5 and the blank still separates the sections.
        size_t at = end;
        while (at > body && is_blank(lines[at - 1])) --at;
        lines.insert(lines.begin() + at, l.text);
        // The section has grown by one line; without this the next search would miss its last
        // line.
        ++end;
    }
    binds::write_replacing(path, binds::joined_lines(lines));
}

void change(const char* path, int player) { gen_write_player(path_or_default(path), player); }

}  // namespace

void lks_genesis_binds_init(const char* path) { load(path_or_default(path)); }

int32_t lks_genesis_binds_get_key(const char* path, int player, int button) {
    ensure_loaded(path);
    return valid(player, button) ? s_key[player][button] : 0;
}

int32_t lks_genesis_binds_get_pad(const char* path, int player, int button, int32_t* kind, int32_t* code,
                                  int32_t* direction) {
    ensure_loaded(path);
    // Out-of-range numbers read as unbound. Direction 0 is returned for buttons and unbound
    // entries alike, so only kind tells them apart.
    const Pad pad = valid(player, button) ? s_pad[player][button] : Pad{};
    if (kind) *kind = pad.kind;
    if (code) *code = pad.code;
    if (direction) *direction = pad.direction;
    return pad.direction;
}

void lks_genesis_binds_set_key(const char* path, int player, int button, int32_t code) {
    ensure_loaded(path);
    if (!valid(player, button)) return;
    // Any code is stored, and other buttons holding the same key keep it.
    s_key[player][button] = code;
    change(path, player);
}

void lks_genesis_binds_set_pad(const char* path, int player, int button, int32_t kind, int32_t code,
                               int32_t direction) {
    ensure_loaded(path);
    if (!valid(player, button)) return;
    // Only an axis keeps a direction, reduced to its sign: -5 becomes -1 and 0 becomes +1. Other
    // kinds get 0.
    s_pad[player][button] = {kind, code, kind == 2 ? (direction < 0 ? -1 : 1) : 0};
    change(path, player);
}

void lks_genesis_binds_reset(const char* path, int player) {
    // The load matters even though this player is overwritten: it marks the tables as loaded and
    // fills in the other players.
    ensure_loaded(path);
    if (static_cast<unsigned>(player) >= kPlayers) return;
    default_player(player);
    change(path, player);
}
