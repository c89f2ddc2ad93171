/*
 * Loads and stores the host shortcuts of config.ini's [KeyMap] section and keeps their labels in
 * step. Loading puts the defaults in the labels, then lets the file's lines overwrite them;
 * storing builds the value text, hands it to the in-place ini writer and updates one label. A
 * shortcut is known by its position, which kHotkeyKey, kHotkeyDef and the label rows share.
 */
#include "launcher/binds/hotkey_table.h"

#include <SDL.h>

#include <string>
#include <string_view>

#include "launcher/binds/bind_paths.h"
#include "launcher/binds/ini/ini_kv_write.h"
#include "launcher/binds/ini/ini_text.h"
#include "launcher/launcher_text.h"

namespace {

using kelvarune::binds::equal_nocase;
using kelvarune::binds::kBlanks;
using kelvarune::binds::section_name;
using kelvarune::binds::split_entry;
using kelvarune::binds::strip;
using LabelRow = char[kLauncherLabelSize];

constexpr size_t kMaxValue = 63;
constexpr char kUnbound[] = "(unbound)";

// The mask covers the left and the right key, so one bit shared with the held modifiers is enough.
struct ModPrefix {
    int mask;
    const char* text;
};

// Always in this order, whichever key of a pair is held.
constexpr ModPrefix kPrefixes[] = {{KMOD_CTRL, "Ctrl+"}, {KMOD_ALT, "Alt+"}, {KMOD_SHIFT, "Shift+"}};

const char* config_or_default(const char* path) { return path && *path ? path : "config.ini"; }

void set_label(char* row, std::string_view text) { launcher_text_set(row, kLauncherLabelSize, std::string(text).c_str()); }

int hotkey_index(std::string_view key) {
    for (int i = 0; i < kLauncherHotkeyCount; ++i) {
        if (equal_nocase(key, kHotkeyKey[i])) return i;
    }
    return -1;
}

// An entry left empty counts as cleared, not as missing, so it hides the default.
std::string_view shown_value(std::string_view value) {
    if (value.empty() || equal_nocase(value, "None") || equal_nocase(value, kUnbound)) return kUnbound;
    return value;
}

// `in_keymap` carries the current section from line to line. A repeated key overwrites its label,
// so its last line shows.
void read_keymap_line(std::string_view line, bool& in_keymap, LabelRow* labels) {
    line = strip(line, kBlanks, " \t\r");
    if (line.empty() || line.front() == '#') return;
    if (line.front() == '[') {
        in_keymap = equal_nocase(section_name(line), "KeyMap");
        return;
    }
    std::string_view key, value;
    if (!in_keymap || !split_entry(line, &key, &value)) return;
    const int index = hotkey_index(strip(key, "", kBlanks));
    // The comment is cut first and the blanks before it next: "Ctrl+R # restart" becomes "Ctrl+R".
    value = strip(value.substr(0, value.find('#')), kBlanks, kBlanks);
    if (index >= 0) set_label(labels[index], shown_value(value));
}

// Left Ctrl and right Shift with SDLK_r give "Ctrl+Shift+R". A key SDL has no name for gives an
// empty text, which is stored as "None".
std::string hotkey_text(int32_t key_code, int modifiers) {
    const char* name = key_code ? SDL_GetKeyName(key_code) : nullptr;
    if (!name || !*name) return {};
    std::string text;
    for (const ModPrefix& p : kPrefixes) {
        if (modifiers & p.mask) text += p.text;
    }
    text += name;
    if (text.size() > kMaxValue) text.resize(kMaxValue);
    return text;
}

}  // namespace

void launcher_hotkey_labels_load(const char* config_path, LabelRow* labels) {
    for (int i = 0; i < kLauncherHotkeyCount; ++i) set_label(labels[i], kHotkeyDef[i]);
    std::string text;
    // A missing or unreadable file leaves the defaults showing.
    if (kelvarune::binds::read_existing(config_or_default(config_path), text) != kelvarune::binds::Existing::kRead) {
        return;
    }
    bool in_keymap = false;
    for (std::string_view line : kelvarune::binds::split_lines(text)) read_keymap_line(line, in_keymap, labels);
}

void launcher_hotkey_write(const char* config_path, int index, int32_t key_code, int modifiers, LabelRow* labels) {
    if (index < 0 || index >= kLauncherHotkeyCount) return;
    const std::string text = hotkey_text(key_code, modifiers);
    launcher_ini_kv_write(config_or_default(config_path), "KeyMap", kHotkeyKey[index],
                          text.empty() ? "None" : text.c_str());
    if (labels) set_label(labels[index], text.empty() ? kUnbound : text);
}

void launcher_binds_set_hotkey(LauncherModel* model, int index, int32_t key_code, int modifiers) {
    if (model) launcher_hotkey_write(g_launcher_config_path.c_str(), index, key_code, modifiers, model->hotkey_labels);
}
