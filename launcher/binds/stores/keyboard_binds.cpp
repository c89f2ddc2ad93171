/*
 * Keeps two rows of key codes in memory and moves them to and from an ini file. Loading carries
 * the current section's player from line to line and overwrites the codes that the file names;
 * saving rebuilds the whole text from memory. Row access goes through row_of, so loading, saving,
 * editing and polling agree on which half of the array belongs to which player. The codes and the
 * file path are plain globals without a lock. The path is settled by init, or by the first save if
 * that comes earlier.
 */
#include "launcher/binds/stores/keyboard_binds.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "base/text_format.h"
#include "base/text_parse.h"
#include "launcher/binds/ini/ini_text.h"
#include "launcher/binds/ini/key_names.h"

namespace {

namespace binds = kelvarune::binds;

constexpr int kButtons = 16;
constexpr binds::KeyNames kNames = binds::KeyNames::kKeyboard;
constexpr int kKeyStateSize = 512;  // SDL's scancodes; mouse codes lie beyond
// With the 12 characters of "keybinds.ini" and the closing null, a folder of 498 gives 511 bytes.
constexpr size_t kMaxFolder = 498;  // the folder and the file name fit a 512-byte path

struct Button {
    const char* name;
    int index;  // position in a player's row of codes
};

// Each entry's place in the table must equal its `index`: names are looked up by place, codes by
// `index`.
constexpr Button s_buttons[kButtons] = {
    {"a", 0},  {"b", 1},    {"x", 2},     {"y", 3},      {"l", 4},   {"r", 5},   {"start", 6}, {"select", 7},
    {"up", 8}, {"down", 9}, {"left", 10}, {"right", 11}, {"l2", 12}, {"r2", 13}, {"l3", 14},   {"r3", 15},
};

struct Binds {
    int32_t codes[2 * kButtons];  // player 1's row, then player 2's
};

// In the order of s_buttons; the two zeros leave l3 and r3 unbound.
constexpr int32_t kDefaultRow[kButtons] = {
    SDL_SCANCODE_X,
    SDL_SCANCODE_Z,
    SDL_SCANCODE_S,
    SDL_SCANCODE_A,
    SDL_SCANCODE_C,
    SDL_SCANCODE_V,
    SDL_SCANCODE_RETURN,
    SDL_SCANCODE_RSHIFT,
    SDL_SCANCODE_UP,
    SDL_SCANCODE_DOWN,
    SDL_SCANCODE_LEFT,
    SDL_SCANCODE_RIGHT,
    SDL_SCANCODE_Q,
    SDL_SCANCODE_E,
    0,
    0,
};

constexpr Binds make_defaults() {
    Binds b{};
    for (int i = 0; i < 2 * kButtons; ++i) b.codes[i] = kDefaultRow[i % kButtons];
    return b;
}

// Both players start on the same keys.
constexpr Binds s_default_binds = make_defaults();
// Filled before any call is made, so an init that finds no file has defaults to write out.
Binds s_binds = s_default_binds;
std::string s_ini_path;

// The button of each bit of the report, bit 0 first: the SNES pad's order read backwards.
constexpr int kReportButtons[] = {5, 4, 2, 0, 11, 10, 9, 8, 6, 7, 3, 1};

constexpr char kHeader[] =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

bool valid_index(int index) { return static_cast<unsigned>(index) < kButtons; }

// A template so that the constant defaults yield a read-only row and s_binds a writable one.
template <class B>
auto row_of(B& binds, int player) {
    return binds.codes + (player == 2 ? kButtons : 0);
}

// The player a section line selects: 1 or 2, exactly as written; 0 for any other section.
int section_player(std::string_view line) {
    const std::string_view name = binds::section_name(line);
    return name == "player1" ? 1 : name == "player2" ? 2 : 0;
}

// `player` is carried between calls: a section line sets it, and entries are dropped while it is
// 0. Keys are lower-cased before the comparison, values keep their case, and the last of several
// lines for one button wins.
void apply_line(const std::string& line, int& player) {
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    if (line[0] == '[') {
        player = section_player(line);
        return;
    }
    std::string_view raw_key, raw_value;
    if (player == 0 || !binds::split_entry(line, &raw_key, &raw_value)) return;
    const std::string key = kelvarune::lower_ascii(kelvarune::trim(raw_key));
    const std::string value = kelvarune::trim(raw_value);
    for (const Button& b : s_buttons) {
        if (key == b.name) row_of(s_binds, player)[b.index] = binds::code_from_key_name(value, kNames);
    }
}

void apply_file(std::string_view text) {
    // Entries above the first section header belong to nobody and are skipped.
    int player = 0;
    for (std::string_view line : binds::line_pieces(text)) apply_line(kelvarune::trim(line), player);
}

// Pads names to seven columns so that the equals signs line up; apply_line trims the padding off
// again.
std::string file_text() {
    std::string out = kHeader;
    for (int player = 1; player <= 2; ++player) {
        kelvarune::appendf(out, "[player%d]\n", player);
        for (const Button& b : s_buttons)
            kelvarune::appendf(out, "%-7s = %s\n", b.name, binds::key_name_of_code(row_of(s_binds, player)[b.index], kNames));
        out += '\n';
    }
    return out;
}

// Beside the hint's file when it names a folder that leaves room for the name.
std::string path_beside(const char* hint) {
    // A string_view must not be built from null, so a null hint becomes empty text. "games/a.rom"
    // gives "games/keybinds.ini".
    const std::string_view h = hint ? hint : "";
    const size_t sep = h.find_last_of("/\\");
    if (sep == std::string_view::npos || sep + 1 > kMaxFolder) return "keybinds.ini";
    return std::string(h.substr(0, sep + 1)) + "keybinds.ini";
}

}  // namespace

void larkspan_keybinds_init(const char* path_hint) {
    // Set before the file is looked at, because the save for a missing file writes to this path.
    s_ini_path = path_beside(path_hint);
    std::string text;
    switch (binds::read_existing(s_ini_path, text)) {
        case binds::Existing::kMissing:
            larkspan_keybinds_save();
            return;
        // Neither loaded nor rewritten; the codes held stay in force.
        case binds::Existing::kUntouchable:
            return;
        case binds::Existing::kRead:
            break;
    }
    apply_file(text);
    std::printf("[Keybinds] Loaded %s\n", s_ini_path.c_str());
}

void larkspan_keybinds_save(void) {
    if (s_ini_path.empty()) s_ini_path = "keybinds.ini";
    if (binds::write_replacing(s_ini_path, file_text()))
        std::printf("[Keybinds] Wrote %s\n", s_ini_path.c_str());
}

// Hands out the live array, so a write through the pointer changes the binds at once.
int32_t* larkspan_keybinds_get(void) { return s_binds.codes; }

int larkspan_keybinds_button_count(void) { return kButtons; }

const char* larkspan_keybinds_button_name(int index) { return valid_index(index) ? s_buttons[index].name : "?"; }

int32_t larkspan_keybinds_get_button(int player, int index) {
    return valid_index(index) ? row_of(s_binds, player)[index] : 0;
}

void larkspan_keybinds_set_button(int player, int index, int32_t code) {
    if (valid_index(index)) row_of(s_binds, player)[index] = code;
}

void larkspan_keybinds_reset_player(int player) {
    // Unlike a load, this replaces the full row, unbound buttons included.
    const int32_t* from = row_of(s_default_binds, player);
    std::copy(from, from + kButtons, row_of(s_binds, player));
}

uint32_t larkspan_keybinds_read_player(const uint8_t* key_state, int player) {
    if (!key_state) return 0;
    const int32_t* row = row_of(s_binds, player);
    uint32_t mask = 0;
    // Bit 0 tests button 5 (r) and bit 11 tests button 1 (b), so holding just those two gives
    // 0x801.
    for (int bit = 0; bit < static_cast<int>(std::size(kReportButtons)); ++bit) {
        const int32_t code = row[kReportButtons[bit]];
        // A mouse code lies past the key state: not held.
        if (code > 0 && code < kKeyStateSize && key_state[code]) mask |= 1u << bit;
    }
    return mask;
}
