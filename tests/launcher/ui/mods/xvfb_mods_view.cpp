// The mods view in the real launcher window (Xvfb and Mesa) over this program's own provider, with
// a package of two versions on disk: shots of the features tab with a feature's options and of the
// installed packages tab, taken by a UI script that clicks the tab where the recorder saw it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launcher/ui/mods/own_mods.h"
#include "launcher/ui/xvfb_launcher.h"
#include "mods/mod_provider.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Two features in different groups and two kinds of option give the shots something of each to
// show. The integer option starts at 40, five steps of 8 above its minimum, and reaches 120 after
// ten more.
std::string manifest(const std::string& version) {
    using namespace mods_test;
    return manifest_head("margins", version, "Margin Pack",
                         "author = \"Ann and Bob\"\ndescription = \"Fills the widescreen margins from the map.\"\n"
                         "license = \"MIT\"\n") +
           manifest_feature("view", "Wide margins",
                            "group = \"Video\"\ndescription = \"Draws the map beyond the screen's edges.\"\n") +
           manifest_feature("quiet", "Quiet menus", "group = \"Audio\"\n") +
           "[[option]]\nfeature = \"view\"\nid = \"smooth\"\nlabel = \"Smooth scrolling\"\ntype = \"boolean\"\n"
           "default = \"true\"\n[[option]]\nfeature = \"view\"\nid = \"width\"\nlabel = \"Margin width\"\n"
           "group = \"Layout\"\ntype = \"integer\"\ndefault = \"40\"\nmin = 0\nmax = 120\nstep = 8\n";
}

// Puts both versions on disk as unpacked folders instead of installing them, then starts the
// provider and hands it to the model. The folders have to exist before the start, because the
// feature is enabled right after it.
class ModsViewGl : public ui_test::XvfbLauncher {
public:
    kvtest::ScratchDir dir;

    void SetUp() override {
        XvfbLauncher::SetUp();
        // When the base class has stopped the test, the model and provider are left alone.
        if (stopped()) return;
        for (const char* version : {"1.0", "1.1"}) {
            fs::create_directories(dir.file(std::string("mods/packages/margins/") + version));
            dir.write(std::string("mods/packages/margins/") + version + "/manifest.toml", manifest(version));
        }
        std::string error;
        ASSERT_TRUE(mods_test::start_own_mods(dir.file("mods"), &error)) << error;
        model->mod_provider = gba_mod_runtime_launcher_provider_c();
        const RecompLauncherCModProvider* p = model->mod_provider;
        // Switched on through the provider, without a click. "quiet" stays off, so the first shot
        // has one feature in each state.
        ASSERT_EQ(p->feature_enable(p->user, "margins", "view", 1), 1);
        model->view = 4;
    }
    void TearDown() override {
        // The launcher goes down first, while the provider its model points to is still running.
        XvfbLauncher::TearDown();
        mods_test::stop_own_mods();
    }
    static std::string shot(const char* name) { return XvfbLauncher::shot("tests/launcher/ui/mods", name); }
};

TEST_F(ModsViewGl, TheFeaturesAndPackagesTabsOfAnInstalledPackage) {
    const std::string features = shot("mods_features.png");
    EXPECT_EQ(run("wait:4;shot:" + features + ";quit"), 2);
    EXPECT_TRUE(fs::is_regular_file(features));
    // The labels cover both group names, both features and the options of the enabled one;
    // "##integer" is an ImGui id with no visible text.
    for (const char* label : {"Install .gbamod", "Disable all", "Audio", "Video", "Quiet menus", "Wide margins",
                              "Smooth scrolling", "Layout", "##integer"})
        EXPECT_TRUE(drew(label)) << label;

    const std::string packages = shot("mods_packages.png");
    // The tab's position comes from what the run above recorded, so the features run has to come
    // first.
    const std::string tab = at("Installed packages");
    EXPECT_EQ(run("wait:2;click:" + tab + ";wait:3;shot:" + packages + ";quit"), 2);
    EXPECT_TRUE(fs::is_regular_file(packages));
    for (const char* label : {"Margin Pack", "by: ", "Ann and Bob", "License: MIT", "##mod_version", "Remove"})
        EXPECT_TRUE(drew(label)) << label;
}

}  // namespace
