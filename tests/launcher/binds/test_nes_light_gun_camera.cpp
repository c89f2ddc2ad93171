// The NES light gun and camera controls through the dispatch: the switches taken into the model
// from the file or from the host's overrides, and the camera labels shown, set and reset only
// while the bind file holds them.
#include <SDL.h>

#include <cstring>
#include <string>

#include "binds_model.h"
#include "launcher/binds/stores/nes_binds.h"

namespace {

using binds_test::BindsModel;

// Adds nothing to the shared fixture and only gives these tests a suite name of their own.
class NesLightGunCamera : public BindsModel {};

TEST_F(NesLightGunCamera, TheSwitchesComeFromTheFileOrFromTheHost) {
    // An override counts only while the host keeps the bindings: -1 is off, while 0 and 1 are on.
    // In the fourth row the file says no twice, yet both switches end up on because the host's
    // zeros decide. In the second row the host keeps nothing, so its two -1 are ignored.
    const struct {
        const char* file;  // null: no file
        uint8_t host_keeps;
        int32_t mouse_override, crosshair_override;
        uint8_t mouse, crosshair;
    } cases[] = {
        {"[player1]\nup = W\n", 0, 0, 0, 1, 1},
        {nullptr, 0, -1, -1, 1, 1},
        {"[zapper]\nmouse = no\ncrosshair = yes\n", 0, 0, 0, 0, 1},
        {"[zapper]\nmouse = no\ncrosshair = no\n", 1, 0, 0, 1, 1},
        {nullptr, 1, -1, 1, 0, 1},
        {nullptr, 1, 1, -1, 1, 0},
    };
    for (const auto& c : cases) {
        // Clears the file of the previous row, since a row with a null text has to start without
        // one. A failed removal does no harm.
        std::remove(dir.file("keybinds.ini").c_str());
        if (c.file) dir.write("keybinds.ini", c.file);
        model->bindings_in_settings = c.host_keeps;
        model->settings.zapper_mouse_override = c.mouse_override;
        model->settings.zapper_crosshair_override = c.crosshair_override;
        // Starts at 7, which no row expects, so a load that left the switches alone would fail.
        model->zapper_mouse = model->zapper_crosshair = 7;
        load(&kSystemProfileNes, "keybinds.ini");
        EXPECT_EQ(model->zapper_mouse, c.mouse) << (c.file ? c.file : "no file") << " host " << int(c.host_keeps);
        EXPECT_EQ(model->zapper_crosshair, c.crosshair);
        // Without the host's bindings a load creates the file if it is absent. With them it must
        // not create one.
        EXPECT_EQ(dir.exists("keybinds.ini"), c.file != nullptr || !c.host_keeps) << "the host's bindings open no file";
    }
}

TEST_F(NesLightGunCamera, TheHostsBindingsLeaveRowsAndCameraAlone) {
    // This file lacks the camera section, which an ordinary load would add, so the unchanged text
    // at the end also proves that the store was never initialised on it.
    dir.write("keybinds.ini", "[player1]\nup = W\n");
    model->bindings_in_settings = 1;
    load(&kSystemProfileNes, "keybinds.ini");
    EXPECT_EQ(key(1, 0), "-");
    EXPECT_STREQ(model->camera_labels[0], "-");
    // With no camera labels held, neither setting nor resetting may reach the file.
    launcher_binds_set_camera(model.get(), 0, SDL_SCANCODE_TAB);
    launcher_binds_reset_camera(model.get());
    EXPECT_STREQ(model->camera_labels[0], "-");
    EXPECT_EQ(dir.read("keybinds.ini"), "[player1]\nup = W\n");
}

TEST_F(NesLightGunCamera, CameraControlsAreShownSetClearedAndReset) {
    // There is no file yet, so the labels that follow are those of the newly created one.
    load(&kSystemProfileNes, "keybinds.ini");
    EXPECT_STREQ(model->camera_labels[0], "Keypad 8");
    EXPECT_STREQ(model->camera_labels[11], "Keypad 0");
    // Button 4 is a, whose default key is Z.
    EXPECT_EQ(key(1, 4), "Z");
    launcher_binds_set_camera(model.get(), 11, SDL_SCANCODE_TAB);
    EXPECT_STREQ(model->camera_labels[11], "Tab");
    EXPECT_NE(dir.read("keybinds.ini").find("toggle = Tab\n"), std::string::npos);
    // Code 0 clears the control. The label says so in words, while the store reads back 0.
    launcher_binds_set_camera(model.get(), 3, 0);
    EXPECT_STREQ(model->camera_labels[3], "(unbound)");
    EXPECT_EQ(lks_nes_camera_bind_get(dir.file("keybinds.ini").c_str(), 3), 0);
    // Taken after the valid changes, so that the two numbers outside 0 to 11 are measured against
    // a file that already differs from the defaults.
    const std::string before = dir.read("keybinds.ini");
    launcher_binds_set_camera(model.get(), 12, SDL_SCANCODE_Q);
    launcher_binds_set_camera(model.get(), -1, SDL_SCANCODE_Q);
    EXPECT_EQ(dir.read("keybinds.ini"), before);
    // One reset restores both controls changed above, the rebound toggle and the cleared
    // look_right.
    launcher_binds_reset_camera(model.get());
    EXPECT_STREQ(model->camera_labels[11], "Keypad 0");
    EXPECT_STREQ(model->camera_labels[3], "Keypad 6");
}

TEST_F(NesLightGunCamera, OtherSystemsLeaveTheCameraLabelsUntouched) {
    load(&kSystemProfileGba, "keybinds.ini");
    launcher_binds_refresh_camera(model.get());
    launcher_binds_set_camera(model.get(), 0, SDL_SCANCODE_TAB);
    launcher_binds_reset_camera(model.get());
    // The labels still hold the dash they started with, so none of the three calls filled them in
    // for this system.
    for (const auto& row : model->camera_labels) EXPECT_STREQ(row, "-");
    // A null model is accepted.
    launcher_binds_refresh_camera(nullptr);
}

TEST_F(NesLightGunCamera, TheSwitchesAreWrittenWhateverTheSystem) {
    load(&kSystemProfileGba, "keybinds.ini");
    // Takes no model: the switches go to the bind file of the last load, even though that load was
    // for another system.
    launcher_binds_set_zapper(0, 1);
    EXPECT_NE(dir.read("keybinds.ini").find("[zapper]\nmouse = false\ncrosshair = true\n"), std::string::npos);
    // Put to a value that is neither on nor off, so the 0 below can only come from loading the
    // file again.
    model->zapper_mouse = 7;
    load(&kSystemProfileNes, "keybinds.ini");
    EXPECT_EQ(model->zapper_mouse, 0);
    EXPECT_EQ(model->zapper_crosshair, 1);
}

}  // namespace
