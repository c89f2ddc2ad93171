/*
 * Holds the keys of four players, twelve camera keys and two zapper flags, and keeps them in step
 * with an ini file. A load starts from the defaults and then reads the file over them, or creates
 * the file if it is missing. The getters load on first use; later calls work on the values in
 * memory. A change is made in memory and then written key by key to the path of that call, not by
 * building the whole text again. The full text is built only for a new file.
 */
#include "launcher/binds/stores/nes_binds.h"

#include <SDL.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "base/text_format.h"
#include "base/text_parse.h"
#include "launcher/binds/ini/ini_kv_write.h"
#include "launcher/binds/ini/ini_text.h"
#include "launcher/binds/ini/key_names.h"

namespace {

namespace binds = kelvarune::binds;

constexpr int kPlayers = 4;
constexpr int kButtons = 8;
constexpr int kCameraKeys = 12;
constexpr binds::KeyNames kNames = binds::KeyNames::kKeyboard;

// The order sets the button numbers; the default rows and s_nes_binds follow it.
constexpr const char* kNesKbKeyName[kButtons] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// A new file lists a player's buttons in the order the game's own runner writes them.
constexpr int kRunnerOrder[kButtons] = {4, 5, 7, 6, 0, 1, 2, 3};

using Row = int32_t[kButtons];
constexpr Row kNesDefaultsP1 = {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,   SDL_SCANCODE_RIGHT,
                                SDL_SCANCODE_Z,  SDL_SCANCODE_X,    SDL_SCANCODE_RETURN, SDL_SCANCODE_BACKSLASH};
constexpr Row kNesDefaultsP2 = {SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A,         SDL_SCANCODE_D,
                                SDL_SCANCODE_K, SDL_SCANCODE_L, SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_RSHIFT};
// Code 0 is an unbound button, so players 3 and 4 start without keys.
constexpr Row kUnboundRow = {};
// Pointers to whole rows keep the length in the type, which std::begin and std::end need in
// default_player.
constexpr const Row* kDefaultRows[kPlayers] = {&kNesDefaultsP1, &kNesDefaultsP2, &kUnboundRow, &kUnboundRow};

// The position is the camera index that callers pass, and kNesCameraDefaults must keep the same
// order.
constexpr const char* kNesCameraKeyName[kCameraKeys] = {
    "look_up", "look_down",  "look_left",      "look_right",    "roll_left", "roll_right",
    "zoom_in", "zoom_out",   "sprite_smaller", "sprite_larger", "reset",     "toggle",
};
constexpr int32_t kNesCameraDefaults[kCameraKeys] = {
    SDL_SCANCODE_KP_8,    SDL_SCANCODE_KP_2,     SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_6,
    SDL_SCANCODE_KP_7,    SDL_SCANCODE_KP_9,     SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_KP_MINUS,
    SDL_SCANCODE_KP_1,    SDL_SCANCODE_KP_3,     SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_0,
};

constexpr char kFileTop[] =
    "# NES Controller Keybinds\n"
    "# Edit key names to customize. Use SDL key names.\n"
    "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
    "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
    "\n";

constexpr char kGamepadNotes[] =
    "# Gamepad bindings (SDL game-controller button names).\n"
    "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
    "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
    "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
    "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
    "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
    "\n";

// The game's own; the launcher writes them into a new file and never reads them.
constexpr char kGamepadSection[] =
    "a = a,b\n"
    "b = x,y\n"
    "select = back\n"
    "start = start\n"
    "up = dpup\n"
    "down = dpdown\n"
    "left = dpleft\n"
    "right = dpright\n"
    "deadzone = 16000\n"
    "analog = true\n"
    "\n";

int32_t s_nes_binds[kPlayers][kButtons];
int32_t s_nes_camera_binds[kCameraKeys];
// Marks the camera keys that the file names, so that load can add the others to it.
bool s_nes_camera_seen[kCameraKeys];
int32_t s_nes_zapper_mouse = 1;
int32_t s_nes_zapper_crosshair = 1;
bool s_nes_binds_init = false;

const char* truth(int32_t flag) { return flag ? "true" : "false"; }

// Players count from 0 in memory and from 1 in the file: player 0 is "player1".
std::string player_section(int player) {
    std::string name;
    kelvarune::appendf(name, "player%d", player + 1);
    return name;
}

void write_key(const std::string& path, const std::string& section, const char* key, int32_t code) {
    launcher_ini_kv_write(path.c_str(), section.c_str(), key, binds::key_name_of_code(code, kNames));
}

// Makes eight separate writes, one per button, from the codes held at that moment.
void write_player(const std::string& path, int player) {
    const std::string section = player_section(player);
    for (int b = 0; b < kButtons; ++b) write_key(path, section, kNesKbKeyName[b], s_nes_binds[player][b]);
}

// Memory only; `player` must already be checked, as it indexes both tables.
void default_player(int player) {
    std::copy(std::begin(*kDefaultRows[player]), std::end(*kDefaultRows[player]), s_nes_binds[player]);
}

void defaults() {
    s_nes_zapper_mouse = s_nes_zapper_crosshair = 1;
    for (int p = 0; p < kPlayers; ++p) default_player(p);
    std::copy(std::begin(kNesCameraDefaults), std::end(kNesCameraDefaults), s_nes_camera_binds);
    // Cleared for each load: a mark left from an earlier file would hide a key that this one
    // lacks.
    std::fill(std::begin(s_nes_camera_seen), std::end(s_nes_camera_seen), false);
}

// Reads the current values, so defaults() has to run first. Players 3 and 4 are left out, being
// unbound at that point.
std::string new_file_text() {
    std::string out = kFileTop;
    for (int p = 0; p < 2; ++p) {
        kelvarune::appendf(out, "[%s]\n", player_section(p).c_str());
        // Walks 4, 5, 7, 6 and so on, which puts a, b, select and start ahead of the directions.
        for (int b : kRunnerOrder)
            kelvarune::appendf(out, "%s = %s\n", kNesKbKeyName[b], binds::key_name_of_code(s_nes_binds[p][b], kNames));
        out += '\n';
    }
    kelvarune::appendf(out,
                       "[zapper]\n"
                       "# Mouse as the Zapper light gun (default on for Zapper games):\n"
                       "# left click = trigger, mouse position = aim.  Set false to disable.\n"
                       "mouse = %s\n"
                       "# Show a crosshair at the aim point (and hide the OS cursor).\n"
                       "crosshair = %s\n\n",
                       truth(s_nes_zapper_mouse), truth(s_nes_zapper_crosshair));
    out += "[camera]\n# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
    for (int i = 0; i < kCameraKeys; ++i)
        kelvarune::appendf(out, "%s = %s\n", kNesCameraKeyName[i],
                           binds::key_name_of_code(s_nes_camera_binds[i], kNames));
    out += '\n';
    out += kGamepadNotes;
    for (int pad = 1; pad <= 2; ++pad) kelvarune::appendf(out, "[gamepad%d]\n%s", pad, kGamepadSection);
    return out;
}

enum class Section { kNone, kPlayer, kZapper, kCamera };

// The section the reader is in; `player` has a meaning only for kPlayer.
struct Cursor {
    Section section = Section::kNone;
    int player = 0;
};

// The name is compared as written, so "[Zapper]" or "[ zapper ]" selects nothing.
Cursor section_of(std::string_view name) {
    constexpr const char* kPlayerNames[kPlayers] = {"player1", "player2", "player3", "player4"};
    const int player = binds::index_of(name, kPlayerNames);
    if (player >= 0) return {Section::kPlayer, player};
    if (name == "zapper") return {Section::kZapper, 0};
    if (name == "camera") return {Section::kCamera, 0};
    // Sections such as "[gamepad1]" end here. That matters because they also hold keys named "a"
    // or "up", which must not be taken for a player's keys.
    return {};
}

// "true", "1" or "yes" in any case, looking at no more than the first 15 characters.
bool flag_value(std::string_view value) {
    const std::string v = kelvarune::lower_ascii(std::string(value.substr(0, 15)));
    return v == "true" || v == "1" || v == "yes";
}

// `key` arrives trimmed and in lower case, `value` trimmed with its case kept. Unknown keys are
// ignored, and a repeated key takes its last value.
void apply_entry(const Cursor& at, const std::string& key, const std::string& value) {
    switch (at.section) {
        case Section::kPlayer: {
            const int b = binds::index_of(key, kNesKbKeyName);
            if (b >= 0) s_nes_binds[at.player][b] = binds::code_from_key_name(value, kNames);
            break;
        }
        case Section::kCamera: {
            const int i = binds::index_of(key, kNesCameraKeyName);
            if (i < 0) break;
            s_nes_camera_binds[i] = binds::code_from_key_name(value, kNames);
            // Marked whatever the value was, so a line the user wrote, even an odd one, is not
            // replaced by load.
            s_nes_camera_seen[i] = true;
            break;
        }
        case Section::kZapper:
            if (key == "mouse") s_nes_zapper_mouse = flag_value(value);
            if (key == "crosshair") s_nes_zapper_crosshair = flag_value(value);
            break;
        case Section::kNone:
            break;
    }
}

void nes_kb_load_ini(std::string_view text) {
    // Starts in no section, so entries above the first header are dropped.
    Cursor at;
    for (std::string_view piece : binds::line_pieces(text)) {
        const std::string line = kelvarune::trim(piece);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // Without a closing bracket the rest of the line is the name: "[camera" still selects
            // the camera section.
            const std::string_view name = std::string_view(line).substr(1);
            at = section_of(name.substr(0, name.find(']')));
            continue;
        }
        // Splits at the first equals sign, so "zoom_in = =" binds the key whose name is "=".
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // The pieces cut from this view point into `line`, which lives until the end of the pass.
        const std::string_view whole = line;
        apply_entry(at, kelvarune::lower_ascii(kelvarune::trim(whole.substr(0, eq))),
                    kelvarune::trim(whole.substr(eq + 1)));
    }
}

std::string path_of(const char* path) { return path && *path ? path : "keybinds.ini"; }

void load(const std::string& path) {
    // Must come before the read: whatever the file does not name keeps its default.
    defaults();
    std::string text;
    switch (binds::read_existing(path, text)) {
        case binds::Existing::kRead:
            nes_kb_load_ini(text);
            // Completes an older file: one that names only look_up gets the other eleven camera
            // keys written with their defaults.
            for (int i = 0; i < kCameraKeys; ++i) {
                if (!s_nes_camera_seen[i]) write_key(path, "camera", kNesCameraKeyName[i], s_nes_camera_binds[i]);
            }
            break;
        case binds::Existing::kMissing:
            binds::write_replacing(path, new_file_text());
            break;
        // The defaults are used and the file is left alone.
        case binds::Existing::kUntouchable:
            break;
    }
    // Set in all three cases, so a file that could not be read is not tried again on each call.
    s_nes_binds_init = true;
}

void ensure_loaded(const char* path) {
    // The path counts only on the first load; a later call with another path does not read that
    // file.
    if (!s_nes_binds_init) load(path_of(path));
}

bool valid(int player, int button) {
    return static_cast<unsigned>(player) < kPlayers && static_cast<unsigned>(button) < kButtons;
}

}  // namespace

// Loads even if that was done before, dropping the values held in favour of the defaults and the
// file.
void lks_nes_binds_init(const char* path) { load(path_of(path)); }

int32_t lks_nes_binds_get(const char* path, int player, int button) {
    ensure_loaded(path);
    return valid(player, button) ? s_nes_binds[player][button] : 0;
}

void lks_nes_binds_set(const char* path, int player, int button, int32_t code) {
    // Loading first matters: a load after the change would put the file's code back over the new
    // one.
    ensure_loaded(path);
    if (!valid(player, button)) return;
    s_nes_binds[player][button] = code;
    // Only this key is written, under the section of its player.
    write_key(path_of(path), player_section(player), kNesKbKeyName[button], code);
}

void lks_nes_binds_reset(const char* path, int player) {
    ensure_loaded(path);
    // Checked before default_player, which indexes its tables without a test.
    if (static_cast<unsigned>(player) >= kPlayers) return;
    default_player(player);
    write_player(path_of(path), player);
}

void lks_nes_zapper_get(const char* path, int32_t* mouse, int32_t* crosshair) {
    ensure_loaded(path);
    // Either output may be null.
    if (mouse) *mouse = s_nes_zapper_mouse;
    if (crosshair) *crosshair = s_nes_zapper_crosshair;
}

void lks_nes_zapper_set(const char* path, int32_t mouse, int32_t crosshair) {
    // Any non-zero number becomes 1, so the flags read back as 0 or 1 and are written as "true" or
    // "false".
    s_nes_zapper_mouse = mouse != 0;
    s_nes_zapper_crosshair = crosshair != 0;
    const std::string p = path_of(path);
    launcher_ini_kv_write(p.c_str(), "zapper", "mouse", truth(s_nes_zapper_mouse));
    launcher_ini_kv_write(p.c_str(), "zapper", "crosshair", truth(s_nes_zapper_crosshair));
}

int32_t lks_nes_camera_bind_get(const char* path, int index) {
    ensure_loaded(path);
    return static_cast<unsigned>(index) < kCameraKeys ? s_nes_camera_binds[index] : 0;
}

void lks_nes_camera_bind_set(const char* path, int index, int32_t code) {
    ensure_loaded(path);
    // The unsigned cast also turns away negative indexes.
    if (static_cast<unsigned>(index) >= kCameraKeys) return;
    s_nes_camera_binds[index] = code;
    write_key(path_of(path), "camera", kNesCameraKeyName[index], code);
}

void lks_nes_camera_bind_reset(const char* path) {
    ensure_loaded(path);
    const std::string p = path_of(path);
    // Memory and file are brought back together, one key at a time; players and zapper flags are
    // not touched.
    for (int i = 0; i < kCameraKeys; ++i) {
        s_nes_camera_binds[i] = kNesCameraDefaults[i];
        write_key(p, "camera", kNesCameraKeyName[i], s_nes_camera_binds[i]);
    }
}
