// The package model's id, digest and version rules, and which installed version is in force.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_parse.h"
#include "mods/manifest/mod_model.h"

namespace {

namespace mods = kelvarune::mods;

// Each feature string becomes both the id and the name of one feature, in the order given. A
// string passed twice therefore gives two features with one id, which LookUps depends on. No
// options are added.
mods::Package package(const std::string& id, const std::string& version, const std::vector<std::string>& features) {
    mods::Package p;
    p.id = id;
    p.version = version;
    for (const std::string& feature : features) p.features.push_back({feature, feature, "", "General", false, {}});
    return p;
}

// Files a copy under id, then version, so a second version of a package joins the first and a
// repeated version replaces it. The selection is left alone.
void install(mods::Runtime& runtime, const mods::Package& p) { runtime.packages[p.id][p.version] = p; }

TEST(ModModel, IdAndDigestRules) {
    struct Case {
        std::string text;
        bool id;
        bool sha1;
    };
    // An id has 1 to 96 characters, a digest exactly 40 lowercase hex digits. Digests of 39 or 41
    // digits fail as digests but still pass as ids, while capitals fail both rules.
    const std::vector<Case> cases = {
        {"a", true, false},
        {"core.view-2_b", true, false},
        {std::string(96, 'x'), true, false},
        {"", false, false},
        {std::string(97, 'x'), false, false},
        {".view", false, false},
        {"view.", false, false},
        {"View", false, false},
        {"my view", false, false},
        {"my/view", false, false},
        {"0123456789abcdef0123456789abcdef01234567", true, true},
        {"0123456789ABCDEF0123456789ABCDEF01234567", false, false},
        {"0123456789abcdef0123456789abcdef0123456", true, false},
        {"0123456789abcdef0123456789abcdef012345678", true, false},
        {"0123456789abcdef0123456789abcdef0123456g", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mods::valid_id(c.text), c.id) << c.text;
        EXPECT_EQ(mods::valid_sha1(c.text), c.sha1) << c.text;
    }
}

TEST(ModModel, VersionRule) {
    struct Case {
        std::string text;
        bool valid;
    };
    // A version has 1 to 31 characters. "." and ".." are refused because they name directories,
    // yet "..." is an ordinary name. The last row gives its length explicitly, since the bare
    // literal would end at the zero byte and be just "1", which is valid.
    const std::vector<Case> cases = {
        {"1.10.0", true}, {"2.0-rc.1+B_7", true}, {std::string(31, '1'), true}, {"...", true},
        {"", false},      {".", false},           {"..", false},              {std::string(32, '1'), false},
        {"a/b", false},   {"a\\b", false},        {"a b", false},             {"1:0", false},
        {std::string("1\0", 2), false},
    };
    for (const Case& c : cases) EXPECT_EQ(mods::valid_version(c.text), c.valid) << c.text;
}

TEST(ModModel, VersionInForce) {
    struct Case {
        const char* what;
        const char* selected;  // null: no selection entry
        const char* expected;
    };
    // Versions compare as text: "1.10.0" and "1.9.0" first differ at their third character, where
    // '1' sorts before '9', so 1.9.0 wins although 10 is the greater number.
    constexpr Case kCases[] = {
        {"no selection: greatest text, not greatest number", nullptr, "1.9.0"},
        {"empty selection", "", "1.9.0"},
        {"selected", "1.10.0", "1.10.0"},
        {"selected but no longer installed", "2.0.0", "1.9.0"},
    };
    for (const Case& c : kCases) {
        mods::Runtime runtime;
        install(runtime, package("pack", "1.10.0", {"f"}));
        install(runtime, package("pack", "1.9.0", {"f"}));
        // operator[] creates the entry, so it runs only for a non-null selection. This keeps "no
        // entry" apart from "an entry with empty text".
        if (c.selected) runtime.selection["pack"].version = c.selected;
        const mods::Package* in_force = mods::selected_package(runtime, "pack");
        ASSERT_NE(in_force, nullptr) << c.what;
        EXPECT_EQ(in_force->version, c.expected) << c.what;
        // The look-up must neither add an entry nor drop a stale one: "2.0.0" falls back to 1.9.0
        // but stays recorded.
        EXPECT_EQ(runtime.selection.count("pack"), c.selected ? 1u : 0u) << c.what;
    }
}

TEST(ModModel, SelectionOfAnUninstalledPackageStays) {
    mods::Runtime runtime;
    runtime.selection["gone"].version = "1.0.0";
    // Creates a package id with no versions under it, so there is nothing to fall back on and the
    // result is null.
    runtime.packages["empty"];
    EXPECT_EQ(mods::selected_package(runtime, "gone"), nullptr);
    EXPECT_EQ(mods::selected_package(runtime, "empty"), nullptr);
    EXPECT_TRUE(mods::selected_packages(runtime).empty());
    EXPECT_EQ(runtime.selection.count("gone"), 1u);
}

TEST(ModModel, FeaturesListedByPackageIdThenManifestOrder) {
    mods::Runtime runtime;
    // Installed as b then a, with features that are not in alphabetical order. The expected list
    // can thus come only from sorting the packages by id and leaving each manifest's order alone.
    install(runtime, package("b", "1", {"z", "y"}));
    install(runtime, package("a", "1", {"x", "w"}));
    std::vector<std::string> order;
    for (const auto& [p, f] : mods::selected_features(runtime)) order.push_back(p->id + "/" + f->id);
    EXPECT_EQ(order, (std::vector<std::string>{"a/x", "a/w", "b/z", "b/y"}));
    // The count and the indexed getter must agree with the list, because the loop below walks them
    // by position.
    ASSERT_EQ(mods::selected_feature_count(runtime), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const auto [p, f] = mods::selected_feature_at(runtime, i);
        ASSERT_TRUE(p && f) << i;
        EXPECT_EQ(p->id + "/" + f->id, order[i]);
    }
    EXPECT_EQ(mods::selected_feature_at(runtime, order.size()).second, nullptr);
}

TEST(ModModel, LookUps) {
    // "f" stands at positions 0 and 2. Both options added below have the id "o" under different
    // features, so an option is found only by feature and option id together.
    mods::Package p = package("pack", "1", {"f", "g", "f"});
    p.features[2].name = "second f";
    p.options.push_back({"g", "o", "first", "", "", mods::OptionType::boolean, "false", 0, 1, 1, {}});
    p.options.push_back({"f", "o", "second", "", "", mods::OptionType::boolean, "false", 0, 1, 1, {}});
    ASSERT_NE(mods::find_feature(p, "f"), nullptr);
    // Addresses are compared because the two "f" features cannot be told apart by id.
    EXPECT_EQ(mods::find_feature(p, "f"), &p.features[0]);
    EXPECT_EQ(mods::find_feature(p, "h"), nullptr);
    EXPECT_EQ(mods::find_option(p, "f", "o"), &p.options[1]);
    EXPECT_EQ(mods::find_option(p, "h", "o"), nullptr);
    // An index of a package whose ids repeat does not cover it: the walk still finds the first.
    mods::index_package(p);
    EXPECT_EQ(mods::find_feature(p, "f"), &p.features[0]);
    EXPECT_EQ(mods::feature_options(p, "f"), (std::vector<const mods::Option*>{&p.options[1]}));
    // Removing the second "f" makes the ids unique. The index is then built again for the changed
    // list, and the same look-ups must give the same answers as the walk.
    p.features.pop_back();
    mods::index_package(p);
    EXPECT_EQ(mods::find_feature(p, "g"), &p.features[1]);
    EXPECT_EQ(mods::find_feature(p, "h"), nullptr);
    EXPECT_EQ(mods::find_option(p, "g", "o"), &p.options[0]);
    EXPECT_EQ(mods::feature_options(p, "g"), (std::vector<const mods::Option*>{&p.options[0]}));
    EXPECT_TRUE(mods::feature_options(p, "h").empty());
}

// Only the ends are trimmed, including the carriage return of a CRLF line; the spaces around '='
// stay.
TEST(ModModel, TrimTakesCrLf) { EXPECT_EQ(kelvarune::trim(" \tkey = 1\r\n"), "key = 1"); }

}  // namespace
