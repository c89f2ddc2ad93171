/*
 * Reads, changes and saves the [Touch] section of config.ini, and applies the game's touch policy
 * to the hub. A saved pad choice outranks the game's default, so ini_scan_section has to run
 * before configure_touch; pad_visibility_saved carries that decision between them. touch_controls
 * must already be set for the scan, because a saved visible pad counts only with the feature on.
 * Saving copies the other sections to a temporary file and then replaces the original.
 */
#include "host/input/touch_settings.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "base/file_replace.h"
#include "host/input/ini_lines.h"
#include "host/touch/touch_hub.h"

namespace kelvarune::input {

namespace {

constexpr uint32_t kHostTapMs = 350;
constexpr uint32_t kGameLongPressMs = 450;
constexpr uint32_t kHostLongPressMs = 650;

std::string config_path(const std::string& dir) { return dir + "/config.ini"; }

// The value up to a trailing comment, without the blanks before it.
std::string_view strip_comment(std::string_view v) {
    // Without a '#', find gives npos and substr keeps the whole value. "1  # on" becomes "1".
    v = v.substr(0, v.find('#'));
    const size_t last = v.find_last_not_of(" \t");
    return last == std::string_view::npos ? std::string_view{} : v.substr(0, last + 1);
}

float read_fraction(std::string_view v) {
    const double d = std::atof(std::string(v).c_str());
    const float f = static_cast<float>(d);
    // NaN is tested first because std::clamp would let it through. Text without a number reads as
    // 0, and 1.5 becomes 1.
    return std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
}

void read_touch_entry(TouchSettings& t, const IniEntry& e) {
    const std::string_view value = strip_comment(e.value);
    if (ini_equal_nocase(e.key, "pad_visible")) {
        t.pad_visible = t.touch_controls && std::atoi(std::string(value).c_str()) != 0;
        // Set for a stored 0 too: hidden is also a choice, and the default must not override it.
        t.pad_visibility_saved = true;
    } else if (ini_equal_nocase(e.key, "toggle_x")) {
        t.toggle_x = read_fraction(value);
        // One coordinate is enough to count as placed; the other keeps the value it already had.
        t.toggle_placed = true;
    } else if (ini_equal_nocase(e.key, "toggle_y")) {
        t.toggle_y = read_fraction(value);
        t.toggle_placed = true;
    }
}

// A header line naming the [Touch] section, in any case, as the reader takes it.
bool is_touch_header(std::string_view line) {
    // On a blank line find_first_not_of returns npos, which min turns into the line's length,
    // leaving an empty view.
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t")));
    if (line.empty() || line[0] != '[') return false;
    const size_t close = line.find(']');
    return close != std::string_view::npos && ini_equal_nocase(line.substr(1, close - 1), "Touch");
}

bool is_header(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '[';
}

// The lines a rewrite keeps. A file that exists but cannot be read must not be replaced by a
// file holding only the new section: false then.
bool kept_lines(const std::string& path, std::vector<std::string>& kept, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        // Only a file known to be absent counts as nothing to keep. If the existence check itself
        // fails, the file is treated as unreadable.
        if (!std::filesystem::exists(path, ec) && !ec) return true;
        if (error) *error = "host_input: cannot read " + path;
        return false;
    }
    std::string line;
    bool in_touch = false;
    while (std::getline(in, line)) {
        // Lines are stored without their carriage return, so a rewritten file has plain newlines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Each header switches the state, so every [Touch] section is dropped with its comments,
        // wherever it stands. Lines before the first header are kept.
        if (is_header(line)) in_touch = is_touch_header(line);
        if (!in_touch) kept.push_back(line);
    }
    // Reaching the end of the file does not set badbit, so this catches real read errors and not
    // the normal end of the loop.
    if (in.bad()) {
        if (error) *error = "host_input: cannot read " + path;
        return false;
    }
    while (!kept.empty() && kept.back().find_first_not_of(" \t") == std::string::npos) kept.pop_back();
    return true;
}

// Writes only what has been decided. An undecided pad leaves no entry, and the game's default
// still applies at the next start.
std::string touch_section_text(const TouchSettings& t) {
    std::ostringstream out;
    out << "[Touch]\n";
    if (t.pad_visibility_saved) out << "pad_visible = " << (t.pad_visible ? 1 : 0) << "\n";
    if (t.toggle_placed) out << "toggle_x = " << t.toggle_x << "\ntoggle_y = " << t.toggle_y << "\n";
    return out.str();
}

}  // namespace

bool touch_modes_on(const TouchSettings& t) {
    return t.touch_controls || t.game_touch_policy || t.mouse_touch_emulation;
}

void ini_scan_section(const std::string& path, TouchSettings& t) {
    read_ini_sections(path, {"Touch"}, [&](const IniEntry& e) { read_touch_entry(t, e); });
}

bool save_touch_config(const TouchSettings& t, std::string* error) {
    if (t.config_dir.empty()) return true;
    const std::string path = config_path(t.config_dir);
    std::vector<std::string> kept;
    if (!kept_lines(path, kept, error)) return false;
    const std::string tmp = path + ".tmp";
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
        if (error) *error = "host_input: cannot create " + tmp;
        return false;
    }
    for (const std::string& line : kept) out << line << "\n";
    if (!kept.empty()) out << "\n";
    out << touch_section_text(t);
    // Closing flushes the buffer, so a full disk shows up in the check below, before the existing
    // config is replaced.
    out.close();
    if (!out) {
        if (error) *error = "host_input: cannot write " + tmp;
        std::remove(tmp.c_str());
        return false;
    }
    return debug::replace_file_preserving(tmp, path, error);
}

void set_pad_visible(TouchSettings& t, FingerRecords& fingers, bool visible) {
    visible = visible && t.touch_controls;
    // Picking the value the default already had still goes on, since the choice has not been saved
    // yet.
    if (visible == t.pad_visible && t.pad_visibility_saved) return;
    t.pad_visible = visible;
    t.pad_visibility_saved = true;
    // Fingers resting on the pad let go of their buttons, which would otherwise stay pressed after
    // the pad is hidden.
    for (FingerRecord& f : fingers) {
        if (f.pad_touch) f.pad_buttons = 0;
    }
    std::string error;
    // A failed save is only logged; the new visibility stays in force for this run.
    if (!save_touch_config(t, &error)) {
        std::fprintf(stderr, "host_window: touch settings not saved: %s\n", error.c_str());
    }
    std::fprintf(stderr, "host_window: touch pad %s\n", visible ? "shown" : "hidden");
    std::fflush(stderr);
}

void configure_touch(TouchSettings& t, TouchHub& hub, bool game_touch_policy, uint32_t claims, int32_t pad_default,
                     bool mouse_touch_emulation, float px_per_mm, const std::array<int32_t, 4>& insets) {
    t.game_touch_policy = game_touch_policy;
    t.claims = claims;
    t.mouse_touch_emulation = mouse_touch_emulation;
    if (mouse_touch_emulation) {
        // The hint makes SDL report the mouse as touches, and the pad is made available to go with
        // them. Passing false later does not undo either.
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
        t.touch_controls = true;
    }
    if (!t.pad_visibility_saved) t.pad_visible = pad_default > 0 && t.touch_controls;
    // Without the game's policy the hub gets no claims, though t.claims keeps the value passed in.
    hub.set_claims(game_touch_policy ? claims : 0);
    // A game that claims long presses gets them after 450 ms; otherwise the host's own take 650
    // ms.
    const bool game_long_press = game_touch_policy && (claims & TouchHub::kClaimLongPress) != 0;
    hub.set_timing(kHostTapMs, game_long_press ? kGameLongPressMs : kHostLongPressMs);
    std::fprintf(stderr,
                 "host_window: touch policy=%s claims=0x%x pad=%s(%s) emulation=%s px_per_mm=%.2f "
                 "insets=%d,%d,%d,%d\n",
                 game_touch_policy ? "game" : "none", claims, t.pad_visible ? "visible" : "hidden",
                 t.pad_visibility_saved ? "saved" : "default", mouse_touch_emulation ? "on" : "off",
                 static_cast<double>(px_per_mm), insets[0], insets[1], insets[2], insets[3]);
    std::fflush(stderr);
}

}  // namespace kelvarune::input
