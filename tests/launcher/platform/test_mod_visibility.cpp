// Which mod features and packages the launcher shows, against a provider table of fixed features.
#include "launcher/platform/launcher_mod_visibility.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Runs the launcher's visibility rules against a fake mod provider whose features come from a
// fixed table. The rules call back through the provider's function pointers to count and fetch
// features, then decide per feature and per package what is shown. The flag that hides developer
// features switches between two sets of answers, and the tests go through both, as well as a null
// provider and one that cannot fetch.
struct FeatureRow {
    const char* package;
    bool concealed;
    bool enabled;
};

struct FakeProvider {
    std::vector<FeatureRow> rows;
    RecompLauncherCModProvider table{};

    FakeProvider(std::vector<FeatureRow> features, bool hide) : rows(std::move(features)) {
        // The table points back at this object, so a FakeProvider has to stay where it was built:
        // in a copy, user would still lead to the original.
        table.user = this;
        // Lambdas without captures convert to plain function pointers, so the rows can be reached
        // only through user.
        table.feature_count = [](void* user) { return static_cast<int>(static_cast<FakeProvider*>(user)->rows.size()); };
        table.feature_get = [](void* user, int index, RecompLauncherCModFeature* out) {
            // at() throws for an index outside the rows, so a caller that runs past feature_count
            // fails the test.
            const FeatureRow& row = static_cast<FakeProvider*>(user)->rows.at(index);
            EXPECT_EQ(out->enabled, 0) << "the record is cleared before it is fetched";
            std::snprintf(out->package_id, sizeof out->package_id, "%s", row.package);
            out->concealed = row.concealed;
            out->enabled = row.enabled;
            return 1;
        };
        table.flags.hide_developer_features = hide;
    }
};

RecompLauncherCModFeature feature(bool concealed, bool enabled) {
    RecompLauncherCModFeature f;
    std::memset(&f, 0, sizeof f);
    f.concealed = concealed;
    f.enabled = enabled;
    return f;
}

TEST(LauncherModVisibility, FeatureRules) {
    const FakeProvider hiding({}, true);
    const FakeProvider showing({}, false);
    const struct {
        const RecompLauncherCModProvider* provider;
        bool concealed, enabled;
        // While hiding, a concealed feature is unlisted even when enabled. While showing, it no
        // longer counts as concealed but is listed only when enabled. Without a provider nothing
        // is concealed.
        int want_concealed, want_listed;
    } kCases[] = {
        {&hiding.table, false, false, 0, 1}, {&hiding.table, true, true, 1, 0},
        {&showing.table, true, true, 0, 1},  {&showing.table, true, false, 0, 0},
        {nullptr, true, true, 0, 1},         {nullptr, false, false, 0, 1},
    };
    for (const auto& c : kCases) {
        const RecompLauncherCModFeature f = feature(c.concealed, c.enabled);
        EXPECT_EQ(launcher_mod_feature_concealed(c.provider, &f), c.want_concealed);
        EXPECT_EQ(launcher_mod_feature_listed(c.provider, &f), c.want_listed);
    }
    EXPECT_EQ(launcher_mod_feature_listed(&hiding.table, nullptr), 0);
    EXPECT_EQ(launcher_mod_feature_concealed(&hiding.table, nullptr), 0);
}

TEST(LauncherModVisibility, PackagesWithOnlyConcealedFeaturesAreHidden) {
    const std::vector<FeatureRow> rows = {
        {"dev.only", true, false}, {"mixed", true, false}, {"mixed", false, false}, {"dev.on", true, true}};
    const FakeProvider hiding(rows, true);
    // A package is hidden when it has features and all of them are concealed, even if one is
    // enabled, as in dev.on. One plain feature keeps mixed listed, and a package without features
    // stays listed too.
    EXPECT_EQ(launcher_mod_package_listed(&hiding.table, "dev.only"), 0);
    EXPECT_EQ(launcher_mod_package_listed(&hiding.table, "dev.on"), 0);
    EXPECT_EQ(launcher_mod_package_listed(&hiding.table, "mixed"), 1);
    EXPECT_EQ(launcher_mod_package_listed(&hiding.table, "no.features"), 1);
    EXPECT_EQ(launcher_mod_package_listed(&hiding.table, nullptr), 1);
    // Of the four rows only the second one of mixed is not concealed.
    EXPECT_EQ(launcher_mod_listed_feature_count(&hiding.table), 1);

    const FakeProvider showing(rows, false);
    EXPECT_EQ(launcher_mod_package_listed(&showing.table, "dev.only"), 1);
    // The plain row of mixed and the enabled dev.on make 2. dev.only is listed as a package
    // although its feature is not counted.
    EXPECT_EQ(launcher_mod_listed_feature_count(&showing.table), 2) << "concealed ones only while enabled";

    FakeProvider partial(rows, true);
    // With no way to fetch features nothing can be shown to be concealed, so the package stays
    // listed while the count is 0.
    partial.table.feature_get = nullptr;
    EXPECT_EQ(launcher_mod_package_listed(&partial.table, "dev.only"), 1);
    EXPECT_EQ(launcher_mod_listed_feature_count(&partial.table), 0);
    EXPECT_EQ(launcher_mod_listed_feature_count(nullptr), 0);
    EXPECT_EQ(launcher_mod_package_listed(nullptr, "dev.only"), 1);
}

}  // namespace
