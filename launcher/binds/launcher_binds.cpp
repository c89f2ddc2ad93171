/*
 * Routes the launcher's binding calls to the store of the model's system and brings the results
 * back into the label rows. launcher_binds_load comes first: it remembers the paths, opens the
 * store and fills the rows, and later calls find their files through those paths again. The
 * setters check the player, write to the store and then update the labels the change can touch,
 * from a single row up to all players. Callers count players from 1, while the label rows use an
 * index from 0.
 */
#include "launcher/binds/launcher_binds.h"

#include <SDL.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "launcher/binds/bind_paths.h"
#include "launcher/binds/bind_rows.h"
#include "launcher/binds/hotkey_table.h"
#include "launcher/binds/stores/console_pad_binds.h"
#include "launcher/binds/stores/gb_binds.h"
#include "launcher/binds/stores/genesis_binds.h"
#include "launcher/binds/stores/keyboard_binds.h"
#include "launcher/binds/stores/n64_binds.h"
#include "launcher/binds/stores/nes_binds.h"
#include "launcher/binds/stores/psx_keyboard_binds.h"

namespace kelvarune::binds {
namespace {

// Players 3 to 8 have no keys in this store, so showing, setting and resetting skip them.
constexpr int kKeyboardStorePlayers = 2;
constexpr int kPsxRows = 24;
constexpr int kN64Rows = 18;
constexpr int kNesRows = 8;
constexpr int kGenesisRows = 12;
constexpr int kGenesisEditablePlayers = 2;
constexpr int kGbRows = 8;

// The keyboard store's buttons (a, b, x, y, l, r, start, select, up, down, left, right, ...)
// shown in the order of the system's own pad.
constexpr int kGbaKbIndex[] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};
// The position is the row and the value the store's button: row 0 is button 8, "up", and row 4 is
// button 0, "a".
constexpr int kKbIndexSnes[] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};

enum class Store { kKeyboard, kPsx, kN64, kNes, kGenesis, kGb };

// An id without a store of its own falls to the keyboard store, and so does an empty one.
Store store_of(const LauncherModel* model) {
    const std::string_view id = system_id(model);
    if (id == "psx") return Store::kPsx;
    if (id == "n64") return Store::kN64;
    if (id == "nes") return Store::kNes;
    if (id == "genesis") return Store::kGenesis;
    if (id == "gb" || id == "gbc") return Store::kGb;
    return Store::kKeyboard;
}

// The keyboard store's row map of the system: 10 rows for the GBA, 12 for every other.
struct RowMap {
    const int* index;
    int rows;
};

RowMap row_map(const LauncherModel* model) {
    if (system_is(model, "gba")) return {kGbaKbIndex, static_cast<int>(std::size(kGbaKbIndex))};
    return {kKbIndexSnes, static_cast<int>(std::size(kKbIndexSnes))};
}

// The names here count only when no bind file was given at load; a remembered path wins whichever
// store is asked for.
std::string file_of(Store store) {
    switch (store) {
        case Store::kN64: return bind_file("input.cfg");
        case Store::kGenesis: return bind_file("settings.ini");
        case Store::kGb: return bind_file("runtime_prefs.ini");
        default: return bind_file("keybinds.ini");
    }
}

std::string bind_file_of(const LauncherModel* model) { return file_of(store_of(model)); }

// Kind 1 is a button and kind 2 half of an axis, whose sign ends the label: the left x axis with
// direction -1 shows as "leftx-". A direction of 0 counts as plus, and other kinds show as
// unbound.
void genesis_pad_label(char* row, int32_t kind, int32_t code, int32_t direction) {
    if (kind == 1) {
        const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(code));
        set_label(row, name && *name ? name : kUnboundLabel);
    } else if (kind == 2) {
        const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(code));
        char text[kLauncherLabelSize];
        std::snprintf(text, sizeof text, "%s%c", name && *name ? name : "axis", direction < 0 ? '-' : '+');
        set_label(row, text);
    } else {
        set_label(row, kUnboundLabel);
    }
}

void genesis_rows(LauncherModel* model, int index, const std::string& file, int row) {
    set_key_label(label_row(model, kLauncherKeyLabels, index, row),
                  lks_genesis_binds_get_key(file.c_str(), index, row));
    int32_t kind = 0, code = 0, direction = 0;
    lks_genesis_binds_get_pad(file.c_str(), index, row, &kind, &code, &direction);
    genesis_pad_label(label_row(model, kLauncherPadLabels, index, row), kind, code, direction);
}

void psx_key_rows(LauncherModel* model, int index, const std::string& file) {
    for (int r = 0; r < kPsxRows; ++r) {
        set_key_label(label_row(model, kLauncherKeyLabels, index, r),
                      lks_psx_binds_get_slot(file.c_str(), index, r, 0));
        set_key_label(label_row(model, kLauncherAltKeyLabels, index, r),
                      lks_psx_binds_get_slot(file.c_str(), index, r, 1));
    }
}

// Pad mappings are looked up by GUID in a file of their own, so players with the same pad show the
// same labels.
void psx_pad_row(LauncherModel* model, int index, int row) {
    lks_psx_pad_binds_label(psx_pad_file().c_str(), pad_guid(model, index), row,
                            label_row(model, kLauncherPadLabels, index, row), kLauncherLabelSize);
}

// The keys come from device 0 of the bind file whoever the player is, so all players show the same
// ones; the pad column is looked up by the player's own GUID.
void n64_rows(LauncherModel* model, int index, const std::string& file) {
    const std::string pads = n64_pad_file();
    for (int r = 0; r < kN64Rows; ++r) {
        int32_t kind = 0, value = -1;
        lks_n64_binds_get(file.c_str(), 0, r, 0, &kind, &value);
        lks_n64_binds_label(kind, value, label_row(model, kLauncherKeyLabels, index, r), kLauncherLabelSize);
        lks_n64_pad_binds_source(pads.c_str(), pad_guid(model, index), r,
                                 label_row(model, kLauncherPadLabels, index, r), kLauncherLabelSize);
    }
}

void nes_rows(LauncherModel* model, int index, const std::string& file) {
    for (int r = 0; r < kNesRows; ++r)
        set_key_label(label_row(model, kLauncherKeyLabels, index, r), lks_nes_binds_get(file.c_str(), index, r));
}

void gb_rows(LauncherModel* model, const std::string& file) {
    for (int r = 0; r < kGbRows; ++r) {
        set_key_label(label_row(model, kLauncherKeyLabels, 0, r), lks_gb_binds_get_slot(file.c_str(), r, 0));
        set_key_label(label_row(model, kLauncherAltKeyLabels, 0, r), lks_gb_binds_get_slot(file.c_str(), r, 1));
    }
}

// The store counts players from 1, hence index + 1 below, and the map turns a row into the store's
// button number.
void keyboard_rows(LauncherModel* model, int index) {
    const RowMap map = row_map(model);
    for (int r = 0; r < map.rows; ++r)
        set_key_label(label_row(model, kLauncherKeyLabels, index, r),
                      larkspan_keybinds_get_button(index + 1, map.index[r]));
    if (system_is(model, "snes")) snes_pad_labels(model, index);
}

// Must run before the rows are read. A null model opens the keyboard store, since store_of finds
// no id in it.
void open_store(LauncherModel* model) {
    const std::string file = bind_file_of(model);
    switch (store_of(model)) {
        case Store::kPsx:
            lks_psx_binds_init(file.c_str());
            lks_psx_pad_binds_init(psx_pad_file().c_str());
            launcher_binds_hydrate_psx_pad_names(model);
            break;
        case Store::kN64:
            lks_n64_binds_init(file.c_str());
            lks_n64_pad_binds_init(n64_pad_file().c_str());
            break;
        case Store::kNes: load_zapper(model); break;
        case Store::kGenesis: lks_genesis_binds_init(file.c_str()); break;
        case Store::kGb: lks_gb_binds_init(file.c_str()); break;
        // Beside the given file, which the caller makes the one the game window reads.
        case Store::kKeyboard: larkspan_keybinds_init(g_launcher_keybinds_path.c_str()); break;
    }
}

// Turns a captured pad input into the bind file's field kind: a button becomes 2, the minus half
// of an axis 4, the other half 3, and anything else 0 for no binding. Axis 1 with direction -1 is
// thus stored by set_n64_pad as kind 4 with value 1.
int32_t n64_pad_field_kind(int kind, int direction) {
    if (kind == 1) return 2;
    if (kind == 2) return direction < 0 ? 4 : 3;
    return 0;
}

// Stores the input twice: under the pad's GUID in the pad file, and as field 0 of device 1 in the
// bind file. Without a GUID there is nothing to file the mapping under, so neither is written.
void set_n64_pad(LauncherModel* model, int index, int row, int kind, int code, int direction) {
    const char* guid = pad_guid(model, index);
    if (row < 0 || row >= kN64Rows || !*guid) return;
    const std::string pads = n64_pad_file();
    lks_n64_pad_binds_set(pads.c_str(), guid, row, kind, code, direction);
    lks_n64_pad_binds_remember(pads.c_str(), guid, model->pad_name[index], -1);
    const int32_t field = n64_pad_field_kind(kind, direction);
    // A cleared binding is stored with -1, because 0 is a valid button or axis number.
    lks_n64_binds_set(bind_file("input.cfg").c_str(), 1, row, 0, field, field ? code : -1);
    lks_n64_pad_binds_source(pads.c_str(), guid, row, label_row(model, kLauncherPadLabels, index, row),
                             kLauncherLabelSize);
}

void set_psx_pad(LauncherModel* model, int index, int row, int kind, int code, int direction) {
    const char* guid = pad_guid(model, index);
    if (row < 0 || row >= kPsxRows || !*guid) return;
    const std::string pads = psx_pad_file();
    lks_psx_pad_binds_set(pads.c_str(), guid, row, kind, code, direction);
    lks_psx_pad_binds_remember(pads.c_str(), guid, model->pad_name[index], -1);
    psx_pad_row(model, index, row);
}

// A player on a gamepad with a GUID resets that pad's mapping and the shared device 1, while the
// keys of device 0 stay. Any other player resets device 0, and with it the keys shown for
// everyone.
void reset_n64(LauncherModel* model, int index) {
    const std::string file = bind_file("input.cfg");
    const char* guid = pad_guid(model, index);
    if (on_gamepad(model, index) && *guid) {
        lks_n64_pad_binds_reset(n64_pad_file().c_str(), guid);
        lks_n64_binds_reset_device(file.c_str(), 1);
    } else {
        lks_n64_binds_reset_device(file.c_str(), 0);
    }
}

// False when the system has no reset for that player.
bool reset_store(LauncherModel* model, int index) {
    const std::string file = bind_file_of(model);
    switch (store_of(model)) {
        case Store::kPsx:
            // The GUID decides what is reset: the pad's mapping when there is one, else the
            // player's keys. The other half is left alone.
            if (*pad_guid(model, index)) {
                lks_psx_pad_binds_reset(psx_pad_file().c_str(), pad_guid(model, index));
            } else {
                lks_psx_binds_reset(file.c_str(), index);
            }
            return true;
        case Store::kNes: lks_nes_binds_reset(file.c_str(), index); return true;
        // launcher_binds_reset_player sends N64 to reset_n64 before it gets here.
        case Store::kN64: return false;
        case Store::kGenesis:
            if (index >= kGenesisEditablePlayers) return false;
            lks_genesis_binds_reset(file.c_str(), index);
            return true;
        case Store::kGb:
            if (index != 0) return false;
            lks_gb_binds_reset(file.c_str());
            return true;
        case Store::kKeyboard:
            if (index >= kKeyboardStorePlayers) return false;
            larkspan_keybinds_reset_player(index + 1);
            larkspan_keybinds_save();
            if (system_is(model, "snes")) snes_gamepad_reset_player(index);
            return true;
    }
    return false;
}

}  // namespace

void reload_player_display(LauncherModel* model, int player) {
    const int index = player_index(player);
    // An empty id must stop here, or store_of would pick the keyboard store and fill the rows with
    // its keys.
    if (!model || index < 0 || system_id(model).empty()) return;
    const std::string file = bind_file_of(model);
    switch (store_of(model)) {
        case Store::kPsx:
            psx_key_rows(model, index, file);
            for (int r = 0; r < kPsxRows; ++r) psx_pad_row(model, index, r);
            break;
        case Store::kN64: n64_rows(model, index, file); break;
        case Store::kNes:
            // When the host keeps the bindings in its settings, the labels are left as they are
            // instead of being overwritten from the bind file.
            if (!host_keeps_bindings(model)) nes_rows(model, index, file);
            break;
        case Store::kGenesis:
            for (int r = 0; r < kGenesisRows; ++r) genesis_rows(model, index, file, r);
            break;
        case Store::kGb:
            if (index == 0) gb_rows(model, file);
            break;
        case Store::kKeyboard:
            if (index < kKeyboardStorePlayers) keyboard_rows(model, index);
            break;
    }
}

void refresh_all(LauncherModel* model) {
    for (int p = 1; p <= kLauncherMaxPlayers; ++p) reload_player_display(model, p);
}

}  // namespace kelvarune::binds

using namespace kelvarune::binds;

extern "C" {

void launcher_binds_load(LauncherModel* model, const char* config_path, const char* keybinds_path) {
    // Both paths are set before the store opens, because open_store and the row readers find their
    // files through them. A null path becomes empty, which selects the default names.
    g_launcher_config_path = config_path ? config_path : "";
    g_launcher_keybinds_path = keybinds_path ? keybinds_path : "";
    open_store(model);
    refresh_all(model);
    launcher_binds_refresh_camera(model);
    if (model) launcher_hotkey_labels_load(config_file().c_str(), model->hotkey_labels);
}

void launcher_binds_refresh(LauncherModel* model) { refresh_all(model); }

// Cases that redraw their own rows return; those that break share the label update at the end,
// which shows the new code without reading the store again.
void launcher_binds_set_button(LauncherModel* model, int player, int row, int32_t code) {
    const int index = player_index(player);
    if (!model || index < 0 || row < 0) return;
    const std::string file = bind_file_of(model);
    switch (store_of(model)) {
        case Store::kN64:
            if (row >= kN64Rows) return;
            lks_n64_binds_set(file.c_str(), 0, row, 0, 1, code);
            refresh_all(model);  // one keyboard serves every player
            return;
        case Store::kPsx:
        // The single-key call fills slot 0 and leaves the second key to
        // launcher_binds_set_button_slot.
        case Store::kGb: launcher_binds_set_button_slot(model, player, row, 0, code); return;
        case Store::kNes:
            if (row >= kNesRows) return;
            lks_nes_binds_set(file.c_str(), index, row, code);
            break;
        case Store::kGenesis:
            if (index >= kGenesisEditablePlayers || row >= kGenesisRows) return;
            lks_genesis_binds_set_key(file.c_str(), index, row, code);
            break;
        case Store::kKeyboard: {
            const RowMap map = row_map(model);
            if (index >= kKeyboardStorePlayers || row >= map.rows) return;
            // Takes the player number, not the index. Row 8 on the GBA becomes button 6, "start".
            larkspan_keybinds_set_button(player, map.index[row], code);
            larkspan_keybinds_save();
            break;
        }
    }
    set_key_label(label_row(model, kLauncherKeyLabels, index, row), code);
}

// Both key columns are read back after the write, so the labels show what the store holds rather
// than what was asked for. Systems without a second key ignore the call.
void launcher_binds_set_button_slot(LauncherModel* model, int player, int row, int slot, int32_t code) {
    const int index = player_index(player);
    if (!model || index < 0 || row < 0) return;
    const std::string file = bind_file_of(model);
    switch (store_of(model)) {
        case Store::kGb:
            if (index != 0 || row >= kGbRows) return;
            lks_gb_binds_set_slot(file.c_str(), row, slot, code);
            reload_player_display(model, 1);
            return;
        case Store::kPsx:
            if (row >= kPsxRows) return;
            lks_psx_binds_set_slot(file.c_str(), index, row, slot, code);
            psx_key_rows(model, index, file);
            return;
        default: return;
    }
}

// Here `index` is the field within the input, and `p` is the player.
void launcher_binds_set_field(LauncherModel* model, int player, int input, int index, int kind, int value) {
    const int p = player_index(player);
    if (!system_is(model, "n64") || p < 0 || input < 0 || input >= kN64Rows) return;
    // A gamepad player's button or axis goes to device 1, but a key, kind 1, goes to device 0 even
    // then. A keyboard player writes to device 0 for any kind.
    const int device = kind != 1 && on_gamepad(model, p) ? 1 : 0;
    lks_n64_binds_set(bind_file("input.cfg").c_str(), device, input, index, kind, value);
    refresh_all(model);
}

// The PlayStation and N64 helpers check the row themselves. NES and Game Boy take no pad input
// here, and neither do the keyboard store's systems other than SNES.
void launcher_binds_set_pad_button(LauncherModel* model, int player, int row, int kind, int code, int direction) {
    const int index = player_index(player);
    if (!model || index < 0) return;
    switch (store_of(model)) {
        case Store::kPsx: set_psx_pad(model, index, row, kind, code, direction); return;
        case Store::kN64: set_n64_pad(model, index, row, kind, code, direction); return;
        case Store::kGenesis: {
            if (index >= kGenesisEditablePlayers || row < 0 || row >= kGenesisRows) return;
            const std::string file = bind_file("settings.ini");
            lks_genesis_binds_set_pad(file.c_str(), index, row, kind, code, direction);
            genesis_rows(model, index, file, row);
            return;
        }
        case Store::kKeyboard:
            if (system_is(model, "snes") && index < kKeyboardStorePlayers)
                snes_gamepad_set_button(model, index, row, kind, code, direction);
            return;
        default: return;
    }
}

void launcher_binds_reset_player(LauncherModel* model, int player) {
    const int index = player_index(player);
    if (!model || index < 0) return;
    // N64 devices serve several players, so all of them are redrawn rather than just the one that
    // was reset.
    if (store_of(model) == Store::kN64) {
        reset_n64(model, index);
        refresh_all(model);
        return;
    }
    if (reset_store(model, index)) reload_player_display(model, player);
}

}  // extern "C"
