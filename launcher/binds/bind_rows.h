#pragma once
// What the dispatch and its system extras share: which system the model carries, the player
// fields they read, and the label rows they write.
#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/launcher_model.h"

namespace kelvarune::binds {

constexpr char kUnboundLabel[] = "(unbound)";

// The model's system id; "" without a model or profile.
std::string_view system_id(const LauncherModel* model);
bool system_is(const LauncherModel* model, std::string_view id);
bool host_keeps_bindings(const LauncherModel* model);

// 0-based index of a 1-based player number, -1 outside 1..8.
int player_index(int player);
bool on_gamepad(const LauncherModel* model, int index);
const char* pad_guid(const LauncherModel* model, int index);  // "" when none

// The 0-based index of player number `player` of system `id` when that player has a pad GUID;
// -1 otherwise.
int pad_player(const LauncherModel* model, std::string_view id, int player);

// Forgets the pad of player index `index` with `erase` (pad file, GUID) and sends every gamepad
// player on it to the keyboard.
void forget_pad(LauncherModel* model, int index, const std::string& pad_file,
                int (*erase)(const char* path, const char* guid));

// Renames the pad of player index `index` with `rename` (pad file, GUID, name) and shows the name.
void rename_pad(LauncherModel* model, int index, const std::string& pad_file, const char* name,
                int (*rename)(const char* path, const char* guid, const char* name));

char* label_row(LauncherModel* model, int table, int index, int row);
void set_label(char* row, const char* text);
// "(unbound)" for 0, "Mouse1".."Mouse5" for 513..517, else SDL's scancode name or "(unbound)".
void set_key_label(char* row, int32_t code);
// A key row's text: SDL's scancode name, "(unbound)" for no code or one without a name.
const char* key_label(int32_t code);

// The player's rows again from the store of the model's system.
void reload_player_display(LauncherModel* model, int player);
void refresh_all(LauncherModel* model);

// What a pad without a name of its own is called after its GUID: "Controller …" and the last 8
// characters, the whole GUID when it is shorter, "Controller" alone without one.
std::string fallback_pad_name(std::string_view guid);

// The SNES pad mapping of player index 0 or 1 in config.ini.
void snes_pad_labels(LauncherModel* model, int index);
void snes_gamepad_set_button(LauncherModel* model, int index, int row, int kind, int code, int direction);
void snes_gamepad_reset_player(int index);

// The NES light-gun switches taken into the model when the store is opened.
void load_zapper(LauncherModel* model);

}  // namespace kelvarune::binds
