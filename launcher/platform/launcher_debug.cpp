/*
 * Drives the launcher from a script in the environment. Initialisation copies the script and cuts
 * it into commands; each step call then either counts down a wait or parses and runs the next
 * command. Input commands go through SDL's event queue, while view, player and capture commands
 * act directly on the model. The position in the script is shared by both step functions, so a
 * command that has to wait for a model is picked up by the later step that brings one.
 */
#include "launcher/platform/launcher_debug.h"

#include <SDL2/SDL.h>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_input.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kelvarune::launcher {
namespace {

struct VerbRow {
    const char* prefix;
    ScriptVerb verb;
    bool needs_model;
};

// Every prefix ends in its colon, so no entry can match the start of another and the order of rows
// is free. "quit" takes no argument and is handled apart.
constexpr VerbRow kVerbs[] = {
    {"view:", ScriptVerb::view, true},   {"player:", ScriptVerb::player, true}, {"capbtn:", ScriptVerb::capbtn, true},
    {"caphk:", ScriptVerb::caphk, true}, {"size:", ScriptVerb::size, false},    {"click:", ScriptVerb::click, false},
    {"key:", ScriptVerb::key, false},    {"text:", ScriptVerb::text, false},    {"wait:", ScriptVerb::wait, false},
    {"shot:", ScriptVerb::shot, false},
};

struct ViewRow {
    const char* name;
    int view;
};

constexpr ViewRow kViews[] = {
    {"dashboard", 0}, {"settings", 1},    {"controller", 2}, {"assist_tools", 5},
    {"credits", 6},   {"netplay_mode", 8}, {"netplay", 3},    {"lobby", 7},
};

constexpr size_t kTypedText = 255;

// An unknown name becomes -1, which run_on_model() later ignores; the command still uses up its
// step.
int view_number(const char* name) {
    for (const ViewRow& row : kViews) {
        if (std::strcmp(row.name, name) == 0) return row.view;
    }
    return -1;
}

void parse_argument(const char* arg, ScriptCommand& c) {
    switch (c.verb) {
    case ScriptVerb::view: c.text = arg; c.number = view_number(arg); break;
    // atoi gives 0 for text that is no number, so "player:9" selects 7 and "player:x" selects 0.
    case ScriptVerb::player: c.number = SDL_clamp(std::atoi(arg), 0, 7); break;
    case ScriptVerb::capbtn:
    case ScriptVerb::caphk:
    case ScriptVerb::wait: c.number = std::atoi(arg); break;
    // "size:1280x720" gives x 1280 and y 720; "size:0x720" is marked invalid and does nothing.
    case ScriptVerb::size: c.valid = std::sscanf(arg, "%dx%d", &c.x, &c.y) == 2 && c.x > 0 && c.y > 0; break;
    case ScriptVerb::click: {
        float x = 0.0f;
        float y = 0.0f;
        // Beyond any window (or not a number) the position cannot become an int.
        c.valid = std::sscanf(arg, "%f,%f", &x, &y) == 2 && std::fabs(x) < 1e9f && std::fabs(y) < 1e9f;
        if (c.valid) {
            // The fraction is cut off, not rounded: "click:12.9,40" lands on 12, 40.
            c.x = static_cast<int>(x);
            c.y = static_cast<int>(y);
        }
        break;
    }
    case ScriptVerb::text: c.text.assign(arg, strnlen(arg, kTypedText)); break;
    default: c.text = arg; break;
    }
}

}  // namespace

// strtok_r writes terminators into the script and the results point into it, so the buffer must
// outlive the commands. "view:settings; wait:30;;quit" yields three pieces: "view:settings",
// "wait:30" and "quit".
int split_script(char* script, const char** commands, int capacity) {
    int count = 0;
    char* rest = nullptr;
    for (char* piece = strtok_r(script, ";", &rest); piece; piece = strtok_r(nullptr, ";", &rest)) {
        while (*piece == ' ') ++piece;
        if (*piece && count < capacity) commands[count++] = piece;
    }
    return count;
}

ScriptCommand parse_script_command(const char* command) {
    ScriptCommand c;
    if (std::strcmp(command, "quit") == 0) {
        c.verb = ScriptVerb::quit;
        return c;
    }
    for (const VerbRow& row : kVerbs) {
        const size_t n = std::strlen(row.prefix);
        if (std::strncmp(command, row.prefix, n) != 0) continue;
        c.verb = row.verb;
        c.needs_model = row.needs_model;
        parse_argument(command + n, c);
        return c;
    }
    // No prefix fits: the verb stays unknown, and run() reports the command instead of stopping
    // the script.
    c.text = command;
    return c;
}

}  // namespace kelvarune::launcher

namespace {

using kelvarune::launcher::ScriptCommand;
using kelvarune::launcher::ScriptVerb;

bool g_active = false;
char g_script[kelvarune::launcher::kScriptBytes];
// These point into g_script, so both are refilled together and g_script must not change while a
// script runs.
const char* g_cmds[kelvarune::launcher::kScriptCommands];
int g_cmd_count = 0;
int g_cmd_index = 0;
int g_wait_frames = 0;

Uint32 window_id(const LauncherPlatform* platform) {
    return platform && platform->window ? SDL_GetWindowID(platform->window) : 0;
}

void push_button(Uint32 type, Uint8 state, Uint32 window, int x, int y) {
    SDL_Event e{};
    e.button.type = type;
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = state;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

// The motion event is queued ahead of the press and release, so a screen that tracks the pointer
// from events knows the position before the button arrives.
void click(const LauncherPlatform* platform, int x, int y) {
    const Uint32 window = window_id(platform);
    if (platform && platform->window) SDL_WarpMouseInWindow(platform->window, x, y);
    SDL_Event motion{};
    motion.motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = window;
    motion.motion.x = x;
    motion.motion.y = y;
    SDL_PushEvent(&motion);
    push_button(SDL_MOUSEBUTTONDOWN, SDL_PRESSED, window, x, y);
    push_button(SDL_MOUSEBUTTONUP, SDL_RELEASED, window, x, y);
}

// Press and release are queued together, so both may be handled in the same frame. A name SDL does
// not know is logged and skipped.
void key(const std::string& name) {
    const SDL_Keycode code = name == "escape" ? SDLK_ESCAPE : SDL_GetKeyFromName(name.c_str());
    if (code == SDLK_UNKNOWN) {
        std::fprintf(stderr, "[dbg] unknown key: %s\n", name.c_str());
        return;
    }
    SDL_Event e{};
    e.key.keysym.sym = code;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(code);
    e.key.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    e.key.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

void type_text(const std::string& text) {
    SDL_Event e{};
    e.text.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text.c_str(), sizeof e.text.text);
    SDL_PushEvent(&e);
}

void resize(LauncherPlatform* platform, int w, int h) {
    if (!platform || !platform->window) return;
    SDL_SetWindowSize(platform->window, w, h);
    launcher_platform_refresh_metrics(platform);
}

// Must equal the "netplay" row of kViews, or the reset in run_on_model() would apply to another
// view.
constexpr int kNetplayView = 3;

void run_on_model(LauncherModel& m, const ScriptCommand& c) {
    switch (c.verb) {
    case ScriptVerb::view:
        if (c.number < 0) return;
        if (c.number == kNetplayView) m.list_requested = 0;
        launcher_model_set_view(&m, c.number);
        return;
    case ScriptVerb::player: m.config_player = c.number; return;
    case ScriptVerb::capbtn: launcher_model_begin_capture(&m, c.number); return;
    case ScriptVerb::caphk: launcher_model_begin_hk_capture(&m, c.number); return;
    default: return;
    }
}

// True only for "quit". Model commands reach here only with a model.
bool run(LauncherPlatform* platform, LauncherModel* model, const ScriptCommand& c, const char* text) {
    if (!c.valid) return false;
    switch (c.verb) {
    case ScriptVerb::size: resize(platform, c.x, c.y); break;
    case ScriptVerb::click: click(platform, c.x, c.y); break;
    case ScriptVerb::key: key(c.text); break;
    case ScriptVerb::text: type_text(c.text); break;
    // The count begins with the next step call: after "wait:3" three calls do nothing and the
    // fourth takes the next command. Zero or a negative number does not hold the script.
    case ScriptVerb::wait: g_wait_frames = c.number; break;
    case ScriptVerb::shot:
        // Without a platform the size is 0 x 0, which launcher_capture_png() turns down before
        // touching GL.
        launcher_capture_png(c.text.c_str(), platform ? platform->drawable_w : 0, platform ? platform->drawable_h : 0);
        break;
    case ScriptVerb::quit: return true;
    case ScriptVerb::unknown: std::fprintf(stderr, "[dbg] unknown command: %s\n", text); break;
    case ScriptVerb::view:
    case ScriptVerb::player:
    case ScriptVerb::capbtn:
    case ScriptVerb::caphk: run_on_model(*model, c); break;
    }
    return false;
}

// Runs at most one command per call and returns true when the script is over. A launch result that
// is already set stops the script where it stands.
bool step(LauncherPlatform* platform, LauncherModel* model) {
    if (!g_active || (model && model->launch_result != 0)) return false;
    // Checked before the end of the list, so a wait in last place is still served in full before
    // the launcher is asked to quit.
    if (g_wait_frames > 0) {
        --g_wait_frames;
        return false;
    }
    if (g_cmd_index >= g_cmd_count) return true;
    const char* next = g_cmds[g_cmd_index];
    const ScriptCommand command = kelvarune::launcher::parse_script_command(next);
    // Returning before the index moves keeps the command in place for a later call with a model.
    // This check is also what lets run() dereference the model for such commands.
    if (!model && command.needs_model) return false;
    ++g_cmd_index;
    return run(platform, model, command, next);
}

// The script's end asks the launcher to quit.
bool ended(bool done, LauncherModel* model) {
    // The non-zero result also makes step() return false from then on, so the end is reported
    // once. Without a model nothing is recorded and the return value alone tells the caller.
    if (done && model) model->launch_result = 2;
    return done;
}

}  // namespace

extern "C" void launcher_debug_init(void) {
    g_active = false;
    g_cmd_count = g_cmd_index = g_wait_frames = 0;
    const char* script = SDL_getenv("LNG_SCRIPT");
    if (!script || !*script) return;
    // Splitting writes into the text, so it works on a copy and leaves the environment alone. A
    // script longer than 2047 bytes is cut there.
    std::snprintf(g_script, sizeof g_script, "%s", script);
    g_cmd_count = kelvarune::launcher::split_script(g_script, g_cmds, kelvarune::launcher::kScriptCommands);
    // A script of separators only, such as " ; ;", counts as none; otherwise the first step would
    // find no command left and quit the launcher.
    g_active = g_cmd_count > 0;
    if (g_active) std::fprintf(stderr, "[dbg] script: %d commands\n", g_cmd_count);
}

// Stays true after the last command has run; only a new launcher_debug_init() can clear it.
extern "C" bool launcher_debug_active(void) { return g_active; }

extern "C" bool launcher_debug_step(LauncherPlatform* platform, LauncherModel* model) {
    return ended(step(platform, model), model);
}

extern "C" bool launcher_debug_step_pending(LauncherPlatform* platform) { return step(platform, nullptr); }
