// The N64 profile of the pad a player uses: saved, renamed or forgotten in the N64 pad file.
#include <algorithm>
#include <cstring>
#include <string>

#include "launcher/binds/bind_paths.h"
#include "launcher/binds/bind_rows.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/stores/console_pad_binds.h"
#include "launcher/launcher_model_input.h"
#include "launcher/launcher_text.h"

namespace kelvarune::binds {
namespace {

// Each entry point turns the player number into a model index and leaves the pad file untouched
// when that index is negative. Saving writes the pad's name, its custom-name flag and the dead
// zone, then puts the same name back into the model. Renaming and forgetting hand the store's own
// function to helpers that the PLAYSTATION pads use too, so both systems go through the same
// steps.
int n64_pad_player(const LauncherModel* model, int player) { return pad_player(model, "n64", player); }

}  // namespace
}  // namespace kelvarune::binds

using namespace kelvarune::binds;

extern "C" {

void launcher_binds_save_n64_gamepad(LauncherModel* model, int player) {
    const int index = n64_pad_player(model, player);
    if (index < 0 || !on_gamepad(model, index)) return;
    const std::string pads = n64_pad_file();
    const char* guid = pad_guid(model, index);
    const char* own = model->pad_name[index];
    // An empty name or the placeholder is replaced by one made from the GUID, so "Gamepad" is not
    // stored as the pad's name.
    const std::string name = !*own || std::strcmp(own, "Gamepad") == 0 ? fallback_pad_name(guid) : own;
    lks_n64_pad_binds_save_profile(pads.c_str(), guid, name.c_str(),
                                   lks_n64_pad_binds_name_is_custom(pads.c_str(), guid),
                                   std::clamp(model->settings.deadzone[index], 0, 100));
    launcher_text_set(model->pad_name[index], name.c_str());
    refresh_all(model);
}

void launcher_binds_rename_n64_gamepad(LauncherModel* model, int player, const char* name) {
    const int index = n64_pad_player(model, player);
    if (index < 0 || !name || !*name) return;
    rename_pad(model, index, n64_pad_file(), name, lks_n64_pad_binds_rename);
}

void launcher_binds_delete_n64_gamepad(LauncherModel* model, int player) {
    const int index = n64_pad_player(model, player);
    if (index < 0) return;
    forget_pad(model, index, n64_pad_file(), lks_n64_pad_binds_delete);
}

}  // extern "C"
