// The mods view in the real launcher window (Xvfb and Mesa) over this program's own provider, with
// a package of two versions on disk: shots of the features tab with a feature's options and of the
// installed packages tab, taken by a UI script that clicks the tab where the recorder saw it.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/sha1.h"
#include "launcher/model_fixture.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_backend.h"
#include "mods/mod_plugins.h"
#include "mods/mod_provider.h"
#include "mods/mod_runtime.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using kelvarune::launcher::RecordedItem;
using kelvarune::launcher::record_items;

constexpr char kGame[] = "thornvale-us";
constexpr char kRom[] = "a stand-in ROM image";
constexpr char kPlugin[] = "test.mods-shot";

int activate() { return 0; }
const bool kRegistered = gba_mod_register_activation_plugin(kPlugin, activate);

std::string manifest(const std::string& version) {
    return "format_version = 1\nid = \"margins\"\nversion = \"" + version +
           "\"\nname = \"Margin Pack\"\nauthor = \"Ann and Bob\"\ndescription = \"Fills the widescreen margins "
           "from the map.\"\nlicense = \"MIT\"\n[[target]]\ngame_id = \"" + kGame + "\"\nrom_sha1 = \"" +
           gba::sha1(kRom, sizeof kRom - 1).hex() +
           "\"\n[[feature]]\nid = \"view\"\nname = \"Wide margins\"\ngroup = \"Video\"\ndescription = \"Draws the "
           "map beyond the screen's edges.\"\n[[plugin]]\nfeature = \"view\"\nid = \"" + kPlugin +
           "\"\n[[feature]]\nid = \"quiet\"\nname = \"Quiet menus\"\ngroup = \"Audio\"\n[[plugin]]\nfeature = "
           "\"quiet\"\nid = \"" + kPlugin +
           "\"\n[[option]]\nfeature = \"view\"\nid = \"smooth\"\nlabel = \"Smooth scrolling\"\ntype = \"boolean\"\n"
           "default = \"true\"\n[[option]]\nfeature = \"view\"\nid = \"width\"\nlabel = \"Margin width\"\n"
           "group = \"Layout\"\ntype = \"integer\"\ndefault = \"40\"\nmin = 0\nmax = 120\nstep = 8\n";
}

class ModsViewGl : public testing::Test {
public:
    kvtest::ScratchDir dir;
    LauncherPlatform platform{};
    std::unique_ptr<LauncherModel> model = model_test::gba_model();
    LauncherTheme theme{};
    std::vector<RecordedItem> seen;

    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display (install xvfb for xvfb-run)";
        ASSERT_TRUE(kRegistered);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        for (const char* name : {"LNG_FORCE_SCALE", "LNG_FORCE_USABLE_BOUNDS", "LNG_TEST_HIDDEN", "LNG_SCRIPT",
                                 "LNG_SMOKE_FRAMES", "LNG_NAV_ALWAYS"})
            unsetenv(name);
        for (const char* version : {"1.0", "1.1"}) {
            fs::create_directories(dir.file(std::string("mods/packages/margins/") + version));
            dir.write(std::string("mods/packages/margins/") + version + "/manifest.toml", manifest(version));
        }
        std::string error;
        ASSERT_TRUE(kelvarune::mod_runtime_initialize(dir.file("mods"), kGame, gba::sha1(kRom, sizeof kRom - 1).hex(),
                                                      &error))
            << error;
        model->mod_provider = gba_mod_runtime_launcher_provider_c();
        const RecompLauncherCModProvider* p = model->mod_provider;
        ASSERT_EQ(p->feature_enable(p->user, "margins", "view", 1), 1);
        model->view = 4;
        launcher_theme_by_name(&theme, "GBA");
        ASSERT_TRUE(launcher_platform_open(&platform, "Thornvale mods test", 1100, 700)) << SDL_GetError();
        record_items(&seen);
    }
    void TearDown() override {
        record_items(nullptr);
        launcher_platform_close(&platform);
        kelvarune::mod_runtime_initialize("", "", "", nullptr);
    }

    int run(const std::string& script) {
        seen.clear();
        model->launch_result = 0;
        setenv("LNG_SCRIPT", script.c_str(), 1);
        const int result = launcher_backend_run(&platform, model.get(), theme);
        unsetenv("LNG_SCRIPT");
        return result;
    }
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
        for (const RecordedItem& it : seen)
            if (it.label == label) return true;
        return false;
    }
    static std::string shot(const char* name) {
        const std::string path = std::string(KV_BINARY_DIR) + "/tests/launcher/ui/mods/" + name;
        std::remove(path.c_str());
        return path;
    }
};

TEST_F(ModsViewGl, TheFeaturesAndPackagesTabsOfAnInstalledPackage) {
    const std::string features = shot("mods_features.png");
    EXPECT_EQ(run("wait:4;shot:" + features + ";quit"), 2);
    EXPECT_TRUE(fs::is_regular_file(features));
    for (const char* label : {"Install .gbamod", "Disable all", "Audio", "Video", "Quiet menus", "Wide margins",
                              "Smooth scrolling", "Layout", "##integer"})
        EXPECT_TRUE(drew(label)) << label;

    const std::string packages = shot("mods_packages.png");
    const std::string tab = at("Installed packages");
    EXPECT_EQ(run("wait:2;click:" + tab + ";wait:3;shot:" + packages + ";quit"), 2);
    EXPECT_TRUE(fs::is_regular_file(packages));
    for (const char* label : {"Margin Pack", "by: ", "Ann and Bob", "License: MIT", "##mod_version", "Remove"})
        EXPECT_TRUE(drew(label)) << label;
}

}  // namespace
