// The SNES gamepad mapping of players 1 and 2 in config.ini [GamepadMap], and the pad profiles
// that remember a mapping, dead zone and name per pad in "Controller.<guid>". Every call reads
// config.ini anew and writes each change at once, key by key.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "launcher/binds/bind_paths.h"
#include "launcher/binds/bind_rows.h"
#include "launcher/binds/ini/ini_kv_write.h"
#include "launcher/binds/ini/ini_text.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_model_input.h"
#include "launcher/launcher_text.h"

namespace kelvarune::binds {
namespace {

// Treats a pad mapping as a list of twelve control names: a config.ini line is parsed into the
// list, one entry is replaced and the whole list is written back. The list keeps the file's order,
// and kSnesUiToGamepadConfig turns a row of the controller view into a list position. A pad's
// profile section holds the same comma-separated text, so saving and applying a profile copy it
// between that section and the player's map key. The per-frame call hands free pads to players 1
// and 2, applies the profile of a newly given pad and refreshes the shown names.
constexpr int kControls = 12;  // up, down, left, right, select, start, A, B, X, Y, L, R
// This and the next two limits count characters without a terminator; snes_profile_get takes a
// capacity that includes one, hence the + 1 where they are passed to it.
constexpr size_t kMaxEntry = 47;
constexpr size_t kMaxList = 767;
constexpr size_t kMaxName = 63;
constexpr int kDefaultDeadzone = 10;
constexpr int kPlayers = 2;
constexpr std::string_view kTrailing = "\t\r ";

using Mapping = std::array<std::string, kControls>;

// Positions follow the order noted at kControls. The letters cross: position 6, the SNES A, holds
// the pad's "B" and position 7, the SNES B, holds "A"; X and Y are swapped the same way.
constexpr const char* kSnesGamepadDefaultControls[kControls] = {
    "DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start", "B", "A", "Y", "X", "Lb", "Rb",
};

// The mapping position of each row of the controller view (up, down, left, right, A, B, X, Y,
// L, R, start, select).
constexpr int kSnesUiToGamepadConfig[kControls] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

// By SDL game-controller button number.
constexpr const char* kButtonControls[] = {"A",  "B",  "X",      "Y",        "Back",     "Guide",    "Start",    "L3",
                                           "R3", "Lb", "Rb",     "DpadUp",   "DpadDown", "DpadLeft", "DpadRight"};

// Pairs a control name as config.ini spells it with the text on screen. Names without a pair, such
// as "A" or "X", are shown as they are written.
struct Shown {
    const char* name;
    const char* label;
};

constexpr Shown kShown[] = {
    {"L1", "L1"},   {"Lb", "L1"},       {"R1", "R1"},        {"Rb", "R1"},
    {"L2", "L2"},   {"R2", "R2"},       {"L3", "L3"},        {"R3", "R3"},
    {"Back", "Back"}, {"Guide", "Guide"}, {"Start", "Start"},
    {"DpadUp", "D-Pad Up"}, {"DpadDown", "D-Pad Down"}, {"DpadLeft", "D-Pad Left"}, {"DpadRight", "D-Pad Right"},
};

const char* map_key(int index) { return index == 1 ? "ControlsP2" : "Controls"; }

std::string cut(std::string_view text, size_t max) { return std::string(text.substr(0, max)); }

// Lines as the reader sees them: leading blanks and trailing tabs, returns and spaces gone.
template <class Visit>
void each_line(Visit visit) {
    std::string text;
    // When the file cannot be read no line is visited, so callers keep what they started with: the
    // default mapping or an empty value.
    if (read_existing(config_file(), text) != Existing::kRead) return;
    // The lines are views into `text`, which dies with this call, so a visitor must copy whatever
    // it keeps.
    for (std::string_view line : split_lines(text)) {
        line = strip(line, kBlanks, kTrailing);
        // A visitor returns false to stop the reading once it has its answer.
        if (!line.empty() && line.front() != '#' && !visit(line)) return;
    }
}

Mapping read_config_order(int index) {
    Mapping list;
    // Starting from the defaults means a short line changes only the positions it reaches. The
    // value "X,,Y" gives "X", an empty (unbound) entry and "Y" at positions 0 to 2, while 3 to 11
    // keep their defaults.
    std::copy(std::begin(kSnesGamepadDefaultControls), std::end(kSnesGamepadDefaultControls), list.begin());
    bool in_map = false;
    each_line([&](std::string_view line) {
        if (line.front() == '[') {
            in_map = equal_nocase(section_name(line), "GamepadMap");
            return true;
        }
        std::string_view key, value;
        if (!in_map || !split_entry(line, &key, &value)) return true;
        key = strip(key, "", kBlanks);
        if (key.empty() || !equal_nocase(key, map_key(index))) return true;
        // A comment after the value is cut off before the split, or it would become part of the
        // last entry.
        value = value.substr(0, value.find('#'));
        for (int i = 0; i < kControls; ++i) {
            const size_t comma = value.find(',');
            list[i] = cut(strip(value.substr(0, comma), kBlanks, kTrailing), kMaxEntry);
            // This test must come before the step past the comma: npos + 1 wraps to 0, so nothing
            // would be removed and the last entry would fill all remaining positions.
            if (comma == std::string_view::npos) break;
            value.remove_prefix(comma + 1);
        }
        // The first matching line wins; later ones with the same key are not read.
        return false;
    });
    return list;
}

// Twelve entries of at most 47 characters and eleven two-character separators make 586, so a list
// read from the file fits within kMaxList uncut.
std::string joined(const Mapping& list) {
    std::string out;
    for (int i = 0; i < kControls; ++i) out += (i ? ", " : "") + list[i];
    return cut(out, kMaxList);
}

// The whole list is written, so positions the old line left out are now spelled out with their
// defaults.
void write_config_order(int index, const Mapping& list) {
    launcher_ini_kv_write(config_file().c_str(), "GamepadMap", map_key(index), joined(list).c_str());
}

// The prefix takes 11 of the 95 characters and leaves 84 for the GUID. Reading and writing both
// build the name here, so a cut name still matches itself.
std::string profile_section(const char* guid) { return cut(std::string("Controller.") + guid, 95); }

// One key of the pad's profile section; empty when the pad has no GUID or the key no value.
std::string snes_profile_get(const char* guid, std::string_view key, size_t capacity) {
    std::string found;
    if (!guid || !*guid) return found;
    const std::string section = profile_section(guid);
    bool in_section = false;
    each_line([&](std::string_view line) {
        if (line.front() == ';') return true;
        if (line.front() == '[') {
            in_section = equal_nocase(section_name(line), section);
            return true;
        }
        std::string_view name, value;
        if (!in_section || !split_entry(line, &name, &value) || !equal_nocase(strip(name, kBlanks, kBlanks), key)) {
            return true;
        }
        // Unlike in the mapping line, a '#' is not cut off here, so a pad name may contain one.
        found = cut(strip(value, kBlanks, kBlanks), capacity - 1);
        return false;
    });
    return found;
}

// The GUID is not checked here; callers get their index from snes_pad_player, which refuses a
// player whose pad has none.
void profile_put(const char* guid, const char* key, const std::string& value) {
    launcher_ini_kv_write(config_file().c_str(), profile_section(guid).c_str(), key, value.c_str());
}

std::string snes_gamepad_label(const std::string& name) {
    if (name.empty()) return kUnboundLabel;
    for (const Shown& s : kShown) {
        if (equal_nocase(name, s.name)) return s.label;
    }
    return name;
}

// The control a capture names, or null when it names none the SNES mapping takes.
const char* captured_control(int kind, int code, int direction) {
    // An empty string is a valid result that clears the binding, whereas null makes the caller
    // drop the capture.
    if (kind == 0) return "";
    if (kind == 1)
        return code >= 0 && code < static_cast<int>(std::size(kButtonControls)) ? kButtonControls[code] : nullptr;
    // Axes 4 and 5 are the triggers in SDL's numbering and count only when pushed the positive
    // way. Stick axes give null.
    if (kind == 2 && direction >= 0) return code == 4 ? "L2" : code == 5 ? "R2" : nullptr;
    return nullptr;
}

// Players 1 and 2 of the SNES system that have a pad; -1 otherwise.
int snes_pad_player(const LauncherModel* model, int player) {
    const int index = player_index(player);
    // The range tests stand before pad_guid so that the model is not read with an index of -1.
    return system_is(model, "snes") && index >= 0 && index < kPlayers && *pad_guid(model, index) ? index : -1;
}

bool takes_pad(const LauncherModel* model, int index) { return on_gamepad(model, index) && !*pad_guid(model, index); }

// The first pad with a GUID that the other player, when on a gamepad, does not hold.
const LauncherPadState* free_pad(const LauncherModel* model, int other, const LauncherPadState* pads, int count) {
    // With the other player off the gamepad `taken` is empty and rules out no pad, since pads with
    // an empty GUID are already passed over.
    const std::string_view taken = on_gamepad(model, other) ? pad_guid(model, other) : "";
    for (int i = 0; i < count; ++i) {
        if (pads[i].guid[0] && pads[i].guid != taken) return &pads[i];
    }
    return nullptr;
}

void refresh_pad_name(LauncherModel* model, int index, const LauncherPadState* pads, int count) {
    const char* guid = pad_guid(model, index);
    const std::string name = snes_profile_get(guid, "Name", kMaxName + 1);
    // The name saved in the profile wins over the one the connected pad reports. With neither, the
    // shown name stays as it is.
    if (!name.empty()) {
        launcher_text_set(model->pad_name[index], name.c_str());
        return;
    }
    for (int i = 0; pads && i < count; ++i) {
        if (std::string_view(pads[i].guid) != guid) continue;
        launcher_text_set(model->pad_name[index], pads[i].name);
        model->pad_instance[index] = pads[i].instance_id;
        return;
    }
}

}  // namespace

void snes_pad_labels(LauncherModel* model, int index) {
    const Mapping list = read_config_order(index);
    for (int r = 0; r < kControls; ++r)
        set_label(label_row(model, kLauncherPadLabels, index, r),
                  snes_gamepad_label(list[kSnesUiToGamepadConfig[r]]).c_str());
}

void snes_gamepad_set_button(LauncherModel* model, int index, int row, int kind, int code, int direction) {
    const char* control = captured_control(kind, code, direction);
    // An unusable capture or a row out of range leaves both the file and the label as they were.
    if (row < 0 || row >= kControls || !control) return;
    Mapping list = read_config_order(index);
    // Row 4 is A in the view and maps to position 6, so capturing button 1 there writes "B" as the
    // seventh entry; row 10, start, goes to position 5.
    list[kSnesUiToGamepadConfig[row]] = control;
    write_config_order(index, list);
    set_label(label_row(model, kLauncherPadLabels, index, row), snes_gamepad_label(control).c_str());
}

// Without a model this changes only the file; the labels on screen stay old until the caller
// reloads them.
void snes_gamepad_reset_player(int index) {
    Mapping list;
    std::copy(std::begin(kSnesGamepadDefaultControls), std::end(kSnesGamepadDefaultControls), list.begin());
    write_config_order(index, list);
}

}  // namespace kelvarune::binds

using namespace kelvarune::binds;

extern "C" {

void launcher_binds_save_snes_gamepad(LauncherModel* model, int player) {
    const int index = snes_pad_player(model, player);
    if (index < 0) return;
    const char* guid = pad_guid(model, index);
    profile_put(guid, "Controls", joined(read_config_order(index)));
    profile_put(guid, "Deadzone", std::to_string(std::clamp(model->settings.deadzone[index], 0, 100)));
    // An empty name is not written, so a name already in the profile survives the save.
    if (model->pad_name[index][0]) profile_put(guid, "Name", model->pad_name[index]);
}

void launcher_binds_rename_snes_gamepad(LauncherModel* model, int player, const char* name) {
    const int index = snes_pad_player(model, player);
    if (index < 0 || !name || !*name) return;
    profile_put(pad_guid(model, index), "Name", name);
    profile_put(pad_guid(model, index), "NameCustom", "1");
    launcher_text_set(model->pad_name[index], name);
}

void launcher_binds_delete_snes_gamepad(LauncherModel* model, int player) {
    const int index = snes_pad_player(model, player);
    if (index < 0) return;
    // Emptying the values is enough to forget the profile, because the readers treat an empty
    // value like a missing key: the profile no longer counts as existing, and applying it gives
    // dead zone 10. The player's own mapping line is not touched.
    for (const char* key : {"Controls", "Name"}) profile_put(pad_guid(model, index), key, "");
    profile_put(pad_guid(model, index), "NameCustom", "0");
    profile_put(pad_guid(model, index), "Deadzone", "");
}

void launcher_binds_apply_snes_pad_profile(LauncherModel* model, int player) {
    const int index = snes_pad_player(model, player);
    if (index < 0) return;
    const char* guid = pad_guid(model, index);
    const std::string controls = snes_profile_get(guid, "Controls", kMaxList + 1);
    // A profile without a mapping leaves the player's current one in place.
    if (!controls.empty())
        launcher_ini_kv_write(config_file().c_str(), "GamepadMap", map_key(index), controls.c_str());
    const std::string deadzone = snes_profile_get(guid, "Deadzone", 16);
    // A missing dead zone becomes 10 instead of keeping the previous pad's setting. Text that is
    // no number reads as 0, and 250 is held to 100.
    model->settings.deadzone[index] =
        deadzone.empty() ? kDefaultDeadzone : std::clamp(std::atoi(deadzone.c_str()), 0, 100);
    const std::string name = snes_profile_get(guid, "Name", kMaxName + 1);
    if (!name.empty()) launcher_text_set(model->pad_name[index], name.c_str());
    // The display is reloaded last, once the mapping line, dead zone and name are all in place.
    reload_player_display(model, player);
}

int launcher_binds_snes_profile_exists(LauncherModel* model, int player) {
    const int index = snes_pad_player(model, player);
    if (index < 0) return 0;
    const char* guid = pad_guid(model, index);
    // A mapping or a name makes a profile; a dead zone alone does not.
    return !snes_profile_get(guid, "Controls", kMaxList + 1).empty() ||
           !snes_profile_get(guid, "Name", kMaxName + 1).empty();
}

void launcher_binds_hydrate_snes_pad_names(LauncherModel* model, const LauncherPadState* pads, int count) {
    if (!system_is(model, "snes")) return;
    if (pads && count > 0) {
        for (int index = 0; index < kPlayers; ++index) {
            if (!takes_pad(model, index)) continue;
            // Player 1 is served first and its pad is in the model before player 2 is looked at.
            // With a single pad, player 2 therefore finds none free and stays without one.
            const LauncherPadState* pad = free_pad(model, 1 - index, pads, count);
            if (!pad) continue;
            launcher_model_set_source(model, index, kLauncherSourceGamepad, pad->instance_id, pad->name, pad->guid);
            launcher_binds_apply_snes_pad_profile(model, index + 1);
        }
    }
    // This pass also runs with no pads connected, so names saved in the profiles still appear.
    for (int index = 0; index < kPlayers; ++index) {
        if (on_gamepad(model, index) && *pad_guid(model, index)) refresh_pad_name(model, index, pads, count);
    }
}

}  // extern "C"
