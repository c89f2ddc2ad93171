/*
 * Answers small questions about the launcher model, writes its label rows and changes its pads for
 * the bind-store code. Binding codes turn into row text through set_key_label, which asks for a
 * mouse name first and for SDL's name after that. Parameters named `index` count players from 0;
 * player_index makes them from player numbers and gives -1 for a number it refuses.
 */
#include "launcher/binds/bind_rows.h"

#include <SDL.h>

#include "launcher/binds/ini/key_names.h"
#include "launcher/launcher_model_input.h"
#include "launcher/launcher_text.h"

namespace kelvarune::binds {

// The view points at the profile's own id text, so it is good only while that profile lives.
std::string_view system_id(const LauncherModel* model) {
    return model && model->profile && model->profile->id ? model->profile->id : "";
}

bool system_is(const LauncherModel* model, std::string_view id) { return system_id(model) == id; }

bool host_keeps_bindings(const LauncherModel* model) { return model && model->bindings_in_settings; }

int player_index(int player) { return player >= 1 && player <= kLauncherMaxPlayers ? player - 1 : -1; }

bool on_gamepad(const LauncherModel* model, int index) {
    return model->settings.player_source[index] == kLauncherSourceGamepad;
}

const char* pad_guid(const LauncherModel* model, int index) { return model->settings.pad_guid[index]; }

int pad_player(const LauncherModel* model, std::string_view id, int player) {
    const int index = player_index(player);
    return system_is(model, id) && index >= 0 && *pad_guid(model, index) ? index : -1;
}

void forget_pad(LauncherModel* model, int index, const std::string& pad_file,
                int (*erase)(const char* path, const char* guid)) {
    // Copied because the loop changes players' sources in the same settings this GUID is read
    // from, while still comparing against it.
    const std::string guid = pad_guid(model, index);
    erase(pad_file.c_str(), guid.c_str());
    for (int p = 0; p < kLauncherMaxPlayers; ++p) {
        if (on_gamepad(model, p) && guid == pad_guid(model, p))
            launcher_model_set_source(model, p, kLauncherSourceKeyboard, 0, nullptr, nullptr);
    }
    refresh_all(model);
}

void rename_pad(LauncherModel* model, int index, const std::string& pad_file, const char* name,
                int (*rename)(const char* path, const char* guid, const char* name)) {
    rename(pad_file.c_str(), pad_guid(model, index), name);
    launcher_text_set(model->pad_name[index], name);
}

char* label_row(LauncherModel* model, int table, int index, int row) {
    return model->bind_labels[launcher_bind_block(table, index)][row];
}

void set_label(char* row, const char* text) { launcher_text_set(row, kLauncherLabelSize, text); }

void set_key_label(char* row, int32_t code) {
    const char* mouse = mouse_name(code);
    set_label(row, mouse ? mouse : key_label(code));
}

const char* key_label(int32_t code) {
    // SDL returns an empty string, not null, for a scancode without a name, so both are checked.
    const char* name = code > 0 ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : nullptr;
    return name && *name ? name : kUnboundLabel;
}

std::string fallback_pad_name(std::string_view guid) {
    constexpr size_t kTail = 8;
    if (guid.empty()) return "Controller";
    // A GUID of exactly 8 characters already takes the form below, with the UTF-8 ellipsis in
    // front of all of it.
    if (guid.size() < kTail) return "Controller " + std::string(guid);
    return "Controller \xE2\x80\xA6" + std::string(guid.substr(guid.size() - kTail));
}

}  // namespace kelvarune::binds
