// The PLAYSTATION players' pads: which connected or remembered pad each gamepad player uses, the
// names shown for them, their profiles in the PLAYSTATION pad file, and one saved profile per
// gamepad player when the game starts, so that the game finds every player's mapping.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "launcher/binds/bind_paths.h"
#include "launcher/binds/bind_rows.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/stores/console_pad_binds.h"
#include "launcher/binds/stores/psx_keyboard_binds.h"
#include "launcher/launcher_model_input.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/launcher_text.h"

namespace kelvarune::binds {
namespace {

// Ties each gamepad player to a pad by GUID, while the instance number and shown name follow what
// is plugged in. The per-frame sync gives a pad to visible gamepad players without one, then
// either copies the live pad's instance and name or clears the instance and keeps a name to show.
// The pad file supplies remembered names, dead zones and the list of known pads. Before the game
// starts, a separate pass goes over all player indexes and saves a profile for each gamepad player
// that ends up with a GUID.
constexpr int kNameSize = 64;
constexpr int kGuidSize = 40;

// "Gamepad" is what a pad without a name of its own is called until one is found.
bool placeholder(std::string_view name) { return name.empty() || name == "Gamepad"; }

// The buffer starts empty, so a lookup that writes nothing gives an empty name, which the callers
// treat as nothing remembered.
std::string remembered_name(const std::string& pads, const char* guid) {
    char name[kNameSize] = "";
    lks_psx_pad_binds_name(pads.c_str(), guid, name, sizeof name);
    return name;
}

// Whether a gamepad player other than `index` uses the pad `guid`; an empty GUID is nobody's.
bool held_by_other(const LauncherModel* model, int index, std::string_view guid) {
    if (guid.empty()) return false;
    for (int p = 0; p < kLauncherMaxPlayers; ++p) {
        if (p != index && on_gamepad(model, p) && guid == pad_guid(model, p)) return true;
    }
    return false;
}

// Whether one of players 0..index-1 on a gamepad uses the pad `guid`.
bool held_before(const LauncherModel* model, int index, std::string_view guid) {
    // Players are prepared in ascending order, so only those below `index` have their pad settled
    // when this is asked.
    for (int p = 0; p < index; ++p) {
        if (on_gamepad(model, p) && guid == pad_guid(model, p)) return true;
    }
    return false;
}

// The result points into the caller's array. A null array or an empty GUID matches nothing, so
// callers can ask without checking either first.
const LauncherPadState* connected(const LauncherPadState* pads, int count, std::string_view guid) {
    for (int i = 0; pads && i < count; ++i) {
        if (!guid.empty() && guid == pads[i].guid) return &pads[i];
    }
    return nullptr;
}

void take_pad(LauncherModel* model, int index, const LauncherPadState& pad) {
    launcher_model_set_source(model, index, kLauncherSourceGamepad, pad.instance_id, pad.name, pad.guid);
}

// A gamepad player without a pad: the first connected pad nobody else holds, else the first
// one; without connected pads the first remembered pad nobody else holds.
void choose_pad(LauncherModel* model, int index, const std::string& pads_file, const LauncherPadState* pads,
                int count) {
    if (pads && count > 0) {
        // The first pad stays the choice when the search finds none free, so players can share:
        // with one pad held by index 0, index 1 gets that same pad.
        const LauncherPadState* pick = &pads[0];
        for (int i = 0; i < count; ++i) {
            if (pads[i].guid[0] && !held_by_other(model, index, pads[i].guid)) {
                pick = &pads[i];
                break;
            }
        }
        take_pad(model, index, *pick);
        return;
    }
    const int known = lks_psx_pad_binds_known_count(pads_file.c_str());
    for (int k = 0; k < known; ++k) {
        char guid[kGuidSize] = "";
        char name[kNameSize] = "";
        // An entry that cannot be read is passed over and the search goes on with the next one.
        if (!lks_psx_pad_binds_known_at(pads_file.c_str(), k, guid, sizeof guid, name, sizeof name)) continue;
        if (guid[0] && held_by_other(model, index, guid)) continue;
        const std::string shown = !placeholder(name) ? name : guid[0] ? fallback_pad_name(guid) : "Controller";
        // Instance 0 marks a pad that is remembered but not plugged in, the same value
        // follow_unplugged sets. When every remembered pad is held by others, this is not reached
        // and the player keeps no pad.
        launcher_model_set_source(model, index, kLauncherSourceGamepad, 0, shown.c_str(), guid);
        return;
    }
}

// A player's pad that is plugged in: its instance, and the name the user gave it or else the
// one the system reports, which is remembered.
void follow_connected(LauncherModel* model, int index, const std::string& pads_file, const LauncherPadState& pad) {
    const char* guid = pad_guid(model, index);
    model->pad_instance[index] = pad.instance_id;
    // A name the user gave wins over the reported one. The early return also keeps the reported
    // name from being written over it in the pad file.
    if (lks_psx_pad_binds_name_is_custom(pads_file.c_str(), guid)) {
        const std::string name = remembered_name(pads_file, guid);
        if (!name.empty()) launcher_text_set(model->pad_name[index], name.c_str());
        return;
    }
    if (placeholder(pad.name)) return;
    char name[kNameSize];
    launcher_text_set(name, pad.name);
    // This runs on each polled frame, so the unchanged name must end here; otherwise the pad file
    // would be handed the same name again and again.
    if (std::strcmp(name, model->pad_name[index]) == 0) return;
    launcher_text_set(model->pad_name[index], name);
    lks_psx_pad_binds_remember(pads_file.c_str(), guid, name, -1);
}

// A player's pad that is not plugged in keeps a name to show and no instance.
void follow_unplugged(LauncherModel* model, int index, const std::string& pads_file) {
    const char* guid = pad_guid(model, index);
    const std::string name = remembered_name(pads_file, guid);
    // The remembered name comes first, then whatever real name the model already shows, and only
    // then one made from the GUID.
    if (!placeholder(name)) {
        launcher_text_set(model->pad_name[index], name.c_str());
    } else if (placeholder(model->pad_name[index])) {
        launcher_text_set(model->pad_name[index], fallback_pad_name(guid).c_str());
    }
    // Clearing the instance keeps the player from pointing at a device that has gone;
    // follow_connected sets it again when the GUID reappears.
    model->pad_instance[index] = 0;
}

void prepare_player(LauncherModel* model, int index, const std::string& pads_file, const LauncherPadState* pads,
                    int count) {
    if (!*pad_guid(model, index) && pads && count > 0) {
        const LauncherPadState* pick = &pads[0];
        // Index 0 has nobody before it and takes the first pad without a search. With pads A and B
        // and index 0 on A, index 1 takes B; with A alone, the search fails and both use A.
        for (int i = 0; index > 0 && i < count; ++i) {
            if (!held_before(model, index, pads[i].guid)) {
                pick = &pads[i];
                break;
            }
        }
        take_pad(model, index, *pick);
    }
    // Read after the assignment above, which may just have given the player a GUID. Without one
    // there is no profile to save under, so the player is skipped.
    const char* guid = pad_guid(model, index);
    if (!*guid) return;
    const int custom = lks_psx_pad_binds_name_is_custom(pads_file.c_str(), guid);
    std::string name;
    // A custom name is saved as remembered, whatever the system reports. Otherwise a connected
    // pad's reported name replaces the model's, and it is read back from the model so that the
    // saved name equals the shown one.
    if (custom) {
        name = remembered_name(pads_file, guid);
        if (name.empty()) name = fallback_pad_name(guid);
    } else {
        name = placeholder(model->pad_name[index]) ? fallback_pad_name(guid) : model->pad_name[index];
        const LauncherPadState* pad = connected(pads, count, guid);
        if (pad && pad->name[0]) {
            launcher_text_set(model->pad_name[index], pad->name);
            name = model->pad_name[index];
            model->pad_instance[index] = pad->instance_id;
        }
    }
    // The custom flag goes back as it was read, so saving does not change whose name it is. The
    // dead zone is held to 0..100: a setting of 130 is saved as 100.
    lks_psx_pad_binds_save_profile(pads_file.c_str(), guid, name.c_str(), custom,
                                   std::clamp(model->settings.deadzone[index], 0, 100));
}

int psx_pad_player(const LauncherModel* model, int player) { return pad_player(model, "psx", player); }

}  // namespace
}  // namespace kelvarune::binds

using namespace kelvarune::binds;

extern "C" {

void launcher_binds_hydrate_psx_pad_names(LauncherModel* model) {
    if (!system_is(model, "psx")) return;
    const std::string pads_file = psx_pad_file();
    for (int p = 0; p < kLauncherMaxPlayers; ++p) {
        const char* guid = pad_guid(model, p);
        // Only placeholder names are filled in, so a name already shown survives. Players without
        // a GUID are left to the per-frame sync.
        if (!on_gamepad(model, p) || !*guid || !placeholder(model->pad_name[p])) continue;
        std::string name = remembered_name(pads_file, guid);
        if (placeholder(name)) name = fallback_pad_name(guid);
        launcher_text_set(model->pad_name[p], name.c_str());
    }
}

void launcher_binds_sync_psx_pad_sources(LauncherModel* model, const LauncherPadState* pads, int count) {
    if (!system_is(model, "psx")) return;
    const std::string pads_file = psx_pad_file();
    // The visible count is capped at the size of the per-player arrays, which the loop indexes
    // directly.
    const int players = std::min(launcher_model_visible_player_count(model), kLauncherMaxPlayers);
    for (int i = 0; i < players; ++i) {
        if (!on_gamepad(model, i)) continue;
        if (!*pad_guid(model, i)) {
            // The choice goes into the model at once, so the next player in this loop already sees
            // that pad as held.
            choose_pad(model, i, pads_file, pads, count);
            // Still no GUID when nothing is connected or remembered, or when the chosen pad has
            // none; there is then no pad to follow this frame.
            if (!*pad_guid(model, i)) continue;
        }
        if (const LauncherPadState* pad = connected(pads, count, pad_guid(model, i))) {
            follow_connected(model, i, pads_file, *pad);
        } else {
            follow_unplugged(model, i, pads_file);
        }
    }
}

void launcher_binds_apply_psx_pad_profile(LauncherModel* model, int player) {
    if (!system_is(model, "psx")) return;
    // Here `player` is a 0-based index, and a value out of range moves to the nearest valid one:
    // -1 becomes 0. The reload below needs the 1-based number, hence index + 1.
    const int index = std::clamp(player, 0, kLauncherMaxPlayers - 1);
    const char* guid = pad_guid(model, index);
    if (!on_gamepad(model, index) || !*guid) return;
    const std::string pads_file = psx_pad_file();
    const std::string name = remembered_name(pads_file, guid);
    if (!placeholder(name)) launcher_text_set(model->pad_name[index], name.c_str());
    // The dead zone is taken from the store even when no name is remembered for the pad.
    model->settings.deadzone[index] = lks_psx_pad_binds_deadzone(pads_file.c_str(), guid);
    reload_player_display(model, index + 1);
}

void launcher_binds_rename_psx_gamepad(LauncherModel* model, int player, const char* name) {
    const int index = psx_pad_player(model, player);
    if (index < 0 || !name || !*name) return;
    rename_pad(model, index, psx_pad_file(), name, lks_psx_pad_binds_rename);
}

void launcher_binds_save_psx_gamepad(LauncherModel* model, int player) {
    const int index = psx_pad_player(model, player);
    if (index < 0 || !on_gamepad(model, index)) return;
    const std::string pads_file = psx_pad_file();
    const char* guid = pad_guid(model, index);
    const std::string name = placeholder(model->pad_name[index]) ? fallback_pad_name(guid) : model->pad_name[index];
    lks_psx_pad_binds_save_profile(pads_file.c_str(), guid, name.c_str(),
                                   lks_psx_pad_binds_name_is_custom(pads_file.c_str(), guid),
                                   std::clamp(model->settings.deadzone[index], 0, 100));
    // The saved name is shown as well, so a placeholder gives way to the name made from the GUID.
    launcher_text_set(model->pad_name[index], name.c_str());
    reload_player_display(model, player);
}

void launcher_binds_save_psx_keyboard(LauncherModel* model, int player) {
    if (!system_is(model, "psx") || player_index(player) < 0) return;
    // The save takes a path and no player; the player number only passes the range check and picks
    // the rows to reload.
    lks_psx_binds_save(bind_file("keybinds.ini").c_str());
    reload_player_display(model, player);
}

void launcher_binds_delete_psx_gamepad(LauncherModel* model, int player) {
    const int index = psx_pad_player(model, player);
    if (index < 0) return;
    forget_pad(model, index, psx_pad_file(), lks_psx_pad_binds_delete);
}

void launcher_binds_prepare_psx_launch(LauncherModel* model, const LauncherPadState* pads, int count) {
    if (!system_is(model, "psx")) return;
    const std::string pads_file = psx_pad_file();
    // All indexes are covered, not just the visible players, and in ascending order, which
    // held_before relies on.
    for (int i = 0; i < kLauncherMaxPlayers; ++i) {
        if (on_gamepad(model, i)) prepare_player(model, i, pads_file, pads, count);
    }
}

int launcher_binds_psx_known_count(void) { return lks_psx_pad_binds_known_count(psx_pad_file().c_str()); }

int launcher_binds_psx_known_at(int index, char* guid, int guid_size, char* name, int name_size) {
    return lks_psx_pad_binds_known_at(psx_pad_file().c_str(), index, guid, guid_size, name, name_size);
}

int launcher_binds_psx_name_is_custom(const char* guid) {
    if (!guid || !*guid) return 0;
    return lks_psx_pad_binds_name_is_custom(psx_pad_file().c_str(), guid);
}

}  // extern "C"
