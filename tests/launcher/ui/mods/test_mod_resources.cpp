// A feature's files and folders over a fake provider: the section's rows and buttons, picks handed
// to the provider's check, the walk through required resources without a path, and folder links.
#include "launcher/ui/mods/mod_resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/ui/mods/mods_screen.h"
#include "launcher/ui/pickers/folder_links.h"

namespace {

using namespace kelvarune::launcher;
using mods_test::put;

// Checks how a feature's files and folders are shown, picked and handed to the provider. The first
// tests try the small rules for kind, colour and patterns on single records built here, whose
// `accepted` and `attention` flags start at zero. The rest use one fake feature, p/f: a button or
// the walk opens the built-in picker, answer_pick() supplies a path or a cancel, and the
// provider's verdict ends up in the status. The last test covers opening a chosen folder.
RecompLauncherCModResource resource(const char* id, const char* name, bool required, const char* path = "",
                                    const char* kind = "") {
    RecompLauncherCModResource r{};
    put(r.id, id);
    put(r.name, name);
    put(r.path, path);
    put(r.kind, kind);
    r.required = required;
    return r;
}

class Resources : public mods_test::ModsScreen {
protected:
    void SetUp() override {
        ModsScreen::SetUp();
        // The feature has to exist before the first frame, because the drawing function below and
        // resources() both take element 0.
        fake.add_feature("p", "f", "Feature");
        // Draws the files section alone, without the tab around it. The record is looked up anew
        // in each frame, so changes a test makes to the fake are seen.
        draw = [this](LauncherModel* model, const LauncherTheme& theme) {
            draw_mod_feature_files(model, fake.features[0].record, theme);
        };
    }
    std::vector<RecompLauncherCModResource>& resources() { return fake.features[0].resources; }
    // Starts the walk directly, with no button and no frame drawn.
    void prompt() { prompt_missing_mod_resources(m.get(), "p", "f", 0); }
};

TEST(ModResourceKind, OnlyDirectoryAndFolderAskForAFolder) {
    struct Case {
        const char* kind;
        bool folder;
    };
    // The kind is compared exactly: a capital letter or a trailing space makes it a file.
    for (const Case c : {Case{"directory", true}, Case{"folder", true}, Case{"Folder", false}, Case{"dir", false},
                         Case{"", false}, Case{"file", false}, Case{"folder ", false}})
        EXPECT_EQ(mod_resource_is_folder(resource("r", "R", true, "", c.kind)), c.folder) << '"' << c.kind << '"';
}

TEST(ModResourceColour, AcceptedRequiredAndOptionalResourcesDiffer) {
    const LauncherTheme theme = ui_test::gba_theme();
    struct Case {
        bool required;
        const char* path;
        bool attention;
        bool accepted;
        // A pointer to the theme's member, so that a case names the colour and not its value.
        const LauncherColor LauncherTheme::*colour;
    };
    // An accepted resource is highlighted whether required or not. Dim is left for an optional one
    // with no path and nothing to attend to; the other cases warn.
    const Case cases[] = {
        {false, "", false, false, &LauncherTheme::text_dim},
        {true, "", false, false, &LauncherTheme::warn},
        {true, "/d/tiles.bin", false, true, &LauncherTheme::highlight},
        {false, "/d/tiles.bin", false, true, &LauncherTheme::highlight},
        {false, "/d/tiles.bin", true, false, &LauncherTheme::warn},
        {false, "", true, false, &LauncherTheme::warn},
        // Only the provider's flag accepts: a path it did not flag is not accepted by that alone.
        {false, "/d/tiles.bin", false, false, &LauncherTheme::warn},
        {true, "/d/tiles.bin", false, false, &LauncherTheme::warn},
    };
    for (const Case& c : cases) {
        RecompLauncherCModResource r = resource("r", "R", c.required, c.path);
        r.attention = c.attention;
        r.accepted = c.accepted;
        // Addresses are compared, not values, so two theme colours that happen to be equal cannot
        // be confused. This needs the function to return a reference into the theme it was given.
        EXPECT_EQ(&mod_resource_status_colour(r, theme), &(theme.*c.colour))
            << c.required << " '" << c.path << "' " << c.attention << c.accepted;
    }
}

TEST(ModResourcePatterns, CommasSplitAndEveryOtherCharacterStays) {
    struct Case {
        const char* extensions;
        std::vector<std::string> patterns;
    };
    // Empty pieces are dropped, so "*.bin,,*.dat" gives two patterns and ",," none. Spaces are not
    // trimmed: the piece after ", " keeps its leading space.
    const Case cases[] = {
        {"", {}},
        {"*.bin", {"*.bin"}},
        {"*.bin,*.dat", {"*.bin", "*.dat"}},
        {"*.bin,,*.dat", {"*.bin", "*.dat"}},
        {",*.bin,", {"*.bin"}},
        {"*.bin, *.dat", {"*.bin", " *.dat"}},
        {",,", {}},
    };
    for (const Case& c : cases) {
        RecompLauncherCModResource r{};
        put(r.extensions, c.extensions);
        EXPECT_EQ(mod_resource_patterns(r), c.patterns) << '"' << c.extensions << '"';
    }
    RecompLauncherCModResource full{};
    // With the field filled to its last byte, reading has to stop at the field's size and not
    // search for a terminator beyond it.
    std::memset(full.extensions, 'x', sizeof full.extensions);  // no terminator inside the field
    ASSERT_EQ(mod_resource_patterns(full).size(), 1u);
    EXPECT_EQ(mod_resource_patterns(full)[0].size(), sizeof full.extensions);
}

TEST_F(Resources, TheSectionShowsOnlyWhenTheFeatureHasResources) {
    refresh();
    frames();
    EXPECT_FALSE(drawn("Files"));
    resources() = {resource("tiles", "Tile sheet", true)};
    refresh();
    // The resource is there, but a provider that cannot set one hides the whole section. Done
    // after refresh(), which would restore the function.
    provider.feature_resource_set = nullptr;
    frames();
    EXPECT_FALSE(drawn("Files")) << "without all three resource members";
}

TEST_F(Resources, ButtonsFollowTheKindTheNeedAndThePath) {
    struct Case {
        RecompLauncherCModResource r;
        std::vector<std::string> shown, hidden;
    };
    // A chosen path is shown by its last part, so "/d/art.bin" reads "art.bin". Clearing is
    // offered only for an optional resource with a path, and "Open folder" only for a folder with
    // one. With a path set, "Select" becomes "Change".
    const Case cases[] = {
        {resource("a", "Art", false), {"Art (optional)", "Not selected", "Select file"}, {"Clear selection"}},
        {resource("a", "Art", false, "/d/art.bin"), {"art.bin", "Change file", "Clear selection"}, {"Open folder"}},
        {resource("a", "Art", true, "/d/art.bin"), {"Art", "Change file"}, {"Clear selection", "Art (optional)"}},
        {resource("a", "Art", true, "", "folder"), {"Select folder"}, {"Open folder", "Clear selection"}},
        {resource("a", "Art", true, "/d/music", "directory"), {"music", "Change folder", "Open folder"}, {"Clear selection"}},
    };
    for (const Case& c : cases) {
        resources() = {c.r};
        refresh();
        frames();
        for (const std::string& label : c.shown) EXPECT_TRUE(drawn(label)) << c.r.path << ": " << label;
        for (const std::string& label : c.hidden) EXPECT_FALSE(drawn(label)) << c.r.path << ": " << label;
    }
}

TEST_F(Resources, ClearingSendsTheEmptyPath) {
    resources() = {resource("a", "Art", false, "/d/art.bin")};
    refresh();
    ASSERT_TRUE(click("Clear selection"));
    // Nothing follows the "=": clearing is the same provider call as a pick, with an empty path,
    // but it has its own status text.
    EXPECT_EQ(fake.calls, std::vector<std::string>{"resource p/f a="});
    EXPECT_STREQ(m->mods_status, "Art selection cleared. Changes apply on PLAY.");
    frames();
    EXPECT_TRUE(drawn("Select file"));
}

TEST_F(Resources, APickIsCheckedByTheProvider) {
    resources() = {resource("a", "Art", true, "", "")};
    refresh();
    ASSERT_TRUE(click("Select file"));
    EXPECT_STREQ(ui::g_picker.title, "Art");
    EXPECT_TRUE(ui::g_picker.patterns.empty()) << "no patterns: any file";
    EXPECT_EQ(ui::g_picker.mode, ui::PickMode::open_file);
    // Ends this request before the next one. The list of calls further down has a single entry, so
    // the cancel did not reach the provider.
    answer_pick(nullptr);

    // The empty piece between the two commas must not become a pattern.
    put(resources()[0].extensions, "*.bin,,*.chr");
    put(resources()[0].filter_label, "Tile data");
    refresh();
    ASSERT_TRUE(click("Select file"));
    EXPECT_EQ(ui::g_picker.patterns, (std::vector<std::string>{"*.bin", "*.chr"}));
    EXPECT_EQ(ui::g_picker.filter_label, "Tile data");
    answer_pick("/d/art.bin");
    EXPECT_EQ(fake.calls, std::vector<std::string>{"resource p/f a=/d/art.bin"});
    EXPECT_STREQ(m->mods_status, "Art verified. Changes apply on PLAY.");

    fake.refuse.insert("resource p/f a=/d/wrong.bin");
    // The button's label changed because the path accepted before is now set.
    ASSERT_TRUE(click("Change file"));
    answer_pick("/d/wrong.bin");
    EXPECT_STREQ(m->mods_status, "mods: refused");
    // A refused path does not replace the one accepted earlier.
    EXPECT_STREQ(resources()[0].path, "/d/art.bin");

    resources()[0] = resource("m", "Music", true, "", "folder");
    refresh();
    ASSERT_TRUE(click("Select folder"));
    EXPECT_EQ(ui::g_picker.mode, ui::PickMode::folder);
}

TEST_F(Resources, TheWalkAsksForEachRequiredResourceWithoutAPathInTurn) {
    // The first is optional and the second already has a path, so the walk passes over both and
    // starts at "First".
    resources() = {resource("opt", "Optional", false), resource("done", "Chosen", true, "/d/x.bin"),
                   resource("one", "First", true), resource("two", "Second", true)};
    refresh();
    prompt();
    EXPECT_STREQ(ui::g_picker.title, "First");
    answer_pick("/d/first.bin");
    EXPECT_STREQ(ui::g_picker.title, "Second") << "an accepted path opens the next picker";
    answer_pick(nullptr);
    EXPECT_FALSE(ui::g_picker.open);
    // Only the accepted path was sent; the cancel for "Second" ended the walk without a call.
    EXPECT_EQ(fake.calls, std::vector<std::string>{"resource p/f one=/d/first.bin"});
    EXPECT_STREQ(m->mods_status, "Second not selected. Select it under Files before PLAY.");

    // A refused path ends the walk with the provider's reason.
    put(resources()[2].path, "");
    fake.refuse.insert("resource p/f one=/d/bad.bin");
    prompt();
    answer_pick("/d/bad.bin");
    EXPECT_FALSE(ui::g_picker.open);
    EXPECT_STREQ(m->mods_status, "mods: refused");

    // Nothing missing: no picker at all.
    resources() = {resource("opt", "Optional", false)};
    prompt();
    EXPECT_FALSE(ui::g_picker.open);
}

std::vector<std::string> g_opened;
bool opener_ok(const char* url, std::string*) {
    g_opened.push_back(url);
    return true;
}
// Stands for a desktop that cannot open the folder; the text it leaves in `error` is what the
// status has to repeat.
bool opener_fails(const char*, std::string* error) {
    *error = "no file manager";
    return false;
}

TEST_F(Resources, OpenFolderShowsTheFolderOrWhyNot) {
    // A real folder, so that only the opener decides the outcome of the first two clicks.
    kvtest::ScratchDir dir;
    resources() = {resource("m", "Music", true, dir.path().c_str(), "directory")};
    refresh();
    g_opened.clear();
    set_url_opener(opener_ok);
    ASSERT_TRUE(click("Open folder"));
    // The opener gets the folder as a URL made from its path, not the bare path.
    EXPECT_EQ(g_opened, std::vector<std::string>{launcher_directory_path_url(dir.path())});
    EXPECT_STREQ(m->mods_status, "Music opened.");
    set_url_opener(opener_fails);
    ASSERT_TRUE(click("Open folder"));
    EXPECT_STREQ(m->mods_status, "Could not open folder: no file manager");
    // Takes opener_fails out first, so the reason for the missing folder below cannot be its text.
    set_url_opener(nullptr);
    put(resources()[0].path, dir.file("gone").c_str());
    ASSERT_TRUE(click("Open folder"));
    // rfind with position 0 tests for a prefix. The reason after it is not fixed here, so the next
    // check asks only that there is one.
    EXPECT_EQ(std::string(m->mods_status).rfind("Could not open folder: ", 0), 0u) << m->mods_status;
    EXPECT_GT(std::strlen(m->mods_status), std::strlen("Could not open folder: ")) << "with the reason";
}

}  // namespace
