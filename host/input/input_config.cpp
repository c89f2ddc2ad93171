/*
 * Builds the input configuration from built-in defaults and then overlays two settings files.
 * read_ini_sections delivers entries one at a time, and the read_ functions find the target field
 * by comparing the key with a table, ignoring case. Unknown keys are ignored, and a repeated key
 * takes its last value.
 */
#include "host/input/input_config.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <climits>

#include "host/input/ini_lines.h"

namespace kelvarune::input {

namespace {

// Shares its index with kDefaultKeyMap and InputConfig::key_map, so the three orders must change
// together.
constexpr std::array<const char*, kButtonCount> kButtonKeys{"a",     "b",    "select", "start", "right",
                                                            "left",  "up",   "down",   "r",     "l"};
constexpr std::array<int32_t, kButtonCount> kDefaultKeyMap{
    SDL_SCANCODE_X,    SDL_SCANCODE_Z,  SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RETURN, SDL_SCANCODE_RIGHT,
    SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN,   SDL_SCANCODE_V,      SDL_SCANCODE_C};

// Names must be lower case, because the lookup lowers the input before comparing.
struct Alias {
    const char* name;
    SDL_Scancode code;
};

constexpr Alias kAliases[] = {
    {"tab", SDL_SCANCODE_TAB},          {"esc", SDL_SCANCODE_ESCAPE},       {"escape", SDL_SCANCODE_ESCAPE},
    {"lalt", SDL_SCANCODE_LALT},        {"ralt", SDL_SCANCODE_RALT},        {"enter", SDL_SCANCODE_RETURN},
    {"return", SDL_SCANCODE_RETURN},    {"space", SDL_SCANCODE_SPACE},      {"lctrl", SDL_SCANCODE_LCTRL},
    {"rctrl", SDL_SCANCODE_RCTRL},      {"lshift", SDL_SCANCODE_LSHIFT},    {"rshift", SDL_SCANCODE_RSHIFT},
    {"backslash", SDL_SCANCODE_BACKSLASH}, {"backspace", SDL_SCANCODE_BACKSPACE},
};

// The [Launcher] integers, each stored through its own rule.
struct LauncherKey {
    const char* name;
    void (*store)(InputConfig& c, int32_t v);
};

// Text without digits reads as 0, so it turns assist_tools off and gives a multiplier of 2, the
// lower bound, not the default.
constexpr LauncherKey kLauncherKeys[] = {
    {"assist_tools", [](InputConfig& c, int32_t v) { c.assist_tools = v != 0; }},
    {"assist_fast_forward_multiplier",
     [](InputConfig& c, int32_t v) { c.fast_forward_multiplier = std::clamp(v, 2, 10); }},
    {"assist_rewind_key", [](InputConfig& c, int32_t v) { c.assist_rewind_key = v; }},
    {"assist_fast_key", [](InputConfig& c, int32_t v) { c.assist_fast_key = v; }},
    {"assist_rewind_pad", [](InputConfig& c, int32_t v) { c.assist_rewind_pad = v; }},
    {"assist_fast_pad", [](InputConfig& c, int32_t v) { c.assist_fast_pad = v; }},
};

void read_player1(InputConfig& c, const IniEntry& e) {
    for (size_t i = 0; i < kButtonCount; ++i) {
        // A value that names no key stores 0, which unbinds the button instead of leaving its
        // default.
        if (ini_equal_nocase(e.key, kButtonKeys[i])) c.key_map[i] = scancode_from_bind_name(e.value);
    }
}

void read_keymap(InputConfig& c, const IniEntry& e) {
    // parse_hotkey needs a terminated string, which a view into the line is not.
    const std::string value(e.value);
    for (size_t i = 0; i < kHotkeyCount; ++i) {
        if (ini_equal_nocase(e.key, kHotkeyTable[i].name)) c.hotkeys[i] = parse_hotkey(value.c_str());
    }
}

void read_launcher(InputConfig& c, const IniEntry& e) {
    for (const LauncherKey& k : kLauncherKeys) {
        if (ini_equal_nocase(e.key, k.name)) k.store(c, read_decimal(e.value));
    }
}

}  // namespace

InputConfig default_input_config() {
    InputConfig c;
    c.key_map = kDefaultKeyMap;
    // Resolves key names at the time of the call, so SDL video must already be up.
    c.hotkeys = default_hotkeys();
    return c;
}

int32_t scancode_from_bind_name(std::string_view value) {
    if (value.empty()) return 0;
    const std::string name(value);
    // SDL's own names win; aliases serve text it does not know, such as "lshift" for its "Left
    // Shift".
    const SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
    if (code != SDL_SCANCODE_UNKNOWN) return code;
    std::string lower = name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const Alias& a : kAliases) {
        if (lower == a.name) return a.code;
    }
    return 0;
}

int32_t read_decimal(std::string_view text) {
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos) return 0;
    bool negative = false;
    // Steps past either sign, but sets negative for '-' alone.
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Saturates at 2147483648 so that long digit runs cannot overflow. That is one above
        // INT32_MAX, which keeps -2147483648 reachable; the final clamp brings a positive value
        // down to 2147483647.
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
    }
    return static_cast<int32_t>(std::clamp<int64_t>(negative ? -v : v, INT32_MIN, INT32_MAX));
}

void load_input_config(InputConfig& c, const std::string& directory, bool assist_tools_default,
                       int fast_forward_default) {
    // Both launcher defaults are set before reading, so they replace what the config held even
    // when the files are missing, and [Launcher] entries can override them.
    c.assist_tools = assist_tools_default;
    c.fast_forward_multiplier = std::clamp(fast_forward_default, 2, 10);
    read_ini_sections(directory + "/keybinds.ini", {"player1"}, [&](const IniEntry& e) { read_player1(c, e); });
    read_ini_sections(directory + "/config.ini", {"KeyMap", "Launcher"}, [&](const IniEntry& e) {
        if (ini_equal_nocase(e.section, "KeyMap")) {
            read_keymap(c, e);
        } else {
            // Just two sections were requested, so what is not KeyMap is Launcher.
            read_launcher(c, e);
        }
    });
}

}  // namespace kelvarune::input
