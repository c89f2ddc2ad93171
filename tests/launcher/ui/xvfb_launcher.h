#pragma once
// The real launcher window on an X display (Xvfb and Mesa) for the screens' end-to-end tests: UI
// scripts run on it, clicks go where the item recorder saw a label in the last run, and shots
// land beside the test executables. Skips without a display.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model_fixture.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "launcher/ui/widgets/imgui_compat.h"

namespace ui_test {

class XvfbLauncher : public testing::Test {
public:
    LauncherPlatform platform{};
    std::unique_ptr<LauncherModel> model = model_test::gba_model();
    LauncherTheme theme{};
    std::vector<kelvarune::launcher::RecordedItem> seen;

    // Derived fixtures call this first and stop when the test was skipped or failed.
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display (install xvfb for xvfb-run)";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        for (const char* name : {"LNG_FORCE_SCALE", "LNG_FORCE_USABLE_BOUNDS", "LNG_TEST_HIDDEN", "LNG_SCRIPT",
                                 "LNG_SMOKE_FRAMES", "LNG_NAV_ALWAYS", "RECOMP_APPIMAGE_PATH", "RECOMP_DISC_HINT"})
            unsetenv(name);
        launcher_theme_by_name(&theme, "GBA");
        ASSERT_TRUE(launcher_platform_open(&platform, "Thornvale launcher test", 1100, 700)) << SDL_GetError();
        opened_ = true;
        kelvarune::launcher::record_items(&seen);
    }
    bool stopped() const { return IsSkipped() || HasFatalFailure(); }
    void TearDown() override {
        kelvarune::launcher::record_items(nullptr);
        if (opened_) launcher_platform_close(&platform);
    }

    int run(const std::string& script) {
        seen.clear();
        model->launch_result = 0;
        setenv("LNG_SCRIPT", script.c_str(), 1);
        const int result = launcher_backend_run(&platform, model.get(), theme);
        unsetenv("LNG_SCRIPT");
        return result;
    }
    // Where the last run drew `label`, as a script's click position.
    std::string at(const std::string& label) const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
            if (it->label != label) continue;
            const ImVec2 c = it->rect.GetCenter();
            return std::to_string(int(c.x)) + "," + std::to_string(int(c.y));
        }
        ADD_FAILURE() << label << " was not drawn";
        return "0,0";
    }
    bool drew(const std::string& label) const {
        for (const auto& it : seen)
            if (it.label == label) return true;
        return false;
    }
    // A fresh shot's path in the build folder `folder` (relative to the build's root).
    static std::string shot(const std::string& folder, const char* name) {
        const std::string path = std::string(KV_BINARY_DIR) + "/" + folder + "/" + name;
        std::remove(path.c_str());
        return path;
    }

private:
    bool opened_ = false;
};

}  // namespace ui_test
