// The mods view end to end over this program's own provider, in the whole launcher window of the
// headless harness: two versions of a .gbamod made by the test are installed through the
// built-in browser, a feature is switched on and configured, the package is rolled back and the
// old version removed. Every file of the test's folder is compared before and after.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/frame/launcher_window.h"
#include "launcher/ui/mods/own_mods.h"
#include "launcher/ui/pickers/file_browser.h"
#include "launcher/ui/ui_harness.h"
#include "mods/mod_provider.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvarune::launcher;

// The text depends on the version alone, so a test can build it again later and compare it with
// the unpacked manifest byte for byte. The one option starts at "true", so a single click must
// turn it to "false".
std::string manifest(const std::string& version) {
    return mods_test::manifest_head("pack", version, "Margin Pack", "author = \"Someone\"\n") +
           mods_test::manifest_feature("view", "Wide margins") +
           "[[option]]\nfeature = \"view\"\nid = \"smooth\"\nlabel = \"Smooth scrolling\"\ntype = \"boolean\"\n"
           "default = \"true\"\n";
}

// Every file and folder under `root`, by relative path, with the file's bytes.
std::map<std::string, std::string> tree(const kvtest::ScratchDir& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        // Names relative to the scratch folder let a snapshot be compared with literal paths such
        // as "mods/packages/pack/1.0".
        const std::string name = fs::relative(e.path(), dir.path()).string();
        // A folder gets a fixed marker instead of bytes, so it can be added or removed but never
        // count as changed, and an empty folder is noticed too.
        out[name] = e.is_directory() ? "<folder>" : dir.read(name);
    }
    return out;
}

// What `after` adds to and removes from `before`: "+path" and "-path", changed files as "~path".
std::vector<std::string> changes(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    // The order is fixed: additions and changes come first, sorted by path because the map is
    // sorted, then the removals. Expected lists have to be written in that order.
    std::vector<std::string> out;
    for (const auto& [name, bytes] : after) {
        const auto old = before.find(name);
        if (old == before.end()) out.push_back("+" + name);
        else if (old->second != bytes) out.push_back("~" + name);
    }
    for (const auto& [name, bytes] : before)
        if (!after.count(name)) out.push_back("-" + name);
    return out;
}

// Each test gets its own scratch folder, harness and model, while PATH, HOME, the file picker and
// the provider belong to the whole process and have to be put back in TearDown.
class OwnProvider : public testing::Test {
protected:
    void SetUp() override {
        // getenv gives null for an unset variable, and a std::string cannot be built from null, so
        // such a variable is kept as empty text.
        saved_path_ = getenv("PATH") ? getenv("PATH") : "";
        saved_home_ = getenv("HOME") ? getenv("HOME") : "";
        fs::create_directories(dir.file("bin"));
        fs::create_directories(dir.file("in"));
        // The archives have to be packed before PATH is replaced below: the shell finds zip
        // through PATH, and the new `bin` folder is empty.
        for (const char* version : {"1.0", "1.1"}) archive(version);
        setenv("PATH", dir.file("bin").c_str(), 1);  // no desktop picker: the built-in browser
        // The tests click an archive's name right after opening the browser, without changing
        // folder first, and the archives lie in `in`.
        setenv("HOME", dir.file("in").c_str(), 1);
        std::string error;
        // A failure here leaves SetUp at once; gtest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(mods_test::start_own_mods(dir.file("mods"), &error)) << error;
        m->mod_provider = gba_mod_runtime_launcher_provider_c();
        ASSERT_NE(m->mod_provider, nullptr);
        m->view = 4;
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        setenv("HOME", saved_home_.c_str(), 1);
        // The picker state is global, so a browser left open by a failed test would otherwise
        // still be open in the next one.
        ui::g_picker = ui::BuiltinPickerState{};
        mods_test::stop_own_mods();
    }
    // in/pack-<version>.gbamod, packed by Debian's zip from a folder it then removes.
    void archive(const std::string& version) {
        const std::string src = "src-" + version;
        fs::create_directories(dir.file(src + "/data"));
        dir.write(src + "/manifest.toml", manifest(version));
        dir.write(src + "/data/margin.bin", std::string(64, 'm'));
        // zip runs inside the source folder and packs ".", which puts manifest.toml at the top of
        // the archive and not under "src-1.0/". The quotes keep a path with spaces in one piece.
        const std::string command = "cd '" + dir.file(src) + "' && zip -q -r -X '" +
                                    dir.file("in/pack-" + version + ".gbamod") + "' .";
        // A failed ASSERT leaves only this helper, not SetUp, but it still keeps the test body
        // from running.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        fs::remove_all(dir.file(src));
    }

    void frames(int n = 2) {
        for (int i = 0; i < n; ++i) h.frame([&] { draw_launcher_window(m.get(), h.theme); });
    }
    // The frames before the click make sure the label is on screen, the callback draws while the
    // harness clicks, and the last frame shows the result. In ImGui labels the text from "##" on
    // is not displayed, so "Remove##confirm" is a different item from "Remove" although both read
    // the same.
    void click(const std::string& label) {
        frames();
        ASSERT_TRUE(h.click(label, [&] { frames(1); })) << label << " is not drawn";
        frames(1);
    }
    void install(const std::string& version) {
        click("Install .gbamod");
        ASSERT_TRUE(ui::g_picker.open);
        click("pack-" + version + ".gbamod");
        click("Use selected file");
        EXPECT_FALSE(ui::g_picker.open);
        // The status reads the same for every version, so the version is added to the failure
        // message to tell the two installs apart.
        EXPECT_STREQ(m->mods_status, "Package installed. Changes apply when you press PLAY.") << version;
    }
    // Reads entry 0, which is enough because the tests install a single package; its two versions
    // share one entry that reports the version in force. EXPECT is used since ASSERT cannot stand
    // in a function that returns a value.
    RecompLauncherCModPackage package() const {
        RecompLauncherCModPackage out{};
        EXPECT_EQ(m->mod_provider->package_get(m->mod_provider->user, 0, &out), 1);
        return out;
    }
    RecompLauncherCModFeature feature() const {
        RecompLauncherCModFeature out{};
        EXPECT_EQ(m->mod_provider->feature_get(m->mod_provider->user, 0, &out), 1);
        return out;
    }

    // Members are destroyed in reverse order, so the folder outlives the harness and the model.
    kvtest::ScratchDir dir;
    ui_test::Harness h{false, ImVec2(1280, 900)};
    std::unique_ptr<LauncherModel> m = model_test::gba_model();

private:
    std::string saved_path_;
    std::string saved_home_;
};

TEST_F(OwnProvider, InstallConfigureRollBackAndRemoveChangeOnlyThePackageFolders) {
    // Taken after SetUp, so the archives and whatever the provider's start created are part of the
    // baseline and do not appear in the lists below.
    const auto start = tree(dir);
    frames();
    EXPECT_NE(h.item("No mod features installed."), nullptr);

    install("1.0");
    // The newer version goes in last and is in force without being chosen.
    install("1.1");
    const std::vector<std::string> unpacked = {
        "+mods/packages/pack",
        "+mods/packages/pack/1.0",
        "+mods/packages/pack/1.0/data",
        "+mods/packages/pack/1.0/data/margin.bin",
        "+mods/packages/pack/1.0/manifest.toml",
        "+mods/packages/pack/1.1",
        "+mods/packages/pack/1.1/data",
        "+mods/packages/pack/1.1/data/margin.bin",
        "+mods/packages/pack/1.1/manifest.toml",
    };
    const auto installed = tree(dir);
    ASSERT_EQ(changes(start, installed), unpacked);
    EXPECT_EQ(installed.at("mods/packages/pack/1.1/manifest.toml"), manifest("1.1"));
    EXPECT_STREQ(package().version, "1.1") << "the new version is in force";

    // The feature on, then its option changed: only the provider's selection changes.
    click("##enabled pack/view");
    EXPECT_EQ(feature().enabled, 1);
    click("Smooth scrolling");
    RecompLauncherCModOption option{};
    ASSERT_EQ(m->mod_provider->feature_option_get(m->mod_provider->user, "pack", "view", 0, &option), 1);
    EXPECT_STREQ(option.value, "false");
    EXPECT_TRUE(changes(installed, tree(dir)).empty());

    // Roll back to 1.0 on the packages tab.
    click("Installed packages");
    // The first click opens the version choice, the second picks the entry in it.
    click("##mod_version");
    click("1.0");
    EXPECT_STREQ(package().version, "1.0");
    // The feature follows its package: it now comes from 1.0 as well.
    EXPECT_STREQ(feature().package_version, "1.0");

    // The version in force cannot go while its feature is on.
    click("Remove");
    // Removal takes two clicks, and the question names the version, which shows that 1.0 and not
    // 1.1 is about to go.
    ASSERT_NE(h.item("Remove Margin Pack 1.0 from this installation?"), nullptr);
    click("Remove##confirm");
    EXPECT_STREQ(m->mods_status, "Disable this package's features before removing it.");
    EXPECT_TRUE(fs::is_directory(dir.file("mods/packages/pack/1.0")));

    click("Features");
    click("Disable all");
    EXPECT_STREQ(m->mods_status, "All mod features disabled. Changes apply on PLAY.");
    EXPECT_EQ(feature().enabled, 0);
    click("Installed packages");
    click("Remove");
    click("Remove##confirm");
    // With 1.0 gone, 1.1 is in force again without another choice.
    EXPECT_STREQ(package().version, "1.1");
    frames();
    EXPECT_EQ(h.item("##mod_version"), nullptr) << "one version left";

    const std::vector<std::string> kept = {
        "+mods/packages/pack",
        "+mods/packages/pack/1.1",
        "+mods/packages/pack/1.1/data",
        "+mods/packages/pack/1.1/data/margin.bin",
        "+mods/packages/pack/1.1/manifest.toml",
    };
    // Compared with the very first snapshot, so the folder must look as if 1.1 alone had been
    // installed.
    EXPECT_EQ(changes(start, tree(dir)), kept);
}

TEST_F(OwnProvider, AnArchiveThatIsNoPackageIsRefusedAndLeavesNothingBehind) {
    // Written before the snapshot, or the broken archive itself would be listed as an addition.
    dir.write("in/broken.gbamod", "not a zip archive at all");
    const auto start = tree(dir);
    click("Install .gbamod");
    click("broken.gbamod");
    click("Use selected file");
    // The exact wording of the refusal is left open: any text passes that is neither empty nor the
    // success message.
    EXPECT_STRNE(m->mods_status, "");
    EXPECT_STRNE(m->mods_status, "Package installed. Changes apply when you press PLAY.");
    frames();
    EXPECT_NE(h.item(m->mods_status), nullptr) << "the reason is shown";
    EXPECT_TRUE(changes(start, tree(dir)).empty());
}

}  // namespace
