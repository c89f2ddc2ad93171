// The installed packages tab and the catalogue banner over a fake provider: the search rule, the
// list and its selection, versions, removal, the author line, the install button and the
// options of providers without features.
#include "launcher/ui/mods/mod_packages.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "launcher/ui/mods/mod_shared.h"
#include "launcher/ui/mods/mods_screen.h"
#include "launcher/ui/pickers/folder_links.h"

namespace {

using namespace kelvarune::launcher;
using mods_test::put;

// Draws the installed packages tab over the fake provider and checks its list, detail, dialogs and
// buttons; the last test swaps in the catalogue banner as the thing to draw. Clicks go through the
// harness to the provider, where the fake records them as text such as "remove a 1.0", and the
// outcome lands in the model's status. Tests that need a provider with other abilities change
// members of `provider` after refresh(), since refresh() copies the fake's whole table over them.
class Packages : public mods_test::ModsScreen {
protected:
    void SetUp() override {
        ModsScreen::SetUp();
        draw = draw_mod_packages;
    }
    // Labels of the items drawn after `first`, with whether each is a link (links have an ID).
    std::vector<std::pair<std::string, bool>> items_after(const std::string& first, size_t count) const {
        std::vector<std::pair<std::string, bool>> out;
        for (size_t i = 0; i < h.items.size(); ++i) {
            // Only the first item labelled `first` counts. The result is shorter than `count` when
            // the frame has fewer items after it, and empty when the label was not drawn, so a
            // comparison with the expected rows fails instead of reading past the end.
            if (h.items[i].label != first) continue;
            for (size_t k = i + 1; k < h.items.size() && out.size() < count; ++k)
                out.emplace_back(h.items[k].label, h.items[k].id != 0);
            break;
        }
        return out;
    }
};

TEST(ModTextMatches, TheQueryIsOnePieceOfNameIdAuthorAndDescriptionWithoutCase) {
    RecompLauncherCModPackage p{};
    put(p.name, "Turbo name");
    put(p.id, "id.turbo");
    put(p.author, "Ann");
    put(p.description, "A Speed Fix for menus");
    struct Case {
        const char* query;
        bool hit;
    };
    // The searched text is "Turbo name id.turbo Ann A Speed Fix for menus", joined with single
    // spaces. "name id" therefore matches across two fields, while "name ann" fails because the id
    // stands between them. The query is taken as typed: a doubled space, swapped words or the
    // trailing space in "menus " all miss.
    const Case cases[] = {
        {"", true},           {"speed fix", true},  {"SPEED FIX", true}, {"speed  fix", false},
        {"fix speed", false}, {"name id", true},    {"name ann", false}, {"ann a speed", true},
        {"menus ", false},    {"id.turbo ann", true},
    };
    for (const Case& c : cases) EXPECT_EQ(mod_text_matches(c.query, p), c.hit) << '"' << c.query << '"';
}

TEST_F(Packages, NoPackagesShowsBothPrompts) {
    frames();
    EXPECT_TRUE(drawn("No matching packages."));
    EXPECT_TRUE(drawn("Install or select a package to configure it."));
    // The install button has to be there with an empty list, as it is the way to a first package.
    EXPECT_TRUE(drawn("Install .gbamod"));
}

TEST_F(Packages, ASearchThatHidesTheSelectedPackageKeepsItSelectedAndShown) {
    fake.add_package("alpha", "Alpha", {"1.0"});
    fake.add_package("beta", "Beta", {"1.0"});
    refresh();
    // Index 1 is Beta, which the search for "alpha" takes out of the list. The index counts the
    // provider's packages and not the rows shown, so it need not change.
    m->selected_mod_package = 1;
    put(m->mods_search, "alpha");
    frames();
    EXPECT_TRUE(drawn("Alpha"));
    EXPECT_EQ(m->selected_mod_package, 1);
    EXPECT_TRUE(drawn("Beta")) << "the detail's name";
    put(m->mods_search, "nothing");
    frames();
    EXPECT_TRUE(drawn("No matching packages."));
    EXPECT_EQ(m->selected_mod_package, 1);
    put(m->mods_search, "");
    // The detail shows Beta at this point, so the label Alpha belongs to the list's row alone.
    ASSERT_TRUE(click("Alpha"));
    EXPECT_EQ(m->selected_mod_package, 0);
}

TEST_F(Packages, ASelectionOutsideTheListMovesToTheFirstListedPackage) {
    fake.add_package("alpha", "Alpha", {"1.0"});
    fake.add_package("beta", "Beta", {"1.0"});
    // Every feature of alpha is for developers, and this provider hides those.
    fake.add_feature("alpha", "probe", "Probe").record.concealed = 1;
    refresh();
    // Alpha, index 0, now has nothing to show and drops out of the list. Beta has no features at
    // all and stays, so having none is not the same as having only hidden ones.
    provider.flags.hide_developer_features = 1;
    // 5 lies past the end, 0 is the hidden package and -1 is before the start; all three end at
    // Beta, index 1.
    for (const int selected : {5, 0, -1}) {
        m->selected_mod_package = selected;
        frames();
        EXPECT_EQ(m->selected_mod_package, 1) << selected;
        EXPECT_FALSE(drawn("Alpha"));
        EXPECT_TRUE(drawn("Beta"));
    }
}

TEST_F(Packages, RemovingMovesTheSelectionUpOneAndARefusalIsShown) {
    for (const char* id : {"a", "b", "c", "d"}) fake.add_package(id, std::string("Pack ") + id, {"1.0"});
    refresh();
    struct Case {
        int selected;
        bool refused;
        int after;
        const char* status;
    };
    // Removing index 3 selects 2, removing index 0 stays at 0 instead of going to -1, and a
    // refusal leaves the selection where it was.
    const Case cases[] = {{3, false, 2, ""}, {0, false, 0, ""}, {2, true, 2, "mods: refused"}};
    for (const Case& c : cases) {
        fake.calls.clear();
        fake.refuse.clear();
        // Cleared for each case because the first two expect an empty status, so text from an
        // earlier step must not remain.
        m->mods_status[0] = '\0';
        m->selected_mod_package = c.selected;
        // The letter comes from the index, 0 for a up to 3 for d. That holds only while each
        // package is found at the place it was added.
        const std::string id(1, static_cast<char>('a' + c.selected));
        if (c.refused) fake.refuse.insert("remove " + id + " 1.0");
        ASSERT_TRUE(click("Remove"));
        ASSERT_TRUE(drawn("Remove Pack " + id + " 1.0 from this installation?"));
        // The dialog's button has the suffix "##confirm", which ImGui does not show but which sets
        // it apart from the Remove button that opened the dialog.
        ASSERT_TRUE(click("Remove##confirm"));
        EXPECT_EQ(fake.calls, std::vector<std::string>{"remove " + id + " 1.0"});
        EXPECT_EQ(m->selected_mod_package, c.after) << c.selected;
        EXPECT_STREQ(m->mods_status, c.status);
        frames();
        EXPECT_FALSE(drawn("Remove##confirm")) << "the dialog closes either way";
    }
}

TEST_F(Packages, CancelRemovesNothing) {
    fake.add_package("a", "Pack a", {"1.0"});
    refresh();
    ASSERT_TRUE(click("Remove"));
    ASSERT_TRUE(click("Cancel"));
    frames();
    // No call was recorded, so opening the dialog does not reach the provider by itself.
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_FALSE(drawn("Remove##confirm"));
}

TEST_F(Packages, TheVersionChoiceListsEveryInstalledVersionOnlyWhenThereAreTwo) {
    fake.add_package("one", "One", {"1.0"});
    fake.add_package("two", "Two", {"1.0", "1.1"});
    refresh();
    frames();
    // The first package is selected and has a single version, so there is nothing to choose.
    EXPECT_FALSE(drawn("##mod_version"));
    m->selected_mod_package = 1;
    ASSERT_TRUE(click("##mod_version"));
    ASSERT_TRUE(drawn("1.0"));
    ASSERT_TRUE(drawn("1.1"));
    // 1.1 is the version in use before a choice is made. The item pointer can be followed because
    // the check above stops the test when "1.1" was not drawn.
    EXPECT_EQ(ImGui::GetCurrentContext()->NavId, h.item("1.1")->id) << "the selected version has the focus";
    ASSERT_TRUE(click("1.0"));
    EXPECT_EQ(fake.calls, std::vector<std::string>{"select two 1.0"});
    EXPECT_STREQ(fake.packages[1].record.version, "1.0");

    // 1.0 is in use after the first choice. A refused change back to 1.1 has to leave it so and
    // show the provider's text.
    fake.refuse.insert("select two 1.1");
    ASSERT_TRUE(click("##mod_version"));
    ASSERT_TRUE(click("1.1"));
    EXPECT_STREQ(m->mods_status, "mods: refused");
    EXPECT_STREQ(fake.packages[1].record.version, "1.0");
}

TEST_F(Packages, AuthorLinksReplaceEveryOccurrenceOfTheirText) {
    auto& pkg = fake.add_package("a", "Pack a", {"1.0"});
    put(pkg.record.author, "Ann and Bob");
    put(pkg.record.author_links[0].text, "Bob");
    put(pkg.record.author_links[0].url, "https://bob.example");
    put(pkg.record.author_links[1].text, "Ann");
    put(pkg.record.author_links[1].url, "https://ann.example");
    put(pkg.record.author_links[2].text, "and");  // no URL: never a link
    pkg.record.author_link_count = 3;
    refresh();
    frames();
    using Row = std::pair<std::string, bool>;
    // The pieces follow the author's text and not the order of the links, where Bob comes first.
    // "and" has no URL, so it stays in one plain piece together with the spaces around it.
    EXPECT_EQ(items_after("by: ", 3), (std::vector<Row>{{"Ann", true}, {" and ", false}, {"Bob", true}}));

    put(fake.packages[0].record.author, "Bob, Ann & Bob.");
    refresh();
    frames();
    // Bob occurs twice and is a link both times; the punctuation between and after the names is
    // kept as plain pieces.
    EXPECT_EQ(items_after("by: ", 6), (std::vector<Row>{{"Bob", true}, {", ", false}, {"Ann", true},
                                                        {" & ", false}, {"Bob", true}, {".", false}}));

    // The link entries are still filled in, but the count decides: at 0 the whole line is one
    // plain item.
    fake.packages[0].record.author_link_count = 0;
    refresh();
    frames();
    EXPECT_EQ(items_after("by: ", 1), (std::vector<Row>{{"Bob, Ann & Bob.", false}}));
}

// A plain function has no state of its own, so the opened URLs are kept here. The list outlives a
// test, which is why it is cleared before use.
std::vector<std::string> g_opened;
bool record_open(const char* url, std::string*) {
    g_opened.push_back(url);
    return true;
}

TEST_F(Packages, OnlyWebLinksAreOpened) {
    auto& pkg = fake.add_package("a", "Pack a", {"1.0"});
    // The scheme is recognised whatever its case, and the URL is passed on unchanged.
    put(pkg.record.source_url, "HTTPS://example.org/pack");
    put(pkg.record.author, "Eve");
    put(pkg.record.author_links[0].text, "Eve");
    // Drawn as a link that can be clicked, but its scheme is not a web one, so the click never
    // reaches the opener.
    put(pkg.record.author_links[0].url, "file:///bin/sh");
    pkg.record.author_link_count = 1;
    refresh();
    g_opened.clear();
    set_url_opener(record_open);
    // These are EXPECT and not ASSERT so that a failed click still reaches the line that takes the
    // opener out again.
    EXPECT_TRUE(click("Project page"));
    EXPECT_TRUE(click("Eve"));
    set_url_opener(nullptr);
    EXPECT_EQ(g_opened, std::vector<std::string>{"HTTPS://example.org/pack"});
}

TEST_F(Packages, InstallAsksForTheArchiveAndReportsTheOutcome) {
    struct Case {
        const char* extension;
        const char* label;
        const char* caption;
        const char* pattern;
        const char* filter;
    };
    // The first case takes extension and label from the provider. The second gives neither, and
    // the launcher's own extension and label fill in for the caption, pattern and filter.
    const Case cases[] = {{".gbamod", "GBA mod package", "Install .gbamod", "*.gbamod", "GBA mod package"},
                          {"", nullptr, "Install .tarnwick", "*.tarnwick", "Dunmorrow mod package (.tarnwick)"}};
    for (const Case& c : cases) {
        provider.archive_extension = c.extension;
        provider.archive_label = c.label;
        ASSERT_TRUE(click(c.caption));
        // A reference to the global picker state, so the request is checked before answer_pick()
        // ends it.
        const auto& picker = ui::g_picker;
        ASSERT_TRUE(picker.open);
        EXPECT_STREQ(picker.title, "Install Mod Package");
        EXPECT_EQ(picker.patterns, std::vector<std::string>{c.pattern});
        EXPECT_EQ(picker.filter_label, c.filter);
        answer_pick(nullptr);
        EXPECT_TRUE(fake.calls.empty()) << "a cancel installs nothing";
    }
    // The provider still has the empty extension from the last case, hence this caption.
    ASSERT_TRUE(click("Install .tarnwick"));
    answer_pick("/in/pack.tarnwick");
    EXPECT_EQ(fake.calls, std::vector<std::string>{"install /in/pack.tarnwick"});
    EXPECT_STREQ(m->mods_status, "Package installed. Changes apply when you press PLAY.");
    frames();
    EXPECT_TRUE(drawn("Package installed. Changes apply when you press PLAY."));

    fake.refuse.insert("install /in/bad.tarnwick");
    // A refusal without a text of its own is reported with the general message.
    fake.error = "";
    ASSERT_TRUE(click("Install .tarnwick"));
    answer_pick("/in/bad.tarnwick");
    EXPECT_STREQ(m->mods_status, "The mod operation failed.");
    provider.install = nullptr;
    ASSERT_TRUE(click("Install .tarnwick"));
    // The failure before left the same message in the status. Without clearing it, the check below
    // would pass even if a missing install function were passed over in silence.
    m->mods_status[0] = '\0';
    answer_pick("/in/pack.tarnwick");
    EXPECT_STREQ(m->mods_status, "The mod operation failed.");
}

TEST_F(Packages, WithoutFeaturesPackagesAreSwitchedAndConfiguredHere) {
    auto& pkg = fake.add_package("a", "Pack a", {"1.0"});
    pkg.record.option_count = 3;
    refresh();
    // Must follow refresh(), which would put the function back. Without it the tab offers the
    // package's own switch and options.
    provider.feature_set_option = nullptr;  // no features
    // A lambda without captures converts to the C function pointer the table needs; the fake is
    // reached through the user pointer `u`.
    provider.enable = [](void* u, const char* id, int on) {
        static_cast<mods_test::FakeMods*>(u)->calls.push_back(std::string("package ") + id + " " + std::to_string(on));
        return 1;
    };
    provider.option_get = [](void*, const char*, int i, RecompLauncherCModOption* out) {
        // `i` is used without a check, so the option count of 3 set above has to match these three
        // rows.
        const char* rows[][3] = {{"plain", "Plain", ""}, {"speed", "Speed", "Timing"}, {"back", "Back", ""}};
        put(out->id, rows[i][0]);
        put(out->label, rows[i][1]);
        put(out->group, rows[i][2]);
        put(out->value, "false");
        return 1;
    };
    provider.set_option = [](void* u, const char* id, const char* option, const char* value) {
        static_cast<mods_test::FakeMods*>(u)->calls.push_back(std::string("option ") + id + " " + option + "=" + value);
        return 1;
    };
    frames();
    // Plain comes first and gets no heading, Speed brings "Timing", and Back, which has no group
    // but follows one, goes under "General".
    const std::vector<std::string> headings = {"Timing", "General"};
    std::vector<std::string> seen;
    for (const auto& it : h.items)
        if (it.label == "Timing" || it.label == "General") seen.push_back(it.label);
    EXPECT_EQ(seen, headings) << "no heading before the first grouped option";
    ASSERT_TRUE(click("Enabled"));
    ASSERT_TRUE(click("Speed"));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"package a 1", "option a speed=true"}));

    // "timing" occurs only in the group of Speed, so the search looks at an option's group as well
    // as its name.
    put(m->mods_search, "timing");
    frames();
    EXPECT_TRUE(drawn("Speed"));
    EXPECT_FALSE(drawn("Plain"));
    EXPECT_FALSE(drawn("Back"));
}

TEST_F(Packages, TheCatalogueBannerCountsThePackagesThatFailedToLoad) {
    // Replaces the tab set in SetUp, so the items are the banner's alone. An empty catalogue list
    // must draw none.
    draw = draw_mod_catalog_diagnostics;
    frames();
    EXPECT_TRUE(h.items.empty());
    RecompLauncherCModDiagnostic d{};
    put(d.message, "manifest.toml: missing id");
    put(d.key, "mods/packages/broken/1.0");
    fake.catalogue = {d};
    refresh();
    frames();
    EXPECT_TRUE(drawn("1 mod package could not be loaded"));
    EXPECT_TRUE(drawn("manifest.toml: missing id"));
    EXPECT_TRUE(drawn("mods/packages/broken/1.0"));
    // The same record three times still counts as three: the banner counts entries, and the
    // wording changes to the plural.
    fake.catalogue = {d, d, d};
    refresh();
    frames();
    EXPECT_TRUE(drawn("3 mod packages could not be loaded"));
}

}  // namespace
