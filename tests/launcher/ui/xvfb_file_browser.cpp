// The built-in browser in the real launcher window (Xvfb and Mesa), with no desktop picker on
// PATH: a UI script clicks a ROM and then a BIOS in it, at the places the item recorder saw them.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/model_fixture.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/ui/file_browser.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_backend.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using kelvarune::launcher::RecordedItem;
using kelvarune::launcher::record_items;
using namespace kelvarune::launcher::ui;

class BrowserGl : public testing::Test {
public:
    kvtest::ScratchDir dir;
    LauncherPlatform platform{};
    std::unique_ptr<LauncherModel> model = model_test::gba_model();
    LauncherTheme theme{};
    std::vector<RecordedItem> seen;
    std::string saved_path = getenv("PATH") ? getenv("PATH") : "";

    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display (install xvfb for xvfb-run)";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        for (const char* name : {"LNG_FORCE_SCALE", "LNG_FORCE_USABLE_BOUNDS", "LNG_TEST_HIDDEN", "LNG_SCRIPT",
                                 "LNG_SMOKE_FRAMES", "LNG_NAV_ALWAYS", "RECOMP_APPIMAGE_PATH", "RECOMP_DISC_HINT"})
            unsetenv(name);
        fs::create_directory(dir.file("bin"));
        setenv("PATH", dir.file("bin").c_str(), 1);  // no desktop picker
        fs::create_directory(dir.file("roms"));
        setenv("HOME", dir.file("roms").c_str(), 1);
        launcher_theme_by_name(&theme, "GBA");
        ASSERT_TRUE(launcher_platform_open(&platform, "Thornvale browser test", 1100, 700)) << SDL_GetError();
        record_items(&seen);
    }
    void TearDown() override {
        record_items(nullptr);
        launcher_platform_close(&platform);
        setenv("PATH", saved_path.c_str(), 1);
        g_picker = BuiltinPickerState{};
    }

    int run(const std::string& script) {
        seen.clear();
        model->launch_result = 0;
        setenv("LNG_SCRIPT", script.c_str(), 1);
        const int result = launcher_backend_run(&platform, model.get(), theme);
        unsetenv("LNG_SCRIPT");
        return result;
    }
    // Where the last frame drew `label`, as a script's click position.
    std::string at(const std::string& label) const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
            if (it->label != label) continue;
            const ImVec2 c = it->rect.GetCenter();
            return std::to_string(int(c.x)) + "," + std::to_string(int(c.y));
        }
        ADD_FAILURE() << label << " was not drawn";
        return "0,0";
    }
    // A fresh shot's path beside the test.
    static std::string shot(const char* name) {
        const std::string path = std::string(KV_BINARY_DIR) + "/tests/launcher/ui/" + name;
        std::remove(path.c_str());
        return path;
    }
    // Shows the browser, then clicks `row` and the accept button once a new run has laid it out.
    void pick(const std::string& row, const std::string& shot) {
        ASSERT_TRUE(g_picker.open);
        EXPECT_EQ(run("wait:3;shot:" + shot + ";quit"), 2);
        EXPECT_TRUE(fs::is_regular_file(shot));
        const std::string click_row = at(row);
        const std::string click_accept = at("Use selected file");
        EXPECT_EQ(run("wait:3;click:" + click_row + ";wait:2;click:" + click_accept + ";wait:2;quit"), 2);
        EXPECT_FALSE(g_picker.open);
    }
};

TEST_F(BrowserGl, AScriptPicksARomAndThenABiosInTheBuiltInBrowser) {
    const std::string rom = dir.write("roms/thornvale.gba", std::string(4096, 'r'));
    const std::string bios = dir.write("roms/gba_bios.bin", std::string(16384, 'b'));
    dir.write("roms/readme.txt", "not listed");
    fs::create_directory(dir.file("roms/saves"));
    const char* const patterns[] = {"*.gba"};
    request_rom_picker(model.get(), "", patterns, 1, "Game Boy Advance ROM (.gba)", false);
    pick("thornvale.gba", shot("file_browser_rom.png"));
    EXPECT_STREQ(launcher_model_rom_path(model.get()), rom.c_str());

    request_bios_picker(model.get(), "", false);
    EXPECT_EQ(std::string(g_picker.selection), rom) << "opens at the media file";
    pick("gba_bios.bin", shot("file_browser_bios.png"));
    EXPECT_STREQ(model->settings.bios_path, bios.c_str());
}

}  // namespace
