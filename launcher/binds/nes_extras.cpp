// The NES light gun and camera controls, which live in the NES store's file unless the host
// keeps the bindings in the model.
#include "launcher/binds/bind_paths.h"
#include "launcher/binds/bind_rows.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/stores/nes_binds.h"

namespace kelvarune::binds {
namespace {

std::string nes_file() { return bind_file("keybinds.ini"); }

bool camera_editable(const LauncherModel* model) { return system_is(model, "nes") && !host_keeps_bindings(model); }

// An override of -1 switches the flag off; 0 (not set) and 1 leave it on.
uint8_t from_override(int32_t value) { return value < 0 ? 0 : 1; }

}  // namespace

void load_zapper(LauncherModel* model) {
    if (host_keeps_bindings(model)) {
        model->zapper_mouse = from_override(model->settings.zapper_mouse_override);
        model->zapper_crosshair = from_override(model->settings.zapper_crosshair_override);
        return;
    }
    const std::string file = nes_file();
    lks_nes_binds_init(file.c_str());
    int32_t mouse = 1, crosshair = 1;
    lks_nes_zapper_get(file.c_str(), &mouse, &crosshair);
    model->zapper_mouse = mouse != 0;
    model->zapper_crosshair = crosshair != 0;
}

}  // namespace kelvarune::binds

using namespace kelvarune::binds;

extern "C" {

void launcher_binds_set_zapper(int mouse, int crosshair) { lks_nes_zapper_set(nes_file().c_str(), mouse, crosshair); }

void launcher_binds_refresh_camera(LauncherModel* model) {
    if (!camera_editable(model)) return;
    const std::string file = nes_file();
    for (int i = 0; i < kLauncherCameraBindings; ++i)
        set_key_label(model->camera_labels[i], lks_nes_camera_bind_get(file.c_str(), i));
}

void launcher_binds_set_camera(LauncherModel* model, int index, int32_t code) {
    if (!camera_editable(model) || index < 0 || index >= kLauncherCameraBindings) return;
    lks_nes_camera_bind_set(nes_file().c_str(), index, code);
    set_key_label(model->camera_labels[index], code);
}

void launcher_binds_reset_camera(LauncherModel* model) {
    if (!camera_editable(model)) return;
    lks_nes_camera_bind_reset(nes_file().c_str());
    launcher_binds_refresh_camera(model);
}

}  // extern "C"
