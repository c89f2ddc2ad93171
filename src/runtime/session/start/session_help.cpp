/*
 * Builds the whole help text as one string: the caller's usage line, then options, keys, files and
 * exit codes, each section appended to the same buffer through one two-column formatter. Option
 * texts, default keys and report names come from the tables and functions that define them, while
 * the fixed keys and exit codes are written out here and must be kept in step by hand.
 */
#include "runtime/session/start/session_help.h"

#include <SDL.h>

#include "host/input/hotkeys.h"
#include "host/input/input_config.h"
#include "runtime/session/reports/end_of_run_reports.h"
#include "runtime/session/start/session_files.h"

namespace kelvarune {

namespace {

constexpr int kUsageColumn = 30;

// The console's buttons in key-input order, as the key map lists them.
constexpr const char* kButtonNames[input::kButtonCount] = {"A",    "B",  "Select", "Start", "Right",
                                                           "Left", "Up", "Down",   "R",     "L"};

struct Entry {
    const char* name;
    const char* text;
};

constexpr Entry kFixedKeys[] = {
    {"Escape", "open the in-game menu; in it: arrows move, Return or Space selects, Escape goes back"},
    {"Shift+F1 .. Shift+F9", "save to state slot 1 .. 9"},
    {"F1 .. F9", "load state slot 1 .. 9"},
};

constexpr Entry kExitCodes[] = {
    {"0", "the run ended normally (a diagnostic replay played to its end)"},
    {"1", "start-up failed, the final battery save could not be written, or the debug server's run failed"},
    {"2", "a diagnostic replay could not start"},
    {"3", "a diagnostic replay diverged, or translated code left an interrupt handler that did not return"},
    {"4", "a diagnostic replay stopped early, or code with no translation ran 200,000,000 instructions in the "
          "interpreter within one frame"},
};

// Pads the left part to 30 characters and adds one space, so "F1 .. F9" (8 characters) gets 22 + 1
// spaces. A left part of 30 or more is not cut and still keeps that one space.
void line(std::string& out, std::string_view left, std::string_view right) {
    out += "  ";
    out += left;
    for (size_t n = left.size(); n < kUsageColumn; ++n) out += ' ';
    out += ' ';
    out += right;
    out += '\n';
}

void options(std::string& out, const std::vector<OptionHelp>& preboot) {
    out += "\nOptions:\n";
    line(out, "game.toml", "the per-game configuration file (a path; default game.toml in the working folder)");
    for (const OptionHelp& o : preboot) line(out, o.usage, o.text);
    for (const OptionHelp& o : cli_option_help()) line(out, o.usage, o.text);
}

void keys(std::string& out) {
    out += "\nKeys (change them in keybinds.ini or the launcher):\n";
    // The built-in defaults, so the help does not show a player's own changes.
    const input::InputConfig config = input::default_input_config();
    for (size_t i = 0; i < input::kButtonCount; ++i) {
        const char* key = SDL_GetScancodeName(static_cast<SDL_Scancode>(config.key_map[i]));
        // SDL gives an empty name for a scancode it has no name for, which is shown as "(none)".
        line(out, key && *key ? key : "(none)", kButtonNames[i]);
    }
    for (const input::HotkeyRow& row : input::kHotkeyTable) {
        // Hotkeys with no default key are left out.
        if (*row.default_text) line(out, row.default_text, row.name);
    }
    line(out, SDL_GetScancodeName(static_cast<SDL_Scancode>(config.assist_rewind_key)), "rewind, held");
    line(out, SDL_GetScancodeName(static_cast<SDL_Scancode>(config.assist_fast_key)), "fast-forward, held");
    for (const Entry& e : kFixedKeys) line(out, e.name, e.text);
}

void files(std::string& out) {
    // A placeholder run through the real naming functions, so the help follows any change to the
    // report names.
    const std::string tag = "<game>";
    out += "\nFiles:\n";
    line(out, "working folder", std::string(kSelfHealCacheFolder) + "/, " + coverage_report_name(tag) + ", " +
                                    miss_report_name(tag));
    line(out, "beside the program", "config.ini, keybinds.ini, rom.cfg, bios.cfg, mods/, diagnostics/replays/");
    line(out, "beside the ROM", "<rom>.sav, <rom>.state1 .. <rom>.state9, <rom>.suspend.state, <rom>.suspend.pending");
}

void exit_codes(std::string& out) {
    out += "\nExit codes:\n";
    for (const Entry& e : kExitCodes) line(out, e.name, e.text);
}

}  // namespace

std::string session_help(std::string_view usage_line, const std::vector<OptionHelp>& preboot_options) {
    std::string out(usage_line);
    out += '\n';
    options(out, preboot_options);
    keys(out);
    files(out);
    exit_codes(out);
    return out;
}

}  // namespace kelvarune
