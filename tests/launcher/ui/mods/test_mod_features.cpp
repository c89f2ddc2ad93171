// The features tab over a fake provider: the list's order, groups and selection, the search,
// switching features one at a time and all off, hidden developer features, and the detail.
#include "launcher/ui/mods/mod_features.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/ui/mods/mods_screen.h"

namespace {

using namespace kelvarune::launcher;
using mods_test::put;

// Draws the features tab frame by frame over the fake provider and checks what came out. A test
// fills `fake`, calls refresh() to copy its table into `provider`, which the model points at, and
// then draws through frames() or click(). Results are read from three places: the harness's item
// list, the calls the fake recorded, and the model's selection and status text. A member set
// directly on `provider` has to be set after refresh(), because refresh() replaces the whole
// table.
class Features : public mods_test::ModsScreen {
protected:
    void SetUp() override {
        // The base puts the provider into the model and the scratch folder on PATH. `draw` has to
        // be set before the first frame, since calling an empty std::function throws.
        ModsScreen::SetUp();
        draw = draw_mod_features;
    }
    // The labels drawn this frame that are among `wanted`, in drawing order.
    std::vector<std::string> drawn_of(const std::vector<std::string>& wanted) const {
        std::vector<std::string> out;
        // The outer loop runs over the drawn items, so the result follows the screen and a label
        // drawn twice is returned twice. Tests rely on that to see a name in the list and again in
        // the detail.
        for (const auto& it : h.items) {
            for (const std::string& w : wanted)
                if (it.label == w) out.push_back(w);
        }
        return out;
    }
    // Builds the label of a feature's switch: box("p", "a") gives "##enabled p/a". ImGui shows
    // nothing of a label from "##" on but still uses it for the ID, so features with equal names
    // keep separate switches.
    static std::string box(const char* package, const char* feature) {
        return std::string("##enabled ") + package + "/" + feature;
    }
};

TEST_F(Features, NoFeaturesShowsBothPromptsAndSelectsTheFirst) {
    // An index left over from a longer list has to come back to 0 even when there is nothing to
    // select.
    m->selected_mod_feature = 3;
    frames();
    EXPECT_TRUE(drawn("No mod features installed."));
    EXPECT_TRUE(drawn("Install or select a feature to configure it."));
    EXPECT_EQ(m->selected_mod_feature, 0);
}

TEST_F(Features, GroupsAndNamesAreListedInByteOrder) {
    fake.add_feature("p", "v", "Video one", "Video");
    fake.add_feature("p", "lower", "b", "Audio");
    fake.add_feature("p", "upper", "B", "Audio");
    fake.add_feature("p", "plain", "Plain");
    fake.add_feature("o", "plain", "Plain");  // same name: the package id decides
    refresh();
    frames();
    // The empty group sorts first and is headed General. "B" (0x42) precedes "b" (0x62) within
    // Audio. The detail at the end is Video one, because the selection is an index in the
    // provider's order, where it was added first, although it is last in the list.
    EXPECT_EQ(drawn_of({"General", "Audio", "Video", "Plain", "B", "b", "Video one"}),
              (std::vector<std::string>{"General", "Plain", "Plain", "Audio", "B", "b", "Video", "Video one",
                                        "Video one", "Video"}))
        << "the list, then the detail of the first feature";
    // Both Plain rows carry the same text, so only the switches' labels can show that o/plain
    // comes before p/plain, though it was added after it.
    std::vector<std::string> boxes;
    for (const auto& it : h.items)
        if (it.label.rfind("##enabled", 0) == 0) boxes.push_back(it.label);
    EXPECT_EQ(boxes, (std::vector<std::string>{box("o", "plain"), box("p", "plain"), box("p", "upper"),
                                               box("p", "lower"), box("p", "v")}));
}

TEST(ModFeatureLess, ComparesGroupNamePackageAndIdInTurn) {
    struct Case {
        const char *group_a, *name_a, *package_a, *id_a, *group_b, *name_b, *package_b, *id_b;
        bool less;
    };
    // Each row lets one key decide while the later keys point the other way or are equal. In the
    // first, the empty group beats "A" although every other key is "z". In the second, "a" (0x61)
    // is not less than "B" (0x42), so case is not folded. The last compares equal items, which
    // must give false for the function to serve as a sort order.
    const Case cases[] = {
        {"", "z", "z", "z", "A", "a", "a", "a", true},  {"a", "a", "a", "a", "B", "a", "a", "a", false},
        {"g", "B", "z", "z", "g", "b", "a", "a", true}, {"g", "n", "a", "z", "g", "n", "b", "a", true},
        {"g", "n", "p", "a", "g", "n", "p", "b", true}, {"g", "n", "p", "x", "g", "n", "p", "x", false},
    };
    for (const Case& c : cases) {
        ModFeatureListItem a, b;
        put(a.feature.group, c.group_a), put(a.feature.name, c.name_a), put(a.feature.package_id, c.package_a);
        put(a.feature.id, c.id_a);
        put(b.feature.group, c.group_b), put(b.feature.name, c.name_b), put(b.feature.package_id, c.package_b);
        put(b.feature.id, c.id_b);
        EXPECT_EQ(mod_feature_less(a, b), c.less) << c.group_a << "/" << c.name_a << " vs " << c.group_b;
    }
}

TEST_F(Features, TheSelectionIsRepairedAgainstTheListedFeatures) {
    for (const char* id : {"a", "b", "c", "d", "e"}) fake.add_feature("p", id, std::string("Feature ") + id);
    refresh();
    // Five features have the indexes 0 to 4, so 7 is brought back to the nearest valid one, 4, and
    // not to 0.
    m->selected_mod_feature = 7;
    frames();
    EXPECT_EQ(m->selected_mod_feature, 4);
    EXPECT_TRUE(drawn("From Pack p 1.0"));

    // A selection that cannot be fetched goes to the first item in list order.
    fake.unfetchable_features = {4};
    // Index 0 now sorts last, which makes "Feature b", index 1, the first in the list. Without the
    // new name the expected index would be 0 under both orders and the test could not tell them
    // apart.
    put(fake.features[0].record.name, "Z last");
    frames();
    EXPECT_EQ(m->selected_mod_feature, 1);

    // A search that matches nothing keeps a listed selection.
    put(m->mods_search, "no such thing");
    frames();
    EXPECT_TRUE(drawn("No matching features."));
    EXPECT_EQ(m->selected_mod_feature, 1);
    // The list is empty under this search, so the name can only come from the detail.
    ASSERT_TRUE(drawn("Feature b")) << "the detail stays";
}

TEST_F(Features, TheSearchCoversTheFeaturesTextsAndItsMaturity) {
    fake.add_feature("p", "a", "Alpha", "Video").record.stability = 1;
    fake.add_feature("p", "b", "Beta").record.stability = 2;
    auto& c = fake.add_feature("q", "c", "Gamma");
    put(c.record.package_author, "Someone Else");
    put(c.record.status, "Needs attention");
    refresh();
    struct Case {
        const char* query;
        std::vector<std::string> names;
    };
    // Stability 1 is found as "experimental" and 2 as "developer", whatever the query's case.
    // "gamma c" matches because the name is followed by the id with one space between, while "q c"
    // finds no such neighbours. "pack p" gives Beta before Alpha, since Beta has no group and
    // Alpha is in Video.
    const Case cases[] = {
        {"experimental", {"Alpha"}},     {"DEVELOPER", {"Beta"}},       {"video", {"Alpha"}},
        {"someone else", {"Gamma"}},     {"needs attention", {"Gamma"}}, {"q c", {}},
        {"gamma c", {"Gamma"}},          {"pack p", {"Beta", "Alpha"}},
    };
    for (const Case& k : cases) {
        put(m->mods_search, k.query);
        frames();
        std::vector<std::string> names;
        for (const auto& it : h.items) {
            if (it.label == "Alpha" || it.label == "Beta" || it.label == "Gamma") {
                if (it.id != 0) names.push_back(it.label);  // the list's rows, not the detail's title
            }
        }
        EXPECT_EQ(names, k.names) << k.query;
    }
}

TEST_F(Features, SwitchingAFeatureGoesToTheProvider) {
    fake.add_feature("p", "a", "Alpha");
    refresh();
    ASSERT_TRUE(click(box("p", "a")));
    ASSERT_TRUE(click(box("p", "a")));
    // The refusal is matched by the call's full text. The first two clicks turned the feature on
    // and off again, so the third asks for "enable p/a 1" once more; the fake still records the
    // refused call, and the feature stays off.
    fake.refuse.insert("enable p/a 1");
    ASSERT_TRUE(click(box("p", "a")));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"enable p/a 1", "enable p/a 0", "enable p/a 1"}));
    EXPECT_STREQ(m->mods_status, "mods: refused");
    EXPECT_EQ(fake.features[0].record.enabled, 0);
}

TEST_F(Features, SwitchingOnAsksAtOnceForAMissingRequiredFile) {
    auto& f = fake.add_feature("p", "a", "Alpha");
    // The zeroed record has an empty path, which together with `required` makes the file count as
    // missing.
    RecompLauncherCModResource r{};
    put(r.id, "tiles");
    put(r.name, "Tile sheet");
    r.required = 1;
    f.resources = {r};
    refresh();
    ASSERT_TRUE(click(box("p", "a")));
    ASSERT_TRUE(ui::g_picker.open);
    EXPECT_STREQ(ui::g_picker.title, "Tile sheet");
    // Cancelling only leaves a reminder in the status; it does not undo the switch.
    answer_pick(nullptr);
    EXPECT_STREQ(m->mods_status, "Tile sheet not selected. Select it under Files before PLAY.");
    frames();
    EXPECT_TRUE(drawn("Files"));
    EXPECT_TRUE(drawn("Select file"));
    EXPECT_EQ(fake.features[0].record.enabled, 1) << "the feature stays on";
}

TEST_F(Features, DisableAllIsAllOrNothing) {
    for (const char* id : {"a", "b", "c"}) fake.add_feature("p", id, id, "", true);
    fake.add_feature("p", "off", "off", "", false);
    refresh();
    fake.refuse.insert("enable p/b 0");
    ASSERT_TRUE(click("Disable all"));
    // a goes off, b is refused, and a is put back on. c is never tried, and "off" needs no call
    // because it is already off.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"enable p/a 0", "enable p/b 0", "enable p/a 1"}));
    EXPECT_STREQ(m->mods_status, "mods: refused") << "the refusal's text, kept before the rollback";
    // The right side is 1 for a, b and c and 0 for "off", so this compares every feature with its
    // state before the click.
    for (const auto& f : fake.features) EXPECT_EQ(f.record.enabled, f.record.id != std::string("off")) << f.record.id;

    fake.refuse.clear();
    fake.calls.clear();
    ASSERT_TRUE(click("Disable all"));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"enable p/a 0", "enable p/b 0", "enable p/c 0"}));
    EXPECT_STREQ(m->mods_status, "All mod features disabled. Changes apply on PLAY.");

    // A feature that cannot be fetched stops it before anything changes.
    fake.features[0].record.enabled = 1;
    fake.unfetchable_features = {3};
    fake.calls.clear();
    // With no error text from the provider, the status falls back to the general message.
    fake.last_error = "";
    ASSERT_TRUE(click("Disable all"));
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_STREQ(m->mods_status, "The mod operation failed.");
}

TEST_F(Features, DisableAllWithoutFeaturesOnlySaysSo) {
    ASSERT_TRUE(click("Disable all"));
    EXPECT_STREQ(m->mods_status, "All mod features disabled. Changes apply on PLAY.");
}

TEST_F(Features, DeveloperFeaturesAreHiddenOrListedWhileEnabled) {
    fake.add_feature("p", "probe", "Probe", "", true).record.concealed = 1;
    fake.add_feature("p", "idle", "Idle probe", "", false).record.concealed = 1;
    fake.add_feature("p", "view", "View", "", true);
    refresh();
    frames();
    EXPECT_TRUE(drawn("Probe"));
    EXPECT_TRUE(drawn("View"));
    EXPECT_FALSE(drawn("Idle probe")) << "listed only while it is on";

    // Set after refresh(), which would overwrite it. With the flag on, even the enabled Probe
    // disappears.
    provider.flags.hide_developer_features = 1;
    frames();
    EXPECT_FALSE(drawn("Probe"));
    EXPECT_FALSE(drawn("Idle probe"));
    ASSERT_TRUE(click("Disable all"));
    // Probe is on as well, but a hidden feature is left alone, so View gets the only call.
    EXPECT_EQ(fake.calls, std::vector<std::string>{"enable p/view 0"});
}

TEST_F(Features, TheDetailShowsFindingsCameraAndGroupedOptions) {
    auto& f = fake.add_feature("p", "cam", "Free camera", "Camera", true);
    f.record.camera_controls = 1;
    f.record.stability = 1;
    f.record.needs_attention = 1;
    put(f.record.status, "Needs attention");
    RecompLauncherCModDiagnostic d{};
    d.severity = 2;
    put(d.message, "Plugin is missing");
    put(d.key, "tiles");
    put(d.other_package_id, "q");
    put(d.other_feature_id, "other");
    f.findings = {d};
    // The same record is reused with package and key blanked. The second finding then reads "Also
    // involved: other", without the "q / " of the first.
    put(d.other_package_id, "");
    put(d.key, "");
    f.findings.push_back(d);
    // The order matters: two options without a group, one in Speed, then one without a group
    // again, which is the case that needs a heading of its own.
    for (const auto& [id, group] : std::vector<std::pair<const char*, const char*>>{
             {"first", ""}, {"second", ""}, {"speed", "Speed"}, {"last", ""}}) {
        RecompLauncherCModOption o{};
        put(o.id, id);
        put(o.label, std::string("Option ") + id);
        put(o.group, group);
        put(o.value, "false");
        f.options.push_back(o);
    }
    // The options were pushed straight into the fake's vector, so the count in the record is set
    // by hand to match the four of them.
    f.record.option_count = 4;
    refresh();
    frames();
    for (const char* text : {"EXPERIMENTAL", "From Pack p 1.0", "3D camera controls", "Needs attention", "Validation",
                             "Plugin is missing", "Resource: tiles", "Also involved: q / other",
                             "Also involved: other", "Review Camera Bindings", "!", "EXP"})
        EXPECT_TRUE(drawn(text)) << text;
    // Options before the first group get no heading. "Option last" follows a group, so
    // "Configuration" is drawn above it to keep it from reading as part of Speed.
    EXPECT_EQ(drawn_of({"Option first", "Option second", "Speed", "Option speed", "Configuration", "Option last"}),
              (std::vector<std::string>{"Option first", "Option second", "Speed", "Option speed", "Configuration",
                                        "Option last"}));
    ASSERT_TRUE(click("Option speed"));
    // The option's value was "false", so one click sends "true".
    EXPECT_EQ(fake.calls, std::vector<std::string>{"set p/cam speed=true"});
    ASSERT_TRUE(click("Review Camera Bindings"));
    EXPECT_EQ(m->view, 2);
    EXPECT_EQ(m->config_player, 0);

    m->view = 4;
    // With the feature off, the button gives way to a hint that says how to get the bindings.
    fake.features[0].record.enabled = 0;
    refresh();
    frames();
    EXPECT_TRUE(drawn("Enable this feature to expose its camera bindings on the Controller page."));
    EXPECT_FALSE(drawn("Review Camera Bindings"));
}

}  // namespace
