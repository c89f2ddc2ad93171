// The launcher's table of mod operations, driven only through its function pointers on mods
// folders made by the test.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/sha1.h"
#include "mods/manifest/mod_model.h"
#include "mods/mod_plugins.h"
#include "mods/mod_provider.h"
#include "mods/mod_runtime.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr char kGame[] = "thornvale-us";
constexpr char kRomBytes[] = "a stand-in ROM image";
constexpr char kPlugin[] = "test.provider-view";
// Never registered, so a feature that uses it can be listed and enabled but leads to a finding.
constexpr char kAbsentPlugin[] = "test.provider-absent";

int activate() { return 0; }
// Runs during static initialisation, before any test. The registry is shared by the process, so
// once is enough, and SetUp checks that it worked.
const bool kRegistered = gba_mod_register_activation_plugin(kPlugin, activate);

// Leaves out the literal's terminating zero. The manifest's target and the runtime's start-up both
// use this digest, so the packages match the ROM.
std::string rom_sha1() { return gba::sha1(kRomBytes, sizeof kRomBytes - 1).hex(); }

// The text ends inside the [[target]] table, so the body must open with a table header of its own;
// bare keys would become part of the target.
std::string manifest(const std::string& id, const std::string& version, const std::string& body) {
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"Pack " + id +
           "\"\nauthor = \"Someone\"\n[[target]]\ngame_id = \"" + kGame + "\"\nrom_sha1 = \"" + rom_sha1() + "\"\n" +
           body;
}

// The extra text lands inside the [[feature]] table, before [[plugin]]. It has to be whole key
// lines ending in a newline.
std::string feature(const std::string& id, const std::string& plugin, const std::string& extra = "") {
    return "[[feature]]\nid = \"" + id + "\"\nname = \"Feature " + id + "\"\n" + extra + "[[plugin]]\nfeature = \"" +
           id + "\"\nid = \"" + plugin + "\"\n";
}

class ModProvider : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kRegistered); }
    // The runtime belongs to the whole process. Initialising it with empty arguments drops this
    // test's folder, and the next test can again start from an uninitialised state.
    void TearDown() override { kelvarune::mod_runtime_initialize("", "", "", nullptr); }

    // Only writes files, in the layout packages/id/version/manifest.toml. Call it before start(),
    // which is when the runtime is pointed at the folder.
    void install(const std::string& id, const std::string& version, const std::string& body) {
        fs::create_directories(fs::path(dir_.path()) / "mods/packages" / id / version);
        dir_.write("mods/packages/" + id + "/" + version + "/manifest.toml", manifest(id, version, body));
    }
    // Sets p_ only after the runtime has started, so a test must call this before using p_,
    // package() or error().
    void start() {
        std::string error;
        ASSERT_TRUE(kelvarune::mod_runtime_initialize(fs::path(dir_.path()) / "mods", kGame, rom_sha1(), &error))
            << error;
        p_ = gba_mod_runtime_launcher_provider_c();
        ASSERT_NE(p_, nullptr);
    }
    RecompLauncherCModPackage package(int index) const {
        RecompLauncherCModPackage out;
        // Fills the record with a non-zero pattern first, so a field the provider leaves unwritten
        // shows up as rubbish and not as a convenient zero.
        std::memset(&out, 0x55, sizeof out);
        EXPECT_EQ(p_->package_get(p_->user, index, &out), 1);
        return out;
    }
    // Copies the text at once, so a later provider call cannot change a result already taken.
    std::string error() const { return p_->error(p_->user); }

    kvtest::ScratchDir dir_;
    const RecompLauncherCModProvider* p_ = nullptr;
};

TEST_F(ModProvider, TheTableIsStaticAndHandedOutOnlyOnceInitialised) {
    const RecompLauncherCModProvider* table = kelvarune::mod_runtime_launcher_provider();
    ASSERT_NE(table, nullptr);
    // The C++ function returns the table at any time, while the C one returns null until the
    // runtime is initialised.
    EXPECT_EQ(gba_mod_runtime_launcher_provider_c(), nullptr);
    EXPECT_STREQ(table->archive_extension, ".gbamod");
    EXPECT_STREQ(table->archive_label, "GBA mod package");
    // Operations that are not offered are null pointers, so a caller must test these before
    // calling them.
    EXPECT_EQ(table->netplay_apply, nullptr);
    EXPECT_EQ(table->feature_resource_count, nullptr);
    EXPECT_EQ(table->catalogue_diagnostic_get, nullptr);
    EXPECT_EQ(table->flags.hide_developer_features, 0);
    EXPECT_EQ(table->flags.mod_preparation_offered, 0u);
    EXPECT_EQ(table->prepare, nullptr);
    EXPECT_EQ(table->preparation_stamp, nullptr);
    // Before initialisation these calls fail with 0, even with a null path or version, and do not
    // crash.
    EXPECT_EQ(table->install(table->user, nullptr), 0);
    EXPECT_EQ(table->remove(table->user, "pack", nullptr), 0);
    start();
    EXPECT_EQ(p_, table);
}

TEST_F(ModProvider, AnEmptyCatalogueCountsNothingAndGetsNothing) {
    start();
    RecompLauncherCModPackage package{};
    RecompLauncherCModFeature feature{};
    RecompLauncherCModVersion version{};
    EXPECT_EQ(p_->package_count(p_->user), 0);
    EXPECT_EQ(p_->feature_count(p_->user), 0);
    EXPECT_EQ(p_->package_get(p_->user, 0, &package), 0);
    EXPECT_EQ(p_->feature_get(p_->user, 0, &feature), 0);
    EXPECT_EQ(p_->version_count(p_->user, "pack"), 0);
    EXPECT_EQ(p_->version_get(p_->user, "pack", 0, &version), 0);
    // Unknown packages, a null id, an index equal to the count and a negative index all give 0, so
    // callers need only test the result.
    EXPECT_EQ(p_->enable(p_->user, "pack", 1), 0);
    EXPECT_EQ(p_->version_count(p_->user, nullptr), 0);
    EXPECT_EQ(p_->package_get(p_->user, -1, &package), 0);
}

TEST_F(ModProvider, StatusFollowsTheFeaturesAndTheFindings) {
    // The absent plugin does not spoil the status while its feature is off: the package still
    // reads "Installed".
    install("pack", "1.0", feature("view", kPlugin) + feature("extra", kAbsentPlugin));
    start();
    ASSERT_EQ(p_->package_count(p_->user), 1);
    RecompLauncherCModPackage p = package(0);
    EXPECT_STREQ(p.id, "pack");
    EXPECT_STREQ(p.name, "Pack pack");
    EXPECT_STREQ(p.author, "Someone");
    EXPECT_STREQ(p.status, "Installed");
    EXPECT_EQ(p.enabled, 0);
    EXPECT_EQ(p.removable, 1);
    EXPECT_EQ(p.author_link_count, 0);
    EXPECT_STREQ(p.source_url, "") << "the record is cleared before it is filled";

    // One enabled feature out of two is enough to make the whole package "Enabled".
    ASSERT_EQ(p_->feature_enable(p_->user, "pack", "view", 1), 1);
    p = package(0);
    EXPECT_STREQ(p.status, "Enabled");
    EXPECT_EQ(p.enabled, 1);

    // The second feature's plugin is not in this program: a finding on that feature.
    ASSERT_EQ(p_->feature_enable(p_->user, "pack", "extra", 1), 1);
    p = package(0);
    EXPECT_STREQ(p.status, "Needs attention");
    EXPECT_EQ(p.needs_attention, 1);
    ASSERT_EQ(p_->feature_count(p_->user), 2);
    RecompLauncherCModFeature f{};
    ASSERT_EQ(p_->feature_get(p_->user, 0, &f), 1);
    EXPECT_STREQ(f.id, "view");
    EXPECT_STREQ(f.status, "Enabled");
    EXPECT_STREQ(f.group, "General");
    EXPECT_STREQ(f.package_version, "1.0");
    ASSERT_EQ(p_->feature_get(p_->user, 1, &f), 1);
    EXPECT_STREQ(f.status, "Needs attention");
    ASSERT_EQ(p_->diagnostic_count(p_->user, "pack", "extra"), 1);
    // Findings belong to a feature: "view" stays clean and "Enabled" even though its package needs
    // attention.
    EXPECT_EQ(p_->diagnostic_count(p_->user, "pack", "view"), 0);
    RecompLauncherCModDiagnostic d{};
    ASSERT_EQ(p_->diagnostic_get(p_->user, "pack", "extra", 0, &d), 1);
    EXPECT_EQ(d.severity, 2u);
    // The key joins the kind and the plugin id, giving "plugin:test.provider-absent".
    EXPECT_EQ(std::string(d.key), std::string("plugin:") + kAbsentPlugin);
    EXPECT_EQ(p_->diagnostic_get(p_->user, "pack", "extra", 1, &d), 0);
    // A finding added past the validation's index is still found.
    kelvarune::mods::state().validation.diagnostics.push_back({"pack", "view", "", "", "asset:x", "Added."});
    EXPECT_EQ(p_->diagnostic_count(p_->user, "pack", "view"), 1);
    // The finding added by hand must not hide or double the one already indexed for the other
    // feature.
    EXPECT_EQ(p_->diagnostic_count(p_->user, "pack", "extra"), 1);

    // Switching the package off turns off its features too, and their findings stop counting
    // towards the status.
    ASSERT_EQ(p_->enable(p_->user, "pack", 0), 1);
    p = package(0);
    EXPECT_STREQ(p.status, "Installed");
    EXPECT_EQ(p_->feature_enable(p_->user, "pack", "no-such-feature", 1), 0);
}

TEST_F(ModProvider, VersionsAreListedInByteOrderWithTheGreatestInForce) {
    for (const char* v : {"1.10", "1.9", "1.2"}) install("pack", v, feature("view", kPlugin));
    start();
    ASSERT_EQ(p_->version_count(p_->user, "pack"), 3);
    // "1.10" comes before "1.2" because '1' sorts before '2' in the third character. "1.9" is
    // last, so it is in force without any selection.
    const char* order[] = {"1.10", "1.2", "1.9"};
    for (int i = 0; i < 3; ++i) {
        RecompLauncherCModVersion v{};
        ASSERT_EQ(p_->version_get(p_->user, "pack", i, &v), 1);
        EXPECT_STREQ(v.version, order[i]);
        EXPECT_EQ(v.selected, i == 2 ? 1 : 0) << order[i];
        EXPECT_EQ(v.inactive, 1) << order[i] << ": no feature of the version in force is enabled";
    }
    RecompLauncherCModVersion v{};
    EXPECT_EQ(p_->version_get(p_->user, "pack", 3, &v), 0);
    EXPECT_STREQ(package(0).version, "1.9");

    // Enabling the package acts on the features of the version in force, so 1.9 at index 2 is no
    // longer inactive.
    ASSERT_EQ(p_->enable(p_->user, "pack", 1), 1);
    ASSERT_EQ(p_->version_get(p_->user, "pack", 2, &v), 1);
    EXPECT_EQ(v.inactive, 0);

    // A refused selection leaves a message in error(), and the next successful one clears it.
    EXPECT_EQ(p_->select(p_->user, "pack", "2.0"), 0);
    EXPECT_EQ(error(), "Unknown package version.");
    ASSERT_EQ(p_->select(p_->user, "pack", "1.10"), 1);
    EXPECT_EQ(error(), "");
    EXPECT_STREQ(package(0).version, "1.10");
}

TEST_F(ModProvider, OptionsLiveOnFeaturesAndValuesAreChecked) {
    // In TOML each [[option.choice]] belongs to the [[option]] most recently opened, so both
    // choices must follow "mode".
    const std::string options =
        "[[option]]\nfeature = \"view\"\nid = \"smooth\"\nlabel = \"Smooth scrolling\"\ntype = \"boolean\"\n"
        "default = \"true\"\n[[option]]\nfeature = \"view\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\n"
        "default = \"a\"\n[[option.choice]]\nvalue = \"a\"\nlabel = \"First\"\n[[option.choice]]\nvalue = \"b\"\n"
        "label = \"Second\"\n";
    install("pack", "1.0", feature("view", kPlugin) + options);
    start();
    RecompLauncherCModOption o{};
    RecompLauncherCModChoice c{};
    EXPECT_EQ(p_->option_get(p_->user, "pack", 0, &o), 0);
    EXPECT_EQ(p_->choice_get(p_->user, "pack", "mode", 0, &c), 0);
    // The id and value would be valid on the feature, so this call is refused only for being made
    // at package level.
    EXPECT_EQ(p_->set_option(p_->user, "pack", "smooth", "true"), 0);
    EXPECT_EQ(error(), "Package-level options are not used; edit the feature.");

    // Options keep their manifest order. Type 0 is the boolean and type 1 the choice, matching the
    // two declared above.
    ASSERT_EQ(p_->feature_option_get(p_->user, "pack", "view", 0, &o), 1);
    EXPECT_STREQ(o.id, "smooth");
    EXPECT_STREQ(o.value, "true");
    EXPECT_EQ(o.type, 0);
    ASSERT_EQ(p_->feature_option_get(p_->user, "pack", "view", 1, &o), 1);
    EXPECT_EQ(o.type, 1);
    EXPECT_EQ(o.choice_count, 2);
    EXPECT_EQ(p_->feature_option_get(p_->user, "pack", "view", 2, &o), 0);
    ASSERT_EQ(p_->feature_choice_get(p_->user, "pack", "view", "mode", 1, &c), 1);
    EXPECT_STREQ(c.value, "b");
    EXPECT_STREQ(c.label, "Second");

    EXPECT_EQ(p_->feature_set_option(p_->user, "pack", "view", "smooth", "maybe"), 0);
    // The message names the option by its label, not by its id "smooth".
    EXPECT_EQ(error(), "Smooth scrolling must be true or false");
    ASSERT_EQ(p_->feature_set_option(p_->user, "pack", "view", "smooth", "false"), 1);
    EXPECT_EQ(error(), "");
    // Setting an option changes the value only; the manifest's default can still be read next to
    // it.
    ASSERT_EQ(p_->feature_option_get(p_->user, "pack", "view", 0, &o), 1);
    EXPECT_STREQ(o.value, "false");
    EXPECT_STREQ(o.default_value, "true");
}

TEST_F(ModProvider, LongTextsArriveCutAndTerminatedWithoutSplittingACharacter) {
    const std::string long_name(600, 'n');
    // 126 bytes, then a two-byte character that does not fit before the terminator.
    const std::string accented = std::string(126, 'a') + "\xc3\xa9" + "tail";
    install("pack", "1.0", feature("view", kPlugin, "description = \"" + long_name + "\"\n"));
    // The package's own texts come first in the manifest; write long ones over them.
    const std::string path = "mods/packages/pack/1.0/manifest.toml";
    std::string text = dir_.read(path);
    // The 18 characters replaced are exactly the package's name line, which differs from the
    // feature's "Feature view". This must happen before start() for the long texts to be loaded.
    text.replace(text.find("name = \"Pack pack\""), 18,
                 "name = \"" + accented + "\"\ndescription = \"" + accented + "\"");
    dir_.write(path, text);
    start();
    const RecompLauncherCModPackage p = package(0);
    // The name has room for 127 bytes before its terminator. One byte is free after the 126
    // letters, but the next character needs two, so it is dropped whole.
    EXPECT_EQ(std::string(p.name), std::string(126, 'a'));
    // The text is 126 + 2 + 4 = 132 bytes, below the limit of 511, so the description arrives
    // complete.
    EXPECT_EQ(std::strlen(p.description), std::min<size_t>(accented.size(), 511));
    RecompLauncherCModFeature f{};
    ASSERT_EQ(p_->feature_get(p_->user, 0, &f), 1);
    // The 600 letters are cut to 511, leaving one byte for the terminator.
    EXPECT_EQ(std::string(f.description), std::string(511, 'n'));
}

TEST_F(ModProvider, ACommitOnAJobThreadNeverAsksAndReportsThroughError) {
    const std::string asset =
        "[[asset]]\nfeature = \"view\"\nid = \"tiles\"\nname = \"Tile sheet\"\nsize = 4\nsha1 = \"" +
        std::string(40, '0') + "\"\nextensions = [ \"bin\" ]\npurpose = \"Drawn in the margins.\"\n";
    // default_enabled turns the feature on without a call, so its asset is required at the first
    // commit.
    install("pack", "1.0", feature("view", kPlugin, "default_enabled = true\n") + asset);
    start();
    // Minus one is neither of the results checked below, so a commit that never ran would be
    // noticed.
    int result = -1;
    std::thread job([&] { result = p_->commit(p_->user, nullptr); });
    // The lambda writes result by reference, so the thread must be joined before the value is
    // read.
    job.join();
    EXPECT_EQ(result, 0);
    // With no file chosen, the commit fails at once and puts the asset's name and the reason in
    // error(), the only channel the test reads.
    EXPECT_EQ(error(), "Required asset 'Tile sheet' was not accepted: Tile sheet: no file selected.");
    // With the package disabled its asset is no longer required, so the same commit now succeeds
    // and clears the error.
    ASSERT_EQ(p_->enable(p_->user, "pack", 0), 1);
    std::thread again([&] { result = p_->commit(p_->user, nullptr); });
    again.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(error(), "");
    // The successful commit leaves the choices in state.toml at the top of the mods folder.
    EXPECT_TRUE(dir_.exists("mods/state.toml"));
}

}  // namespace
